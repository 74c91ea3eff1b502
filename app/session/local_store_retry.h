#pragma once

#include "core/clock.h"

#include <QString>

#include <functional>
#include <optional>

namespace zuno {

// Writes the local database refused (another program holds its lock, the disk is
// full) are a storage fault, not the connection's: what the server sent stays in
// memory, the cursor stays before what was not stored, and a catch-up on the same
// connection, after a wait that grows with each refusal, stores it once the file
// takes writes again.
class LocalStoreRetry {
public:
    // `retry` runs the catch-up; `changed` is told when `behind` flips.
    LocalStoreRetry(std::function<void()> retry, std::function<void()> changed)
        : _retry(std::move(retry)), _changed(std::move(changed)) {}

    // Something received is not in the local store yet.
    bool behind() const { return _behind; }
    bool retryPending() const { return _timer && _timer->isActive(); }
    // Refusals so far; a catch-up compares the count before and after itself.
    qint64 refusals() const { return _refusals; }

    // A write was refused with SQLite's `code` (0: not SQLite's); arms the retry
    // unless one is waiting.
    void refused(int code);
    // A catch-up stored everything up to the server's end. Nothing is behind any
    // more, unless a write was refused since `refusalsBefore`.
    void caughtUp(qint64 refusalsBefore);
    // The connection went: the next one's catch-up comes anyway.
    void cancel() { _timer.reset(); }
    // Another account, or none.
    void reset();

    // The wait before retry `attempt` (0 the first).
    static qint64 delayMs(int attempt);
    static constexpr qint64 kFirstDelayMs = 1000;
    static constexpr qint64 kLongestDelayMs = 30'000;

    // "locked", "full" or "failed", as the log and the diagnostics name it.
    static QString reason(int code);

private:
    void _setBehind(bool behind);

    std::function<void()> _retry;
    std::function<void()> _changed;
    bool _behind = false;
    qint64 _refusals = 0;
    int _attempt = 0;
    core::TimerHandle _timer;
};

} // namespace zuno
