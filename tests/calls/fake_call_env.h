/*
 * Plays both outer sides of the call engine: a WebRTC backend whose peers negotiate with canned
 * descriptions, and a session host that records requests and gives the replies a test has set. The
 * engine asks the backend for peers and owns them, while the backend keeps plain pointers that
 * each peer removes in its destructor, so a backend must outlive its peers. Peer completions are
 * posted to the Qt event loop, and a test must run that loop before they take effect.
 */
#pragma once

// A scripted WebRTC adapter and session host for the call engine's tests.
// Every completion is queued, as webrtcbin's are.

#include "calls/call_host.h"
#include "calls/call_service.h"
#include "calls/rtc.h"
#include "calls/video_frame_slot.h"
#include "core/clock.h"
#include "core/completer.h"
#include "core/errors.h"
#include "protocol/api_error.h"

#include <QCoreApplication>
#include <QSemaphore>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace calltest {

using namespace zuno;

// Posts fn to the application object, so it runs on a later pass of the event loop, in the order
// posted. It needs a QCoreApplication and does nothing until that loop runs.
inline void later(std::function<void()> fn) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(fn), Qt::QueuedConnection);
}

struct FakeBackend;

struct FakePeer : rtc::IPeerConnection {
    ~FakePeer() override;
    FakeBackend* owner = nullptr;
    rtc::IPeerObserver* observer = nullptr;
    QString remote;
    QStringList added; // remote candidates
    bool failRemote = false;
    bool closed = false;
    int tracks = 0;
    rtc::PeerStats stats;
    // Every connection is its own session, as a new webrtcbin's is.
    int session = nextSession()++;
    // One counter for the whole test program: the first peer gets 4242, the next 4243. The number
    // goes into the o= line of the peer's descriptions, so those of two connections differ.
    static int& nextSession() {
        static int n = 4242;
        return n;
    }
    rtc::SignalingState state = rtc::SignalingState::Stable;
    // The one lasting strong reference to this flag; when the peer is destroyed, the weak copies
    // held by queued completions expire.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    // Completions of a released connection never run, as the adapter's do not.
    void soon(std::function<void()> fn) {
        later([weak = std::weak_ptr<bool>(alive), fn = std::move(fn)] {
            if (weak.lock())
                fn();
        });
    }

