#pragma once

#include "core/clock.h"
#include "core/geo_position.h"
#include "core/life_token.h"

#include "zuno/v1/model.pb.h"

#include <QCoro/QCoroTask>
#include <QDateTime>

#include <functional>
#include <optional>

namespace zuno {

// How often a live location is reported; the session always uses these values.
struct LiveLocationSettings {
    qint64 intervalMs = 15'000;          // while moving
    qint64 stillIntervalMs = 60'000;     // while still; also the longest time between two reports
    qint64 longStillIntervalMs = 120'000;
    qint64 longStillAfterMs = 600'000;   // still that long: the long interval applies
    double moveThresholdM = 25.0;
    qint64 staleAfterMs = 30'000;        // a fix older (or further ahead) than this is ignored
    qint64 firstDelayMs = 2'000;
    std::chrono::milliseconds positionLimit{15'000};
};

// Reports my position for one live location of mine until it expires or is
// stopped: wakes on a timer, reads the device position, skips stale fixes,
// sends when I moved or when it has been a while, and wakes less often while
// I stand still. All waiting is on the app clock.
class LiveLocationPilot {
public:
    using Send = std::function<QCoro::Task<>(v1::GeoPoint point)>;

    LiveLocationPilot(QDateTime expiresAt, Send send, PositionSource& source = PlatformPositionSource::I(),
                      LiveLocationSettings settings = {});
    ~LiveLocationPilot();
    LiveLocationPilot(const LiveLocationPilot&) = delete;
    LiveLocationPilot& operator=(const LiveLocationPilot&) = delete;

    // The first check after the first delay; once only, never after stop().
    void start();
    // For good: no check or report follows, also not from one under way.
    void stop();

    // Called once when the pilot stops itself at the expiry.
    void setOnExpired(std::function<void()> onExpired) { _onExpired = std::move(onExpired); }

    bool started() const { return _started; }
    bool stopped() const { return _stopped; }
    qint64 intervalMs() const { return _intervalMs; }
    const QDateTime& expiresAt() const { return _expiresAt; }

private:
    void _schedule(qint64 ms);
    QCoro::Task<> _tick();
    bool _isStale(const GeoFix& fix, const QDateTime& now) const;
    bool _shouldSend(double movedM, const QDateTime& now) const;
    void _adaptInterval(const QDateTime& now, double movedM);
    // Whole metres; a result that is not a number counts as 0. Throws when the formula does not converge.
    static double _distanceM(const GeoFix& from, const GeoFix& to);

    QDateTime _expiresAt;
    Send _send;
    std::function<void()> _onExpired;
    PositionSource& _source;
    LiveLocationSettings _settings;
    qint64 _intervalMs;
    core::TimerHandle _timer;
    bool _started = false;
    bool _stopped = false;
    std::optional<GeoFix> _lastSent;
    std::optional<QDateTime> _lastSentAt;
    std::optional<QDateTime> _stillSince;
    core::LifeToken _life;
};

} // namespace zuno
