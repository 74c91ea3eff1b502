#pragma once

#include "protocol/connection.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>

#include <functional>

namespace zuno {

// Noteworthy client events, merged per event and reason, queued in preferences
// until the session is online. Nothing here ever fails towards a producer.
class DiagEvents {
public:
    // Completes when the server took the event; throws otherwise.
    using Send = std::function<QCoro::Task<>(ZunoConnection::DiagEvent)>;

    static constexpr const char* kKey = "zuno.diag.events";
    static constexpr int kMaxEntries = 20;
    static constexpr int kMaxDetail = 200;

    static void record(const QString& event, const QString& reason = {}, const QString& detail = {});
    // Sends queued events in order and stops at the first failure.
    static QCoro::Task<> flush(Send send);
    static QString deviceModel();
};

} // namespace zuno