    // kind becomes the ICE user fragment and session the id in the o= line: the first peer's offer
    // has ice-ufrag:off and o=- 4242 2.
    QString sdp(const char* kind) const {
        return QStringLiteral("v=0\r\no=- %2 2 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\na=ice-ufrag:%1\r\n"
                              "m=audio 9 UDP/TLS/RTP/SAVPF 111\r\na=mid:0\r\na=rtpmap:111 OPUS/48000/2\r\n")
            .arg(QLatin1String(kind))
            .arg(session);
    }
    void createOffer(SdpDone done) override { soon([this, done] { done({}, sdp("off")); }); }
    void createAnswer(SdpDone done) override { soon([this, done] { done({}, sdp("ans")); }); }
    // The signalling state changes at once, but the completion is queued. The same candidate is
    // reported after each completion, in the same queued step, so the engine hears of it only once
    // its description is set.
    void setLocalDescription(rtc::SdpType type, const QString&, Done done) override {
        state = type == rtc::SdpType::Offer ? rtc::SignalingState::HaveLocalOffer : rtc::SignalingState::Stable;
        soon([done, this] {
            done({});
            if (observer)
                observer->onLocalCandidate({QStringLiteral("candidate:1 1 UDP 1 127.0.0.1 5000 typ host"),
                                            QStringLiteral("0"), 0});
        });
    }
    // Nothing changes until the queued step runs, and failRemote is read there. A failure leaves
    // the description and the state as they were, so a pair with an offer out stays in
    // HaveLocalOffer. The type is ignored: an applied offer also leads to Stable.
    void setRemoteDescription(rtc::SdpType, const QString& sdp, Done done) override {
        soon([this, sdp, done] {
            if (failRemote)
                return done(rtc::Status::failure(QStringLiteral("bad answer")));
            remote = sdp;
            state = rtc::SignalingState::Stable;
            done({});
        });
    }
    QString remoteDescription() const override { return remote; }
    rtc::SignalingState signalingState() const override { return state; }
    void addRemoteCandidate(const rtc::IceCandidate& c) override { added.append(c.candidate); }
    void addTrack(rtc::MediaKind kind, const QString& source) override {
        ++tracks;
        if (kind == rtc::MediaKind::Video)
            video = source;
    }
    void setTrackEnabled(rtc::MediaKind kind, bool enabled) override {
        if (kind == rtc::MediaKind::Audio)
            audioEnabled = enabled;
    }
    bool audioEnabled = true;
    void setMaxBitrate(rtc::MediaKind, int) override {}
    void replaceTrack(rtc::MediaKind kind, const QString& source) override {
        if (kind == rtc::MediaKind::Video)
            video = source;
        else
            audio = source;
    }
    QString audio; // what a replaced audio track is fed by; empty until replaced
    // The request is recorded before the result is chosen, so limits also holds the refused ones.
    bool setVideoLimits(int maxBitrate, int maxFps) override {
        limits.push_back({maxBitrate, maxFps});
        return !failLimits;
    }
    QString video; // what feeds the video track; empty while paused
    std::vector<std::pair<int, int>> limits;
    bool failLimits = false;
    QList<rtc::StatsReport> reports; // what getStats gives
    void setIceServers(const QList<rtc::IceServer>&) override {}
    // The figures are copied when the reply runs, not when it is asked for, so a change made in
    // between is seen. reports overwrites whatever stats.reports holds.
    void getStats(std::function<void(rtc::PeerStats)> done) override {
        soon([this, done] {
            rtc::PeerStats given = stats;
            given.reports = reports;
            done(given);
        });
    }
    // Only marks the peer: completions already queued still run unless the peer is destroyed
    // first.
    void close() override { closed = true; }
    // Remote video by mid: a test makes a track arrive, then puts frames.
    std::map<QString, std::shared_ptr<rtc::VideoFrameSlot>> remoteVideos;
    // The slot is stored before the observer is told, as it may look it up with remoteVideo at
    // once. A repeated mid keeps its slot but is announced again.
    std::shared_ptr<rtc::VideoFrameSlot> arriveVideo(const QString& mid) {
        auto& slot = remoteVideos[mid];
        if (!slot)
            slot = std::make_shared<rtc::VideoFrameSlot>();
        if (observer)
            observer->onRemoteTrack(mid, rtc::MediaKind::Video);
        return slot;
    }
    std::shared_ptr<rtc::VideoFrameSlot> remoteVideo(const QString& mid) override {
        auto it = remoteVideos.find(mid);
        return it == remoteVideos.end() ? nullptr : it->second;
    }
};

