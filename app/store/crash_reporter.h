#pragma once

#include "protocol/connection.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>

namespace zuno {

// Errors that nothing caught, each with its stack, queued in preferences until
// the session is online. Nothing here ever fails towards its caller.
class CrashReporter {
public:
    // Completes when the server took the report; throws otherwise.
    using Send = std::function<QCoro::Task<>(ZunoConnection::CrashReport)>;

    static constexpr const char* kKey = "zuno.crash.reports";
    static constexpr int kMaxEntries = 20;
    static constexpr int kMaxText = 8000;
    // The UI toolkit the client is built on.
    static constexpr const char* kClientName = "qt";

    // Critical and fatal Qt messages and uncaught exceptions become reports;
    // both then go on to the handlers that were there before. Once per process.
    static void install();
    // Puts those earlier handlers back, for tests.
    static void uninstall();

    // Synchronous, so that a process about to end keeps what it recorded.
    static void record(const QString& text, const QString& stack);
    // Sends queued reports in order and stops at the first failure.
    static QCoro::Task<> flush(Send send);
    static QString platformName();
};

} // namespace zuno
