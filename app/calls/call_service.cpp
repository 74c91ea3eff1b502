#include "calls/call_group_mesh.h"
#include "calls/call_local_media.h"
#include "calls/call_pairs_part.h"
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

std::unique_ptr<rtc::IRtcBackend> makeAppBackend() {
    try {
        rtc::GstBackendOptions options;
        options.testMedia = testMediaRequested();
        auto backend = std::make_unique<rtc::GstRtcBackend>(options);
        backend->prewarm();
        return backend;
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

CallService::~CallService() { d->dispose(); }

CallService::Private::Private(CallService& q, std::unique_ptr<CallHost> host, std::unique_ptr<rtc::IRtcBackend> backend)
    : q(q), _host(std::move(host)), _backend(std::move(backend)), _ringtone(std::make_unique<CallRingtone>()),
      watches(std::make_unique<Watches>(*this)), media(std::make_unique<Media>(*this)),
      mesh(std::make_unique<Mesh>(*this)), pairs(std::make_unique<Pairs>(*this)) {}

CallService::Private::~Private() = default;

void CallService::Private::setNativeSide(std::unique_ptr<CallNativeSide> side) {
    _native = side ? std::move(side) : std::make_unique<CallNativeSide>();
}

void CallService::Private::setInstallationIdSource(std::function<QCoro::Task<QString>(qint64)> source) {
    _host->setInstallationIdSource(std::move(source));
}

QString CallService::Private::peerName() const {
    if (!_chatId)
        return QStringLiteral("…");
    if (_isGroup) {
        const QString title = _host->chatTitleOf(*_chatId);
        return title.isEmpty() ? L::callsGroupCall() : title;
    }
    return _host->peerNameOf(*_chatId);
}

std::optional<qint64> CallService::Private::peerId() const {
    return _peers.empty() ? std::nullopt : std::optional<qint64>(_peers.front()->remoteId);
}

qint64 CallService::Private::talkTimeMs() const {
    if (!_talkStartMs)
        return _talkStoppedMs;
    return core::Clock::I().monotonicMs() - *_talkStartMs;
}

bool CallService::Private::noAnswer() const {
    return _phase == CallPhase::outgoing && _outgoingSince && core::Clock::I().monotonicMs() - *_outgoingSince >= 15000;
}

bool CallService::Private::reconnecting() const {
    if (_peers.empty())
        return false;
    for (const auto& p : _peers)
        if (p->healthy())
            return false;
    return true;
}

QList<const CallPeer*> CallService::Private::peers() const {
    QList<const CallPeer*> out;
    for (const auto& p : _peers)
        out.append(p.get());
    return out;
}

void CallService::Private::notifyListeners() {
    if (_disposed)
        return;
    Q_EMIT q.changed();
    if (_disposed) // a listener disposed the service
        return;
    _mirrorToNative();
}

void CallService::Private::_mirrorToNative() {
    const bool camera = _cameraOn || _screenRequestPending;
    const qint64 callId = _callId.value_or(0);
    const auto triple = std::make_tuple(_phase, camera, callId);
    if (_mirrored == triple)
        return;
    _mirrored = triple;
    NativeCallMirror call;
    call.callId = callId;
    call.chatId = _chatId.value_or(0);
    switch (_phase) {
    case CallPhase::outgoing: call.phase = QStringLiteral("outgoing"); break;
    case CallPhase::incoming: call.phase = QStringLiteral("incoming"); break;
    case CallPhase::active: call.phase = QStringLiteral("active"); break;
    default: call.phase = QStringLiteral("idle"); break;
    }
    call.isVideo = isVideo();
    call.cameraOn = camera;
    call.peer = peerName();
    _native->updateCall(call);
}

void CallService::Private::_keepAwake(bool on) {
    if (_awake == on)
        return;
    _awake = on;
    _native->keepAwake(on);
}

bool CallService::Private::_live(int epoch) const {
    return !_disposed && epoch == _epoch && _phase != CallPhase::idle && _phase != CallPhase::ended;
}

bool CallService::Private::_owns(int epoch, const CallPeer* peer) const {
    if (!_live(epoch) || !peer)
        return false;
    for (const auto& p : _peers)
        if (p.get() == peer)
            return true;
    return false;
}

QCoro::Task<> CallService::Private::startCall(qint64 chatId, std::optional<QList<qint64>> participants) {
    if (inCall())
        throw StateError(L::alreadyInACall());
    if (!_host->online())
        throw StateError(L::theServiceIsTemporarilyUnavailablePlease());
    const bool group = _host->isGroupChat(chatId);
    _reset(v1::CALL_TYPE_AUDIO);
    const int epoch = _epoch;
    _isGroup = group;
    _chatId = chatId;
    _isCaller = true;
    _phase = CallPhase::outgoing;
    _startOutgoingClock();
    notifyListeners();
    std::exception_ptr failure;
    try {
        if (!_backend)
            throw StateError(L::errPlatformUnsupported());
        _captureMedia();
        if (group) {
            // Members offer to each other as they join; the start carries no offer.
            const QString installation = co_await _host->installationId();
            if (!_live(epoch))
                co_return;
            const v1::Call call = co_await _host->callStartGroup(chatId, installation, participants);
            if (!_live(epoch) || _phase != CallPhase::outgoing) {
                _sendEnd(call.id(), std::nullopt);
                co_return;
            }
            _callId = call.id();
            _memberStates.clear();
            for (qint64 id : call.participants())
                _memberStates.insert(id, callmember::listed);
            _startRing(false);
            notifyListeners();
            co_return;
        }
        const qint64 peerAccount = _host->peerIdOf(chatId).value_or(0);
        CallPeer* peer = co_await pairs->_createPeer(peerAccount);
        if (!_owns(epoch, peer))
            co_return;
        _attachLocalMedia(*peer);
        const QString offer = co_await pairs->_describeLocal(peer, true);
        if (!_live(epoch) || _phase != CallPhase::outgoing)
            co_return;
        const QString installation = co_await _host->installationId();
        if (!_live(epoch))
            co_return;
        const v1::Call call = co_await _host->callStart(chatId, offer, installation);
        if (!_live(epoch) || _phase != CallPhase::outgoing) {
            _sendEnd(call.id(), std::nullopt); // given up while the start was on its way
            co_return;
        }
        _callId = call.id();
        if (peerAccount == 0)
            pairs->_renamePeer(call.callee_id());
        if (CallPeer* p = pairs->_primaryPeer())
            for (const QString& text : p->ice.sentLocal())
                pairs->_sendPeerIce(*p, *_callId, text);
        if (_live(epoch) && _phase == CallPhase::outgoing)
            _startRing(false);
        notifyListeners();
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    {
        if (!_live(epoch))
            co_return;
        const auto error = failure;
        co_await _teardownMedia();
        if (!_live(epoch))
            co_return;
        _reset(v1::CALL_TYPE_AUDIO);
        _endText = friendlyError(error);
        notifyListeners();
        std::rethrow_exception(error);
    }
}

void CallService::Private::_startOutgoingClock() {
    _outgoingSince = core::Clock::I().monotonicMs();
    _outgoingClock = core::Clock::I().singleShot(15000, [this] {
        if (_phase == CallPhase::outgoing)
            notifyListeners();
    });
}

void CallService::Private::_stopOutgoingClock() {
    _outgoingClock.reset();
    _outgoingSince.reset();
}

QCoro::Task<> CallService::Private::accept() {
    // A notification action and the Accept button must not answer twice: the
    // second waits for the answer the first started.
    std::shared_ptr<core::Completer<bool>> accepting = _accepting;
    if (!accepting) {
        accepting = std::make_shared<core::Completer<bool>>();
        _accepting = accepting;
        // Not awaited here: it completes `accepting`, which every caller waits for.
        _runAccept(accepting);
    }
    co_await accepting->wait();
}

QCoro::Task<> CallService::Private::_runAccept(std::shared_ptr<core::Completer<bool>> accepting) {
    try {
        co_await _acceptIncoming();
        accepting->complete(true);
    } catch (...) {
        accepting->fail(std::current_exception());
    }
    if (_accepting == accepting)
        _accepting.reset();
}

QCoro::Task<> CallService::Private::_acceptIncoming() {
    if (_host->headless() || _admissionPending || !_host->online() || !_callId || _phase != CallPhase::incoming)
        co_return;
    const int epoch = _epoch;
    const auto ringing = [this, epoch] { return _live(epoch) && _phase == CallPhase::incoming; };
    _stopRing();
    _ringtone->cancelDeadline();
    if (_isGroup) {
        std::optional<QString> joinFailure;
        try {
            co_await mesh->_joinGroup(epoch);
        } catch (const std::exception& e) {
            joinFailure = friendlyError(e);
        }
        if (joinFailure && ringing()) {
            _endText = joinFailure;
            co_await hangUp(v1::CALL_END_REASON_FAILED);
        } else if (_live(epoch)) {
            notifyListeners();
        }
        co_return;
    }
    QString failure;
    try {
        if (!_remoteOffer || _remoteOffer->isEmpty()) {
            try {
                const v1::CallStateSnapshot snapshot = co_await _host->callState(*_callId);
                if (!ringing())
                    co_return;
                if (snapshot.call().id() != *_callId)
                    co_return;
                co_await handleSnapshot(snapshot);
            } catch (const std::exception&) {
                // counts as having no offer
            }
        }
        if (!ringing())
            co_return;
        if (!_remoteOffer || _remoteOffer->isEmpty()) {
            _endText = L::callAlreadyEnded();
            co_await _finish();
            co_return;
        }
        if (!_backend)
            throw StateError(L::errPlatformUnsupported());
        const QString offer = *_remoteOffer;
        _captureMedia();
        CallPeer* peer = co_await pairs->_createPeer(_callerId.value_or(0));
        if (!ringing() || !_owns(epoch, peer))
            co_return;
        _attachLocalMedia(*peer);
        co_await pairs->_setRemote(peer, rtc::SdpType::Offer, offer);
        if (!ringing() || !_owns(epoch, peer))
            co_return;
        co_await pairs->_applyPendingIce(peer, offer);
        if (!ringing() || !_owns(epoch, peer))
            co_return;
        const QString answer = co_await pairs->_describeLocal(peer, false);
        if (!ringing())
            co_return;
        const QString installation = co_await _host->installationId();
        if (!ringing())
            co_return;
        bool conflict = false;
        try {
            co_await _host->callAccept(*_callId, answer, installation);
        } catch (const ZunoApiError& e) {
            if (e.code() != v1::ERROR_CODE_CONFLICT)
                throw;
            conflict = true; // another installation answered, or the call is gone
        }
        if (conflict) {
            if (ringing())
                co_await _finish();
            co_return;
        }
        if (!ringing())
            co_return;
        _markActive();
        notifyListeners();
        co_return;
    } catch (const std::exception& e) {
        failure = friendlyError(e);
    }
    if (!ringing())
        co_return;
    _endText = failure;
    co_await hangUp(v1::CALL_END_REASON_FAILED);
}

QCoro::Task<> CallService::Private::decline() {
    if (!inCall())
        co_return;
    _stopRing();
    _endOnServer(std::nullopt);
    co_await _finish();
}

QCoro::Task<> CallService::Private::hangUp(std::optional<v1::CallEndReason> reason) {
    if (!inCall())
        co_return;
    _stopRing();
    _endOnServer(reason);
    const QString why = reason ? QStringLiteral("local_%1").arg(int(*reason)) : QStringLiteral("hangup");
    co_await _finish(why);
}

QCoro::Task<> CallService::Private::hangUpBeforeQuit() {
    if (!inCall())
        co_return;
    const std::optional<qint64> callId = _callId;
    _stopRing();
    const QString why = QStringLiteral("hangup"); // quitting is this user leaving the call
    co_await _finish(why);
    if (!callId || !_host->online())
        co_return;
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
    while (!*done && clock.monotonicMs() - started < 2000)
        co_await clock.sleep(50);
}

QCoro::Task<> CallService::Private::onLogout() { co_await hangUp(); }

void CallService::Private::_endOnServer(std::optional<v1::CallEndReason> reason) {
    if (_callId && !_admissionPending)
        _sendEnd(*_callId, reason);
}

void CallService::Private::_sendEnd(qint64 callId, std::optional<v1::CallEndReason> reason) {
    if (!_host->online())
        return;
    [](CallHost* host, qint64 id, v1::CallEndReason why) -> QCoro::Task<> {
        try {
            co_await host->callEnd(id, why);
        } catch (const std::exception&) {
            // only informs the server
        }
    }(_host.get(), callId, reason.value_or(v1::CALL_END_REASON_UNSPECIFIED));
}

void CallService::Private::_markActive() {
    if (_phase == CallPhase::ended || _disposed)
        return;
    _stopOutgoingClock();
    _phase = CallPhase::active;
    _keepAwake(true);
    _talkStartMs = core::Clock::I().monotonicMs();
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

QCoro::Task<> CallService::Private::_finish(QString qosEnd) {
    _stopRing();
    _ringtone->cancelDeadline();
    _stopOutgoingClock();
    if (_talkStartMs) {
        _talkStoppedMs = core::Clock::I().monotonicMs() - *_talkStartMs;
        _talkStartMs.reset();
    }
    if (!inCall())
        co_return;
    for (const auto& peer : _peers)
        watches->_recordPeerQos(*peer, qosEnd);
    const int epoch = ++_epoch;
    _phase = CallPhase::ended;
    _keepAwake(false);
    _accepting.reset();
    qCInfo(lcCalls).noquote() << "звонок завершён:" << qosEnd;
    auto teardown = _teardownMedia();
    notifyListeners();
    co_await std::move(teardown);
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
    auto peers = std::move(_peers);
    _peers.clear();
    if (_audioRoute)
        _audioRoute->stop();
    _stopMediaStateSync();
    watches->_stopQualityWatch();
    media->_clearLocalVideo();
    // The pairs first: each lets go of the sources' tees before they stop. A
    // source stopped under a pair whose send branch is held by webrtcbin
    // (until a negotiation completes) waits for that branch for ever.
    for (auto& peer : peers)
        pairs->_closePeer(std::move(peer));
    pairs->_closeLeavingPeers();
    _releaseMedia();
    co_return;
}

void CallService::Private::_reset(v1::CallType type) {
    ++_epoch;
    _accepting.reset();
    pairs->_clearOps();
    _pendingRemoteIce.clear();
    _pendingMedia.clear();
    _memberStates.clear();
    mesh->_clear();
    _remoteSpeaking.clear();
    _admissionPending = false;
    _screenRequestPending = false;
    _phase = CallPhase::idle;
    _callId.reset();
    _chatId.reset();
    _endText.reset();
    _remoteOffer.reset();
    _callerId.reset();
    _mediaError.reset();
    _type = type;
    _isCaller = _isGroup = _muted = _minimized = _screenSharing = _cameraOn = false;
    _peerVideoOn = _peerMediaKnown = false;
    _pairState.clear();
    _ringtone->cancelDeadline();
    _talkStartMs.reset();
    _talkStoppedMs = 0;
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

void CallService::Private::handleRemoteStop(qint64 callId) {
    if (_callId != callId || !inCall())
        return;
    _stopRing();
    _finish();
}

void CallService::Private::dispose() {
    if (_disposed)
        return;
    _disposed = true;
    media->_dropSecureScreen();
    _keepAwake(false);
    if (_ringtone) {
        _ringtone->stop();
        _ringtone->cancelDeadline();
    }
    _stopOutgoingClock();
    _endedHold.reset();
    _teardownMedia();
}

void CallService::Private::_startRing(bool incoming) {
    _stopRing();
    _ringtone->armDeadline([this] { _onRingDeadline(); });
    _ringtone->start(incoming);
}

void CallService::Private::_stopRing() {
    _ringtone->stop();
    _host->closeCallToast();
}

void CallService::Private::_onRingDeadline() {
    if (!inCall())
        return;
    _endText = L::noAnswer();
    if (_isGroup || _isCaller)
        hangUp();
    else
        _finish();
}

void CallService::Private::_captureMedia() {
    if (!_backend)
        return;
    if (_audioSource.isEmpty())
        _audioSource = _backend->openLocalSource(rtc::MediaKind::Audio, _micDevice);
    if (_idleVideo.isEmpty())
        _idleVideo = _backend->openLocalSource(rtc::MediaKind::Video, QString(rtc::idleVideoDevice));
    // A video call starts with the camera.
    const bool video = _type == v1::CALL_TYPE_VIDEO;
    if (_videoSource.isEmpty() && video)
        _videoSource = _backend->openLocalSource(rtc::MediaKind::Video, _cameraDevice);
    if (video && !_videoSource.isEmpty()) {
        _cameraOn = _videoOn = true;
        media->_attachLocalVideo();
    }
}

void CallService::Private::_attachLocalMedia(CallPeer& peer) {
    if (!peer.pc)
        return;
    if (!_audioSource.isEmpty()) {
        peer.pc->addTrack(rtc::MediaKind::Audio, _audioSource);
        peer.pc->setTrackEnabled(rtc::MediaKind::Audio, !_muted);
    }
    if (!_idleVideo.isEmpty() && !peer.videoSender) {
        // Every pair carries its video track from the start, paused until video is on.
        peer.pc->addTrack(rtc::MediaKind::Video, _idleVideo);
        peer.pc->replaceTrack(rtc::MediaKind::Video, {});
        peer.videoSender = true;
        peer.sentVideo.clear();
    }
    _publishPair(peer, media->_publishedSource());
}

void CallService::Private::_releaseMedia() {
    // A share running to the end of the call ends with it, on the native side too.
    if (!_screenSource.isEmpty() || _screenSharing)
        _native->setScreenShare(false); // not awaited: its answer changes nothing here
    media->_dropSecureScreen();
    if (!_backend)
        return;
    for (QString* source : {&_audioSource, &_videoSource, &_screenSource, &_idleVideo}) {
        if (!source->isEmpty())
            _backend->closeLocalSource(*source);
        source->clear();
    }
}

void CallService::Private::toggleMic() {
    _muted = !_muted;
    for (auto& p : _peers)
        if (p->pc)
            p->pc->setTrackEnabled(rtc::MediaKind::Audio, !_muted);
    _publishMediaState();
    notifyListeners();
}

QList<rtc::AudioDevice> CallService::Private::audioOutputs() const {
    return _audioRoute ? _audioRoute->outputs() : QList<rtc::AudioDevice>{};
}

std::optional<QString> CallService::Private::selectedAudioOutput() const {
    return _audioRoute ? _audioRoute->selectedId() : std::nullopt;
}

QCoro::Task<bool> CallService::Private::refreshAudioOutputs() {
    if (!_backend)
        co_return false;
    if (!_audioRoute)
        _audioRoute = std::make_unique<CallAudioRoute>(*_backend, [this] { notifyListeners(); });
    auto refreshing = _audioRoute->refresh();
    co_return co_await std::move(refreshing);
}

QCoro::Task<bool> CallService::Private::selectAudioOutput(QString deviceId) {
    if (!_backend)
        co_return false;
    if (!_audioRoute)
        _audioRoute = std::make_unique<CallAudioRoute>(*_backend, [this] { notifyListeners(); });
    auto selecting = _audioRoute->selectDevice(deviceId);
    co_return co_await std::move(selecting);
}

} // namespace zuno
