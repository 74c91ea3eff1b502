#pragma once

// A position source for tests: a fix stamped with the app clock's now (or
// with a given age), a failure, or a read held until the test lets it go.

#include "core/clock.h"
#include "core/completer.h"
#include "core/geo_position.h"

#include <optional>

namespace zuno {

class FakePosition final : public PositionSource {
public:
    double latitude = 55.75;
    double longitude = 37.62;
    qint64 ageMs = 0;      // the fix's timestamp lies this far before now (negative: ahead)
    bool fails = false;    // no position at all
    bool hold = false;     // reads wait for `release`
    int reads = 0;

    QCoro::Task<GeoFix> currentPosition(std::chrono::milliseconds) override {
        ++reads;
        if (hold) {
            auto waiting = _held.wait();
            co_return co_await std::move(waiting);
        }
        if (fails)
            throw PositionError(QStringLiteral("no position"));
        co_return fixNow();
    }

    GeoFix fixNow() const {
        GeoFix fix;
        fix.latitude = latitude;
        fix.longitude = longitude;
        fix.accuracyM = 5;
        fix.timestamp = core::Clock::I().now().addMSecs(-ageMs);
        return fix;
    }
    // Lets a held read finish with the current fix.
    void release() {
        _held.complete(fixNow());
        _held = {};
    }
    // Moves north by about this many metres.
    void moveNorth(double metres) { latitude += metres / 111'320.0; }

private:
    core::Completer<GeoFix> _held;
};

} // namespace zuno