struct FakeBackend : rtc::IRtcBackend {
    std::vector<FakePeer*> peers; // owned by the engine; a released one leaves
    // Copied into each peer when it is made, so a later change does not reach existing peers.
    bool failRemote = false;
    rtc::Capabilities capabilities() const override { return {}; }
    QCoro::Task<> prewarm() override { co_return; }
    // Audio ids are mic or mic:device. The idle video feed is answered before noCamera is looked
    // at and is left out of open, so localVideo gives null for it. The counter is shared with
    // screens: a camera and then a screen become cam1 and screen2. An empty id means that nothing
    // was opened.
    QString openLocalSource(rtc::MediaKind kind, const QString& device) override {
        if (kind == rtc::MediaKind::Audio) {
            micDevices.append(device);
            return device.isEmpty() ? QStringLiteral("mic") : QStringLiteral("mic:") + device;
        }
        if (device != rtc::idleVideoDevice)
            cameraDevices.append(device);
        if (device == rtc::idleVideoDevice)
            return idleVideo ? QStringLiteral("idle") : QString();
        if (noCamera)
            return {};
        const QString id = QStringLiteral("cam%1").arg(++opened);
        open.append(id);
        (void)device;
        return id;
    }
    // Each close adds one for every peer not yet closed, whatever the kind of source: with two
    // such peers it adds 2. An engine that closes its pairs first leaves the counter at 0.
    void closeLocalSource(const QString& id) override {
        open.removeAll(id);
        closedSources.append(id);
        // webrtcbin can hold a pair's send branch; a source stopped under it hangs.
        for (const FakePeer* p : peers)
            sourcesClosedUnderOpenPairs += !p->closed;
    }
    int sourcesClosedUnderOpenPairs = 0;
    // The screen picker: held open until the test answers it.
    void openScreenSource(const QString& screen, std::function<void(QString, QString)> done) override {
        ++pickerShown;
        screenAsked = screen;
        picker = std::move(done);
    }
    // Needs a waiting request, since an empty std::function throws when called. The callback is
    // taken out and picker cleared before the call, so a new request made from inside it is kept.
    // Without a screen the id is empty.
    void answerPicker(bool withScreen, const QString& error = {}) {
        auto done = std::move(picker);
        picker = nullptr;
        QString id;
        if (withScreen) {
            id = QStringLiteral("screen%1").arg(++opened);
            open.append(id);
        }
        done(id, error);
    }
    std::shared_ptr<rtc::VideoFrameSlot> localVideo(const QString& id) override {
        return open.contains(id) ? preview : nullptr;
    }
    std::optional<double> localAudioLevel(const QString& id) const override {
        return id.startsWith(QLatin1String("mic")) ? micLevel : std::nullopt;
    }
    std::optional<double> micLevel;
    QStringList micDevices, cameraDevices; // the device of every open, in order
    QString screenAsked;
    bool noCamera = false;
    bool idleVideo = false; // the paused video feed the webrtcbin backend gives
    int opened = 0;
    int pickerShown = 0;
    QStringList open, closedSources;
    std::function<void(QString, QString)> picker;
    std::shared_ptr<rtc::VideoFrameSlot> preview = std::make_shared<rtc::VideoFrameSlot>();
    std::function<QList<rtc::AudioDevice>()> audioOutputLister() override {
        ++listings;
        // The list and the gate are copied at the time of the call, so the returned function
        // touches nothing of the backend and may run on another thread. With no permit left,
        // acquire blocks, so it must not run on the thread that releases the gate.
        return [list = outputs, gate = listingGate] {
            if (gate)
                gate->acquire(); // the test lets each read finish
            return list;
        };
    }
    // When set, every device list read waits for one release of it.
    std::shared_ptr<QSemaphore> listingGate;
    int listings = 0;
    bool setAudioOutput(const QString& id) override {
        if (refuseOutput)
            return false;
        selected = id;
        selections.append(id);
        return true;
    }
    bool refuseOutput = false;
    QStringList selections;
    void watchAudioOutputs(std::function<void()> changed) override { onChanged = std::move(changed); }
    std::vector<rtc::PeerConfig> configs; // of every pair made, in order
    std::unique_ptr<rtc::IPeerConnection> createPeer(const rtc::PeerConfig& config, rtc::IPeerObserver* observer) override {
        configs.push_back(config);
        auto peer = std::make_unique<FakePeer>();
        peer->observer = observer;
        peer->failRemote = failRemote;
        peer->owner = this;
        peers.push_back(peer.get());
        return peer;
    }
    QList<rtc::AudioDevice> outputs;
    QString selected;
    std::function<void()> onChanged;
    int released = 0;
};

// Defined here because it needs the complete FakeBackend. Removing the pointer keeps
// closeLocalSource from walking over a destroyed peer.
inline FakePeer::~FakePeer() {
    if (!owner)
        return;
    ++owner->released;
    std::erase(owner->peers, this);
}

// One recorded request. What text holds depends on kind: a description, a candidate, an admission
// token or reason|detail. Fields that a kind does not use keep their zero or empty value.
struct Sent {
    QString kind;
    qint64 callId = 0;
    QString text;
    int reason = 0;
    qint64 to = 0;
};

