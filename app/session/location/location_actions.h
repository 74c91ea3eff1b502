#pragma once

#include "core/geo_position.h"
#include "session/location/live_location_pilot.h"
#include "session/sync/snapshot_frame.h"
#include "session/location/started_live_locations.h"

#include "zuno/v1/model.pb.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <map>
#include <memory>
#include <optional>

namespace zuno {

// Locations, and the senders that report my position for my live locations:
// at most one per live location, and only for those this device started.
class LocationActions {
public:
    LocationActions(ConnectionProvider& connection, AccountScope& scope, Notifier& notifier, ModelState& state)
        : _frame(connection, scope, notifier, state), _startedHere(scope) {}

    QCoro::Task<v1::LocationSnapshot> sendLocation(qint64 chatId, v1::GeoPoint point);
    // The sender starts once the server took it.
    QCoro::Task<v1::LocationSnapshot> startLiveLocation(qint64 chatId, v1::GeoPoint point, qint32 durationSeconds);
    // Starts or stops no sender.
    QCoro::Task<v1::LocationSnapshot> updateLiveLocation(qint64 chatId, qint64 seq, v1::GeoPoint point);
    // The sender stops once the server took it.
    QCoro::Task<v1::LocationSnapshot> stopLiveLocation(qint64 chatId, qint64 seq);
    // The cached snapshot, else the server's (its sender follows it); none offline or on failure.
    QCoro::Task<std::optional<v1::LocationSnapshot>> loadLocation(qint64 chatId, qint64 seq);

    // A snapshot arrived (loaded, pushed or from the update log): its sender starts or stops.
    void syncLivePilot(const v1::LocationSnapshot& snapshot);
    void ensureLivePilot(const v1::LocationSnapshot& snapshot);
    void stopLivePilot(qint64 chatId, qint64 seq);
    // The session is reset: every sender stops (they resume from the next snapshot).
    void stopAllLivePilots();

    const LiveLocationPilot* livePilot(qint64 chatId, qint64 seq) const;
    static QString pilotKey(qint64 chatId, qint64 seq);
    // Where the senders read the position; the platform's unless a test puts another.
    void setPositionSource(PositionSource* source) { _source = source; }

private:
    // The sender's report: one updateLiveLocation, its errors reaching the sender.
    QCoro::Task<> _report(qint64 chatId, qint64 seq, v1::GeoPoint point);
    bool _isMine(const v1::LocationSnapshot& snapshot) const;

    SnapshotFrame _frame;
    StartedLiveLocations _startedHere;
    std::map<QString, std::unique_ptr<LiveLocationPilot>> _livePilots;
    PositionSource* _source = nullptr;
};

} // namespace zuno
