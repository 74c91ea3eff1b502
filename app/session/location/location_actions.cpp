/*
 * Sends location requests, stores the answers in the read model and keeps one LiveLocationPilot
 * for each live location that this device reports. Snapshots go through syncLivePilot(), which
 * compares them with the account and the kept keys and then starts or stops a pilot. A running
 * pilot calls back through _report() into updateLiveLocation(), which closes the loop without
 * touching the pilots.
 */
#include "session/location/location_actions.h"

#include "core/clock.h"
#include "domain/location_rules.h"
#include "domain/wire_time.h"
#include "protocol/connection.h"

namespace zuno {

namespace {

using Locations = SnapshotFrame::Map<v1::LocationSnapshot>;
constexpr Locations kLocations = &ReadModel::locations;

} // namespace

// Chat 12 and seq 7 give "12:7". The pilots and the kept keys share this form, and the keys are
// stored joined by commas, so it must not contain one.
QString LocationActions::pilotKey(qint64 chatId, qint64 seq) {
    return QString::number(chatId) + u':' + QString::number(seq);
}

QCoro::Task<v1::LocationSnapshot> LocationActions::sendLocation(qint64 chatId, v1::GeoPoint point) {
    auto& connection = _frame.require();
    auto reply = _frame.store(_frame.take(), connection.sendLocation(chatId, point), kLocations, chatId, std::nullopt);
    co_return co_await std::move(reply);
}

QCoro::Task<v1::LocationSnapshot> LocationActions::startLiveLocation(qint64 chatId, v1::GeoPoint point,
                                                                     qint32 durationSeconds) {
    auto& connection = _frame.require();
    // Taken before the wait and compared after it: if the frame is no longer current, the caller
    // still gets the snapshot, but nothing is stored and no pilot starts.
    const auto taken = _frame.take();
    auto request = connection.startLiveLocation(chatId, point, durationSeconds);
    const v1::LocationSnapshot snapshot = co_await std::move(request);
    if (!_frame.stillCurrent(taken))
        co_return snapshot;
    // Stored under the chat the caller named, also for the sender.
    v1::LocationSnapshot stored = snapshot;
    stored.set_chat_id(chatId);
    // Must come before syncLivePilot(), which starts a pilot only for a remembered key. That key
    // is built from the snapshot's own chat id, hence the one set above.
    _startedHere.remember(pilotKey(chatId, snapshot.seq()));
    _frame.put(_frame.model().locations, chatId, snapshot.seq(), stored);
    syncLivePilot(stored);
    co_return snapshot;
}

QCoro::Task<v1::LocationSnapshot> LocationActions::updateLiveLocation(qint64 chatId, qint64 seq, v1::GeoPoint point) {
    auto& connection = _frame.require();
    auto reply = _frame.store(_frame.take(), connection.updateLiveLocation(chatId, seq, point), kLocations, chatId, seq);
    co_return co_await std::move(reply);
}

QCoro::Task<v1::LocationSnapshot> LocationActions::stopLiveLocation(qint64 chatId, qint64 seq) {
    auto& connection = _frame.require();
    const auto taken = _frame.take();
    auto request = connection.stopLiveLocation(chatId, seq);
    const v1::LocationSnapshot snapshot = co_await std::move(request);
    if (!_frame.stillCurrent(taken))
        co_return snapshot;
    _frame.put(_frame.model().locations, chatId, seq, snapshot);
    // Reached only after the server answered: if the request throws, the pilot keeps reporting and
    // its key stays remembered.
    stopLivePilot(chatId, seq);
    _startedHere.forget(pilotKey(chatId, seq));
    co_return snapshot;
}

QCoro::Task<std::optional<v1::LocationSnapshot>> LocationActions::loadLocation(qint64 chatId, qint64 seq) {
    const auto* cached = _frame.model().locationOf(chatId, seq);
    const bool fromServer = !cached;
    auto loading = _frame.load(cached, &ZunoConnection::getLocation, kLocations, chatId, seq);
    auto snapshot = co_await std::move(loading);
    // A loaded value means the session that asked is still the current one, resumed right now.
    if (snapshot && fromServer)
        syncLivePilot(*snapshot);
    co_return snapshot;
}

// ---- the senders ----

bool LocationActions::_isMine(const v1::LocationSnapshot& snapshot) const {
    const auto me = _frame.scope().myAccountId();
    return me && snapshot.sender_id() == *me;
}

void LocationActions::syncLivePilot(const v1::LocationSnapshot& snapshot) {
    const QString key = pilotKey(snapshot.chat_id(), snapshot.seq());
    if (_isMine(snapshot) && locations::isSharingLive(snapshot)) {
        // Started on another device of mine: that device reports it.
        if (_startedHere.contains(key))
            ensureLivePilot(snapshot);
        return;
    }
    // Over, or not mine. Stopping does nothing when no pilot is held, so snapshots of other
    // people's locations may come through here.
    stopLivePilot(snapshot.chat_id(), snapshot.seq());
    if (_isMine(snapshot))
        _startedHere.forget(key); // over: nothing to resume after a restart
}

// Does not check whose location it is or where it was started; syncLivePilot() does that first.
// Calling it again while the pilot runs changes nothing.
void LocationActions::ensureLivePilot(const v1::LocationSnapshot& snapshot) {
    const qint64 chatId = snapshot.chat_id();
    const qint64 seq = snapshot.seq();
    const QString key = pilotKey(chatId, seq);
    if (const auto held = _livePilots.find(key); held != _livePilots.end()) {
        if (!held->second->stopped())
            return;
        _livePilots.erase(held); // ran out; a newer snapshot says it runs again
    }
    auto pilot = std::make_unique<LiveLocationPilot>(
        fromTimestamp(snapshot.expires_at()),
        [this, chatId, seq](v1::GeoPoint point) { return _report(chatId, seq, std::move(point)); },
        _source ? *_source : PlatformPositionSource::I());
    // At the expiry only the key is forgotten. The stopped pilot stays in the map, so livePilot()
    // can return one that has stopped, until it is replaced or removed.
    pilot->setOnExpired([this, key] { _startedHere.forget(key); });
    auto* started = pilot.get();
    _livePilots.emplace(key, std::move(pilot));
    started->start();
}

// Leaves the remembered key alone, and stop() does not run the expiry callback, so a caller that
// ends the location for good must forget the key itself.
void LocationActions::stopLivePilot(qint64 chatId, qint64 seq) {
    const auto found = _livePilots.find(pilotKey(chatId, seq));
    if (found == _livePilots.end())
        return;
    const auto pilot = std::move(found->second);
    _livePilots.erase(found);
    pilot->stop();
}

// The remembered keys stay, which lets a later live snapshot build the pilots again.
void LocationActions::stopAllLivePilots() {
    for (auto& [key, pilot] : _livePilots)
        pilot->stop();
    _livePilots.clear();
}

const LiveLocationPilot* LocationActions::livePilot(qint64 chatId, qint64 seq) const {
    const auto found = _livePilots.find(pilotKey(chatId, seq));
    return found == _livePilots.end() ? nullptr : found->second.get();
}

// An exception passes through to the pilot's _tick(), which catches it and leaves its last sent
// fix unchanged, so the next check can send again.
QCoro::Task<> LocationActions::_report(qint64 chatId, qint64 seq, v1::GeoPoint point) {
    auto sending = updateLiveLocation(chatId, seq, std::move(point));
    co_await std::move(sending);
}

} // namespace zuno
