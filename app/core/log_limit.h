#pragma once

#include <QtGlobal>

#include <optional>

namespace core {

// For a log line that can repeat without end (a failure retried per chat, per
// frame): the first few of each window go out, the rest are counted, and the next
// line let through says how many were held back.
class LogLimit {
public:
    explicit LogLimit(int perWindow = 5, qint64 windowMs = 60'000) : _perWindow(perWindow), _windowMs(windowMs) {}

    // None: stay silent. Else log, adding the count of lines held back since the
    // last one let through when it is above 0.
    std::optional<int> pass();

private:
    int _perWindow;
    qint64 _windowMs;
    std::optional<qint64> _windowStart;
    int _inWindow = 0;
    int _held = 0;
};

} // namespace core