struct FakeHost : CallHost {
    qint64 me = 10;
    qint64 peer = 20;
    bool isOnline = true;
    std::vector<Sent> sent;
    qint64 nextCallId = 500;
    QString installation = QStringLiteral("inst-here");

    std::optional<qint64> myId() const override { return me; }
    bool online() const override { return isOnline; }
    // The key is the same 1 after going offline and back, so a reconnection does not show as a new
    // key.
    quintptr connectionKey() const override { return isOnline ? 1 : 0; }
    std::optional<qint64> peerIdOf(qint64) const override { return peer; }
    QString peerNameOf(qint64) const override { return QStringLiteral("Bob"); }
    QString chatTitleOf(qint64) const override { return {}; }
    bool isGroupChat(qint64 chatId) const override { return chatId == 99; }
    QCoro::Task<QString> installationId() override {
        QString id = installation; // a member given to co_return is moved out
        co_return id;
    }
    // nextCallId does not advance: two calls get the same id, 500, unless the test changes it. A
    // group call carries groupMembers as they stand and no callee; a one-to-one call has a callee
    // and no participants.
    QCoro::Task<v1::Call> callStart(qint64 chatId, QString sdpOffer, QString) override {
        sent.push_back({QStringLiteral("start"), 0, sdpOffer});
        v1::Call call;
        call.set_id(nextCallId);
        call.set_chat_id(chatId);
        call.set_caller_id(me);
        if (isGroupChat(chatId)) {
            call.set_is_group(true);
            for (qint64 id : groupMembers)
                call.add_participants(id);
        } else {
            call.set_callee_id(peer);
        }
        co_return call;
    }
    // Group calls: the join and invite replies are scripted; none refuses.
    QList<qint64> groupMembers;
    std::optional<v1::CallJoined> joinReply;
    std::optional<v1::CallInvited> inviteReply;
    QCoro::Task<v1::CallJoined> callJoin(qint64 callId, QString) override {
        sent.push_back({QStringLiteral("join"), callId, {}});
        if (!joinReply)
            throw zuno::StateError(QStringLiteral("нет соединения"));
        co_return *joinReply;
    }
    QCoro::Task<v1::CallInvited> callInvite(qint64 callId, QList<qint64>) override {
        sent.push_back({QStringLiteral("invite"), callId, {}});
        if (!inviteReply)
            throw zuno::StateError(QStringLiteral("нет соединения"));
        co_return *inviteReply;
    }
    // The accounts a group call was placed to ring (none: everyone).
    std::optional<std::optional<QList<qint64>>> chosen;
    // chosen has two levels: outer empty means this was never called, inner empty means that no
    // selection was given. The call then goes through callStart, so it is recorded as start, and
    // chatId must be 99 for a group reply.
    QCoro::Task<v1::Call> callStartGroup(qint64 chatId, QString installationId,
                                         std::optional<QList<qint64>> participants) override {
        chosen = participants;
        co_return co_await callStart(chatId, QString(), std::move(installationId));
    }
    // Conferences: the server admits, with the scripted reply or refusal.
    bool conferences = true;
    std::optional<v1::CallJoined> admitReply;
    std::function<void()> refuseAdmission; // throws the server's refusal
    std::optional<QString> admittedWith;   // the token of the last admission
    int admitDelayMs = 0;                  // on the clock, before the reply
    bool conferenceAdmission() const override { return conferences; }
    // refuseAdmission and admitReply are read after the delay, so a test can change them while the
    // admission waits. A missing token is recorded as empty text in sent, while admittedWith keeps
    // it apart from an empty token.
    QCoro::Task<v1::CallJoined> admitConference(qint64 callId, QString, std::optional<QString> token) override {
        sent.push_back({QStringLiteral("admit"), callId, token.value_or(QString())});
        admittedWith = token;
        if (admitDelayMs > 0)
            co_await core::Clock::I().sleep(admitDelayMs);
        if (refuseAdmission)
            refuseAdmission();
        if (!admitReply)
            throw zuno::StateError(QStringLiteral("нет соединения"));
        co_return *admitReply;
    }
    // A set, so repeated offers to one account count once; offers refused through refuseOffers
    // were never recorded and are missing here.
    std::set<qint64> offeredTo() const {
        std::set<qint64> out;
        for (const auto& s : sent)
            if (s.kind == QLatin1String("reneg-offer"))
                out.insert(s.to);
        return out;
    }
    QCoro::Task<> callAccept(qint64 callId, QString sdpAnswer, QString) override {
        sent.push_back({QStringLiteral("accept"), callId, sdpAnswer});
        co_return;
    }
    QCoro::Task<> callEnd(qint64 callId, v1::CallEndReason reason) override {
        sent.push_back({QStringLiteral("end"), callId, {}, int(reason)});
        co_return;
    }
    QCoro::Task<> callIce(qint64 callId, QString candidate, qint64 to) override {
        sent.push_back({QStringLiteral("ice"), callId, candidate, 0, to});
        co_return;
    }
    // Set: every offer fails with this text instead of going out (answers still go).
    std::optional<QString> refuseOffers;
    QCoro::Task<> callRenegotiate(qint64 callId, QString sdp, bool isAnswer, qint64 to) override {
        if (!isAnswer && refuseOffers) {
            // Refused as a server does: after the request went out, not from inside the caller.
            const QString refusal = *refuseOffers;
            // Copied before the wait, since the test may reset refuseOffers while this is
            // suspended.
            core::Completer<bool> answered;
            later([answered]() mutable { answered.complete(true); });
            co_await answered.wait();
            throw zuno::StateError(refusal);
        }
        sent.push_back({isAnswer ? QStringLiteral("reneg-answer") : QStringLiteral("reneg-offer"), callId, sdp, 0, to});
        co_return;
    }
    QCoro::Task<v1::CallStateSnapshot> callState(qint64) override {
        if (!snapshot)
            throw zuno::StateError(QStringLiteral("нет соединения"));
        co_return *snapshot;
    }
    // The ICE servers arrive this long after the ask (on the test clock).
    qint64 iceServersDelayMs = 0;
    // Each ask counted; the first ones refused with these codes, in order.
    int iceAsks = 0;
    QList<v1::ErrorCode> iceRefusals;
    QList<rtc::IceServer> iceServers;
    QCoro::Task<QList<rtc::IceServer>> callIceServers() override {
        ++iceAsks;
        if (iceServersDelayMs > 0)
            co_await core::Clock::I().sleep(iceServersDelayMs);
        // One code is used up per ask: with two in the list, the first two asks throw and the
        // third gets iceServers.
        if (!iceRefusals.isEmpty())
            throw zuno::ZunoApiError(int(iceRefusals.takeFirst()), QStringLiteral("refused"));
        QList<rtc::IceServer> servers = iceServers; // a copy: co_return moves out of a member
        co_return servers;
    }
    QCoro::Task<> callMediaState(v1::CallMediaStateRequest request) override {
        sent.push_back({QStringLiteral("media"), request.call_id(), {}});
        mediaStates.push_back(request);
        co_return;
    }
    std::vector<v1::CallMediaStateRequest> mediaStates;
    QCoro::Task<> diagEvent(QString event, QString reason, QString detail) override {
        sent.push_back({event, 0, reason + QLatin1Char('|') + detail});
        co_return;
    }
    int count(const QString& kind) const {
        int n = 0;
        for (const auto& s : sent)
            n += s.kind == kind;
        return n;
    }
    // Searches from the end and gives null when nothing matches. The pointer goes into the sent
    // vector, so the next recorded request may invalidate it.
    const Sent* last(const QString& kind) const {
        for (auto it = sent.rbegin(); it != sent.rend(); ++it)
            if (it->kind == kind)
                return &*it;
        return nullptr;
    }
    std::optional<v1::CallStateSnapshot> snapshot;
};

} // namespace calltest
