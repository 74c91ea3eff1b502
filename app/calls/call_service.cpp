/*
 * Owns the life of a call from ring to idle and hands the detailed work to parts that hold a
 * reference back to Private. Ending goes through _finish, which moves the phase to ended, tears
 * the media down, and after a hold lets _reset return the service to idle. Both of them raise
 * _epoch, so work that remembered an earlier value can tell that its call is over. dispose is the
 * final stop: it marks the service first and then releases timers and media.
 */
#include "calls/call_devices.h"
#include "calls/call_dialing.h"
#include "calls/call_group_mesh.h"
#include "calls/call_local_media.h"
#include "calls/call_pairs_part.h"
#include "calls/call_reads.h"
#include "calls/call_signaling_part.h"
#include "calls/call_watches.h"

#include "calls/call_audio_route.h"
#include "calls/call_ringtone.h"
#include "calls/call_speaking.h"
#include "calls/gst_rtc_backend.h"
#include "core/errors.h"
#include "core/logging.h"
#include "l10n/texts_calls.h"
#include "l10n/texts_home.h"
#include "l10n/texts_session.h"
#include "media/test_media.h"
#include "protocol/api_error.h"
#include "session/friendly_error.h"

namespace zuno {

namespace {

// A backend that fails to construct gives null instead of an exception, so the service still comes
// up; code using _backend has to check it, as prewarm does.
std::unique_ptr<rtc::IRtcBackend> makeAppBackend() {
    try {
        rtc::GstBackendOptions options;
        options.testMedia = testMediaRequested();
        return std::make_unique<rtc::GstRtcBackend>(options);
    } catch (const std::exception& e) {
        qCWarning(lcCalls).noquote() << "WebRTC недоступен:" << e.what();
        return nullptr;
    }
}

} // namespace

CallService::CallService(ZunoSession& session, QObject* parent)
    : CallService(makeSessionCallHost(session, {}), makeAppBackend(), parent) {}

CallService::CallService(std::unique_ptr<CallHost> host, std::unique_ptr<rtc::IRtcBackend> backend, QObject* parent)
    : QObject(parent), d(std::make_unique<Private>(*this, std::move(host), std::move(backend))) {}

// Disposal runs here, while Private and its parts still exist, because the teardown calls into
// them.
CallService::~CallService() { d->dispose(); }

QCoro::Task<> CallService::prewarm() {
    if (d->_backend)
        return d->_backend->prewarm();
    // The lambda captures nothing, so its coroutine doesn't depend on the temporary closure, which
    // is gone after this statement.
    return []() -> QCoro::Task<> { co_return; }();
}

// The parts receive *this while it is still being built, so their constructors can keep the
// reference but must not count on the other parts being there.
CallService::Private::Private(CallService& q, std::unique_ptr<CallHost> host, std::unique_ptr<rtc::IRtcBackend> backend)
    : q(q), _host(std::move(host)), _backend(std::move(backend)), _ringtone(std::make_unique<CallRingtone>()),
      watches(std::make_unique<Watches>(*this)), media(std::make_unique<Media>(*this)),
      mesh(std::make_unique<Mesh>(*this)), pairs(std::make_unique<Pairs>(*this)),
      devices(std::make_unique<Devices>(*this)), reads(std::make_unique<Reads>(*this)),
      dialing(std::make_unique<Dialing>(*this)), signaling(std::make_unique<Signaling>(*this)) {}

CallService::Private::~Private() = default;

// Null is replaced by a plain CallNativeSide, so _native holds an object after this call.
void CallService::Private::setNativeSide(std::unique_ptr<CallNativeSide> side) {
    _native = side ? std::move(side) : std::make_unique<CallNativeSide>();
}

void CallService::Private::setInstallationIdSource(std::function<QCoro::Task<QString>(qint64)> source) {
    _host->setInstallationIdSource(std::move(source));
}

void CallService::Private::notifyListeners() {
    if (_disposed)
        return;
    Q_EMIT q.changed();
    if (_disposed) // a listener disposed the service
        return;
    reads->_mirrorToNative();
}

// Meant for work that resumes later: it passes the epoch it started with, and the answer turns
// false once _finish or _reset has raised _epoch, even if a new call is already running.
bool CallService::Private::_live(int epoch) const {
    return !_disposed && epoch == _epoch && _phase != CallPhase::idle && _phase != CallPhase::ended;
}

// Compares addresses only and doesn't dereference peer, so a pointer to a peer that has since been
// closed may be passed.
bool CallService::Private::_owns(int epoch, const CallPeer* peer) const {
    if (!_live(epoch) || !peer)
        return false;
    for (const auto& p : _peers)
        if (p.get() == peer)
            return true;
    return false;
}

QCoro::Task<> CallService::Private::decline() {
    if (!inCall())
        co_return;
    _stopRing();
    dialing->_endOnServer(std::nullopt);
    co_await _finish();
}

QCoro::Task<> CallService::Private::hangUp(std::optional<v1::CallEndReason> reason) {
    if (!inCall())
        co_return;
    _stopRing();
    dialing->_endOnServer(reason);
    // This text ends up in the quality record and the log: a reason with value 3 gives "local_3",
    // no reason gives "hangup".
    const QString why = reason ? QStringLiteral("local_%1").arg(int(*reason)) : QStringLiteral("hangup");
    co_await _finish(why);
}

QCoro::Task<> CallService::Private::hangUpBeforeQuit() {
    if (!inCall())
        co_return;
    // Copied before _finish, because a later _reset clears _callId.
    const std::optional<qint64> callId = _callId;
    _stopRing();
    const QString why = QStringLiteral("hangup"); // quitting is this user leaving the call
    co_await _finish(why);
    if (!callId || !_host->online())
        co_return;
    // The request may still be running when the wait below gives up, so the flag is shared and
    // outlives whichever side ends first.
    auto done = std::make_shared<bool>(false);
    [](CallHost* host, qint64 id, std::shared_ptr<bool> settled) -> QCoro::Task<> {
        try {
            co_await host->callEnd(id, v1::CALL_END_REASON_UNSPECIFIED);
        } catch (const std::exception&) {
            // the server ends it when this connection goes
        }
        *settled = true;
    }(_host.get(), *callId, done);
    core::Clock& clock = core::Clock::I();
    const qint64 started = clock.monotonicMs();
    // Polls every 50 ms and gives up after about two seconds, so a silent server can't hold up
    // quitting.
    while (!*done && clock.monotonicMs() - started < 2000)
        co_await clock.sleep(50);
}

QCoro::Task<> CallService::Private::onLogout() { co_await hangUp(); }

// A connection reported after the end must not revive the call, hence the check for ended. The
// ring deadline has to be cancelled here: it runs for 45 seconds from the start of the ring, and
// stopping the sound leaves it armed.
void CallService::Private::_markActive() {
    if (_phase == CallPhase::ended || _disposed)
        return;
    reads->_stopOutgoingClock();
    _phase = CallPhase::active;
    reads->_keepAwake(true);
    reads->_startTalkClock();
    _ringtone->cancelDeadline();
    watches->_startRecoveryWatch();
    watches->_startSpeakingWatch();
    watches->_startFrameWatch();
    _publishMediaState();
    _startMediaStateSync();
    watches->_startQualityWatch();
}

// Not a coroutine: GCC 12 mishandles a default argument's temporary in a co_await.
QCoro::Task<> CallService::Private::_finish() { return _finish(QStringLiteral("call_ended")); }

// The ring, deadline and clocks are stopped before the inCall() check, so that happens even with
// no call to end. Quality is recorded before the teardown, which empties _peers.
QCoro::Task<> CallService::Private::_finish(QString qosEnd) {
    _stopRing();
    _ringtone->cancelDeadline();
    reads->_stopOutgoingClock();
    reads->_stopTalkClock();
    if (!inCall())
        co_return;
    for (const auto& peer : _peers)
        watches->_recordPeerQos(*peer, qosEnd);
    const int epoch = ++_epoch;
    _phase = CallPhase::ended;
    reads->_keepAwake(false);
    dialing->_dropAnswer();
    qCInfo(lcCalls).noquote() << "звонок завершён:" << qosEnd;
    // QCoro runs a task from the moment it is called, and _teardownMedia has no suspension point,
    // so the peers are already closed when the listeners hear of the change.
    auto teardown = _teardownMedia();
    notifyListeners();
    co_await std::move(teardown);
    // A listener may have disposed the service or begun another call by now; the hold timer must
    // then not be set for this one.
    if (_disposed || _epoch != epoch)
        co_return;
    _endedHold = core::Clock::I().singleShot(endedHoldMs(), [this, epoch] {
        if (_disposed || _epoch != epoch || _phase != CallPhase::ended)
            return;
        _reset(v1::CALL_TYPE_AUDIO);
        notifyListeners();
    });
}

QCoro::Task<> CallService::Private::_teardownMedia() {
    _screenRequestPending = false;
    watches->_stopRecoveryWatch();
    watches->_stopSpeakingWatch();
    watches->_stopFrameWatch();
    // Taken out of _peers before closing, so _owns denies them from here on and a second teardown
    // finds nothing to close. The clear() gives the moved-from container a definite empty state.
    auto peers = std::move(_peers);
    _peers.clear();
    devices->_stopAudioRoute();
    _stopMediaStateSync();
    watches->_stopQualityWatch();
    media->_clearLocalVideo();
    // The pairs first: each lets go of the sources' tees before they stop. A
    // source stopped under a pair whose send branch is held by webrtcbin
    // (until a negotiation completes) waits for that branch for ever.
    for (auto& peer : peers)
        pairs->_closePeer(std::move(peer));
    pairs->_closeLeavingPeers();
    media->_releaseMedia();
    co_return;
}

// Wipes what belongs to one call, including queued remote candidates and media, so none of it
// reaches the next. _endText is cleared here and not in _finish, which keeps it readable through
// the ended hold.
void CallService::Private::_reset(v1::CallType type) {
    ++_epoch;
    dialing->_clear();
    pairs->_clearOps();
    _pendingRemoteIce.clear();
    _pendingMedia.clear();
    _memberStates.clear();
    mesh->_clear();
    _remoteSpeaking.clear();
    _screenRequestPending = false;
    _phase = CallPhase::idle;
    _callId.reset();
    _chatId.reset();
    _endText.reset();
    signaling->_clear();
    _mediaError.reset();
    _type = type;
    _isCaller = _isGroup = _muted = _minimized = _screenSharing = _cameraOn = false;
    _peerVideoOn = _peerMediaKnown = false;
    _pairState.clear();
    _ringtone->cancelDeadline();
    reads->_clearTalkClock();
    _endedHold.reset();
    media->_resetLocalMedia();
}

void CallService::Private::minimize() {
    _minimized = true;
    notifyListeners();
}

void CallService::Private::restore() {
    _minimized = false;
    notifyListeners();
}

// Ignores a stop for another call, and also when _callId is empty. The server isn't told, unlike
// in hangUp.
void CallService::Private::handleRemoteStop(qint64 callId) {
    if (_callId != callId || !inCall())
        return;
    _stopRing();
    _finish();
}

void CallService::Private::dispose() {
    if (_disposed)
        return;
    // Set before anything else: from here notifyListeners stays silent, _live is false, and a
    // _finish still waiting returns without setting its timer.
    _disposed = true;
    media->_dropSecureScreen();
    reads->_keepAwake(false);
    if (_ringtone) {
        _ringtone->stop();
        _ringtone->cancelDeadline();
    }
    reads->_stopOutgoingClock();
    _endedHold.reset();
    _teardownMedia();
}

void CallService::Private::_startRing(bool incoming) {
    _stopRing();
    _ringtone->armDeadline([this] { _onRingDeadline(); });
    _ringtone->start(incoming);
}

// Silences the sound and closes the toast but leaves the deadline armed; whoever settles the call
// cancels that separately.
void CallService::Private::_stopRing() {
    _ringtone->stop();
    _host->closeCallToast();
}

void CallService::Private::_onRingDeadline() {
    if (!inCall())
        return;
    _endText = L::noAnswer();
    // A caller or a group member also ends the call on the server through hangUp; an unanswered
    // incoming one-to-one call ends only locally.
    if (_isGroup || _isCaller)
        hangUp();
    else
        _finish();
}

} // namespace zuno
