/*
 * Supplies the state that location bubbles are laid out from and keeps it current. stateOf
 * registers a bubble the first time it is asked for, which starts its fetch or address lookup;
 * session changes, the periodic tick and finished lookups then all go through _announce, which
 * leads to `changed` and a fresh stateOf. Taps come in through handleTap, and a stop in progress
 * is reflected in that same state.
 */
#include "screens/conversation/location_bubbles.h"

#include "core/clock.h"
#include "core/logging.h"
#include "kit/snack_bar.h"
#include "media/map_tiles.h"
#include "screens/compose/map_viewer_screen.h"
#include "session/friendly_error.h"
#include "session/location/geo_address_resolver.h"
#include "session/session.h"

namespace zuno {

namespace {

constexpr int kTickMs = 10'000;

// Snapshots are compared as bytes, so a change in any field counts; a missing one is the empty
// string.
std::string serialised(const v1::LocationSnapshot* snapshot) {
    return snapshot ? snapshot->SerializeAsString() : std::string();
}

} // namespace

LocationBubbles::LocationBubbles(ZunoSession& session, qint64 chatId, QWidget* host)
    : QObject(host), _session(session), _chatId(chatId), _host(host) {
    connect(&_session, &ZunoSession::changed, this, &LocationBubbles::_onSessionChanged);
    connect(&MapTileSource::I(), &MapTileSource::tileReady, this, [this] {
        // Tiles come from one shared source, so a chat without location bubbles ignores them.
        if (!_shown.empty())
            Q_EMIT repaint();
    });
}

LocationBubbles::~LocationBubbles() = default;

LocationBubbleState LocationBubbles::stateOf(qint64 seq) {
    const v1::LocationSnapshot* snapshot = _session.locationOf(_chatId, seq);
    auto [it, first] = _shown.try_emplace(seq);
    Shown& shown = it->second;
    // Refreshed on each layout, so _onSessionChanged only reports what differs from the state last
    // handed out.
    shown.snapshot = serialised(snapshot);
    if (first) {
        shown.address = std::make_unique<AddressLookup>();
        if (!_tick)
            _tick = core::Clock::I().periodic(kTickMs, [this] { _onTick(); });
        if (snapshot) {
            _resolve(seq, shown);
        } else {
            // Set before _load, which can finish at once and clear it again; the state built below
            // then reads the final value.
            shown.loading = true;
            _load(seq);
        }
    }
    LocationBubbleState state;
    if (snapshot)
        state.snapshot = *snapshot;
    state.loading = shown.loading;
    state.stopping = _stopping.contains(seq);
    state.address = shown.address->address();
    state.addressFailed = shown.address->failed();
    state.now = core::Clock::I().now();
    return state;
}

// Asked for while the feed lays out: the end is announced from the event
// loop, never inside that layout (an offline load ends at once).
QCoro::Task<> LocationBubbles::_load(qint64 seq) {
    const auto alive = _life.watch();
    auto loading = _session.loadLocation(_chatId, seq);
    const auto snapshot = co_await std::move(loading);
    if (!alive)
        co_return;
    if (!snapshot)
        qCInfo(lcScreens).noquote() << "chat: a location could not be loaded";
    // The flag is cleared on failure too, so the bubble stops showing as loading. The fetch isn't
    // repeated, as stateOf starts it only for a new entry.
    auto& shown = _shown[seq];
    shown.loading = false;
    if (shown.address)
        _resolve(seq, shown);
    _announce();
}

void LocationBubbles::_resolve(qint64 seq, Shown& shown) {
    const v1::LocationSnapshot* snapshot = _session.locationOf(_chatId, seq);
    // Without a snapshot or a point there is nothing to look up, and the address stays as it was.
    if (!snapshot || !snapshot->has_point())
        return;
    shown.address->follow(snapshot->point().latitude(), snapshot->point().longitude(), [this] { _announce(); });
}

void LocationBubbles::_onSessionChanged() {
    bool any = false;
    for (auto& [seq, shown] : _shown) {
        std::string now = serialised(_session.locationOf(_chatId, seq));
        if (now != shown.snapshot) {
            shown.snapshot = std::move(now);
            _resolve(seq, shown);
            any = true;
        }
    }
    if (any)
        _announce();
}

// The time left and the ages move on.
void LocationBubbles::_onTick() {
    bool any = false;
    for (auto& [seq, shown] : _shown) {
        // Bubbles without a snapshot have no times to update, so they alone don't cause a new
        // layout.
        if (shown.snapshot.empty())
            continue;
        _resolve(seq, shown);
        any = true;
    }
    if (any)
        _announce();
}

void LocationBubbles::_announce() {
    // Gathers announcements: the flag is already true while one is pending, so three changes in
    // one turn of the event loop emit `changed` once. It is cleared before the signal, so a change
    // made by a receiver schedules another.
    if (std::exchange(_announcing, true))
        return;
    QTimer::singleShot(0, this, [this] {
        _announcing = false;
        Q_EMIT changed();
    });
}

void LocationBubbles::handleTap(const FeedTap& tap) {
    if (tap.kind != FeedTap::Kind::special || tap.seq == 0)
        return;
    if (tap.value == QLatin1String(kLocationOpenAction))
        openMapViewer(_host.data(), _session, _chatId, tap.seq); // not awaited: it ends when the page closes
    else if (tap.value == QLatin1String(kLocationStopAction))
        _stop(tap.seq);
}

QCoro::Task<> LocationBubbles::_stop(qint64 seq) {
    // A second tap while the first stop is running is ignored.
    if (_stopping.contains(seq))
        co_return;
    _stopping.insert(seq);
    _announce();
    const auto alive = _life.watch();
    try {
        auto stopping = _session.stopLiveLocation(_chatId, seq);
        co_await std::move(stopping);
    } catch (...) {
        // `alive` comes first because _host is a member, too; the host widget may be gone on its
        // own, hence the second check.
        if (alive) {
            qCInfo(lcScreens) << "chat: stopping a live location failed";
            if (_host)
                kit::SnackBarHost::of(_host)->post(friendlyError(std::current_exception()));
        }
    }
    if (!alive)
        co_return;
    // Reached after success and failure alike, so after a failed stop the user can try again.
    _stopping.erase(seq);
    _announce();
}

} // namespace zuno
