/*
 * Runs a chain of checks: start() arms a one-shot timer, _tick() reads a fix, sends it if it is
 * fresh and due, then arms the timer again. The next check is armed only when the current one has
 * finished, so two never overlap. A completed report updates the last fix, its time and the
 * interval, which decide when the next one goes out.
 */
#include "session/location/live_location_pilot.h"

#include "core/logging.h"

#include <cmath>
#include <utility>
#include <limits>

namespace zuno {

LiveLocationPilot::LiveLocationPilot(QDateTime expiresAt, Send send, PositionSource& source,
                                     LiveLocationSettings settings)
    : _expiresAt(std::move(expiresAt)), _send(std::move(send)), _source(source), _settings(settings),
      _intervalMs(settings.intervalMs) {}

LiveLocationPilot::~LiveLocationPilot() { stop(); }

void LiveLocationPilot::start() {
    if (_started || _stopped)
        return;
    _started = true;
    _schedule(_settings.firstDelayMs);
}

void LiveLocationPilot::stop() {
    _stopped = true;
    _timer.reset();
}

void LiveLocationPilot::_schedule(qint64 ms) {
    _timer = core::Clock::I().singleShot(ms, [this] { _tick(); });
}

QCoro::Task<> LiveLocationPilot::_tick() {
    if (_stopped)
        co_return;
    // The pilot can be destroyed during a read or a send, so after each wait this is tested before
    // any member, `_stopped` included.
    const auto alive = _life.watch();
    const QDateTime now = core::Clock::I().now();
    if (now >= _expiresAt) {
        stop();
        // Moved into a local, so the callback stays intact even if it destroys the pilot; no
        // member is used after it.
        if (auto expired = std::exchange(_onExpired, {}))
            expired();
        co_return;
    }
    try {
        auto reading = _source.currentPosition(_settings.positionLimit);
        const GeoFix fix = co_await std::move(reading);
        if (!alive || _stopped)
            co_return;
        if (!_isStale(fix, now)) {
            const double moved = _lastSent ? _distanceM(*_lastSent, fix) : std::numeric_limits<double>::infinity();
            if (_shouldSend(moved, now)) {
                v1::GeoPoint point;
                point.set_latitude(fix.latitude);
                point.set_longitude(fix.longitude);
                point.set_accuracy_m(fix.accuracyM);
                auto sending = _send(point);
                co_await std::move(sending);
                if (!alive || _stopped)
                    co_return;
                _adaptInterval(now, moved);
                // Changed only after a report, so small moves add up: at 10 m per check the
                // distances are 10, 20 and 30, and the third passes the default 25 m.
                _lastSent = fix;
                _lastSentAt = now;
            }
        }
    } catch (const std::exception& e) {
        // The next check tries again; nothing of this one is remembered.
        qCDebug(lcSession) << "live location check failed:" << e.what();
    }
    if (!alive || _stopped)
        co_return;
    _schedule(_intervalMs);
}

bool LiveLocationPilot::_isStale(const GeoFix& fix, const QDateTime& now) const {
    if (!fix.timestamp || !fix.timestamp->isValid())
        return true;
    const qint64 age = fix.timestamp->msecsTo(now);
    // `now` was taken before the read, so a fresh fix can lie ahead of it; by default ages from
    // -30 s to 30 s pass.
    return age > _settings.staleAfterMs || -age > _settings.staleAfterMs;
}

bool LiveLocationPilot::_shouldSend(double movedM, const QDateTime& now) const {
    if (!_lastSent || !_lastSentAt)
        return true;
    const bool still = movedM < _settings.moveThresholdM;
    const bool recent = _lastSentAt->msecsTo(now) < _settings.stillIntervalMs;
    return !(still && recent);
}

void LiveLocationPilot::_adaptInterval(const QDateTime& now, double movedM) {
    if (movedM >= _settings.moveThresholdM) {
        _stillSince.reset();
        _intervalMs = _settings.intervalMs;
        return;
    }
    // Counted from the first report made while still, not from the last move: by default 60 s
    // between checks, then 120 s once a still report comes 10 minutes after it.
    if (!_stillSince)
        _stillSince = now;
    _intervalMs = _stillSince->msecsTo(now) < _settings.longStillAfterMs ? _settings.stillIntervalMs
                                                                         : _settings.longStillIntervalMs;
}

double LiveLocationPilot::_distanceM(const GeoFix& from, const GeoFix& to) {
    const double metres = std::round(geodesicDistanceM(from.latitude, from.longitude, to.latitude, to.longitude));
    return std::isfinite(metres) ? metres : 0.0;
}

} // namespace zuno
