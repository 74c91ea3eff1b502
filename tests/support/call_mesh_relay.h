/*
 * Keeps one call's member table and turns each account's requests into pushes for the others. A
 * request enters at that account's `CallMeshRelayHost`, which fills in the sender and calls the
 * relay; the relay checks or updates member states and passes envelopes to `deliver`, which posts
 * them to the application's event loop. Services must be added before `start`, which takes the
 * members from them.
 */
#pragma once

// Several call engines in one process, each as one account, with a group call
// relayed between them in memory the way the development server relays it:
// members ring, join (raising their mesh generation), signal to joined members
// only and leave. For loopback tests and benchmarks of a real mesh.

#include "calls/call_host.h"
#include "calls/call_service.h"

#include <QCoreApplication>

#include <map>
#include <stdexcept>

namespace testsupport {

class CallMeshRelay {
public:
    static constexpr qint64 kChat = 1;

    // The pointer is not owned: call `forget` before the service is destroyed.
    void add(qint64 accountId, zuno::CallService* service) { _services[accountId] = service; }
    void forget(qint64 accountId) { _services.erase(accountId); }
    qint64 callId() const { return _callId; }

    // The call's members, as a start rings them.
    zuno::v1::Call start(qint64 caller) {
        // Ids count up from 900, so the first call is 901.
        ++_callId;
        _members.clear();
        _call = {};
        _call.set_id(_callId);
        _call.set_chat_id(kChat);
        _call.set_caller_id(caller);
        _call.set_is_group(true);
        for (const auto& [id, s] : _services) {
            // The caller begins as joined with generation 1; the others stay at 0 until they are
            // rung.
            _members[id] = id == caller ? Member{2, 1} : Member{};
            _call.add_participants(id);
        }
        // Ringing needs a loop of its own because each push copies `_call`, which must list every
        // participant by then.
        for (const auto& [id, s] : _services)
            if (id != caller)
                ring(id);
        return _call;
    }
    void ring(qint64 accountId) {
        // Ringing again does not take a joined member out of the call.
        if (_members[accountId].state != 2)
            _members[accountId].state = 1;
        zuno::v1::Envelope push;
        *push.mutable_call_ringing()->mutable_call() = _call;
        deliver(accountId, push);
    }
    // `fresh`: an admission to the running call of someone it did not ring.
    zuno::v1::CallJoined join(qint64 accountId, bool fresh = false) {
        // Indexing creates the entry when the account is not in the table, which lets in someone
        // the call did not ring.
        Member& m = _members[accountId];
        m.state = 2;
        // Each join raises the generation, so a member who left and returns goes from 1 to 2 and
        // can be told from the earlier presence.
        ++m.meshGeneration;
        zuno::v1::CallJoined joined;
        joined.set_call_id(_callId);
        joined.set_account_id(accountId);
        joined.set_fresh_admission(fresh);
        // Runs after the update above, so the joiner is listed with its new state. Members who
        // left or declined are listed too.
        for (const auto& [id, member] : _members) {
            auto* p = joined.add_participants();
            p->set_account_id(id);
            p->set_state(member.state);
            p->set_mesh_generation(member.meshGeneration);
            p->set_display_name(QStringLiteral("Member %1").arg(id).toStdString());
        }
        zuno::v1::Envelope push;
        *push.mutable_call_joined() = joined;
        // The others get the join as a push, the joiner as the return value.
        toJoined(accountId, push);
        return joined;
    }
    void leave(qint64 accountId) {
        Member& m = _members[accountId];
        // Read before the state is overwritten: a ringing member goes from 1 to 4 and has
        // declined, a joined one from 2 to 3 and has left.
        const bool declined = m.state != 2;
        m.state = declined ? 4 : 3;
        zuno::v1::Envelope push;
        push.mutable_call_left()->set_call_id(_callId);
        push.mutable_call_left()->set_account_id(accountId);
        push.mutable_call_left()->set_declined(declined);
        // States below 3 include members still ringing, who also need to hear of it, unlike in
        // `toJoined`.
        for (const auto& [id, member] : _members)
            if (id != accountId && member.state < 3)
                deliver(id, push);
    }
    void signal(qint64 from, qint64 to, zuno::v1::Envelope push) {
        // The exception ends the sender's request, so a signal to a member who is still ringing
        // fails visibly instead of vanishing.
        if (_members[from].state != 2 || _members[to].state != 2)
            throw std::runtime_error("адресат не участник звонка");
        // Numbers run per sender across all receivers: offers to two peers get 1 and 2.
        if (push.has_call_renegotiate_event())
            push.mutable_call_renegotiate_event()->set_seq(++_seq[from]);
        deliver(to, push);
    }
    void toJoined(qint64 from, const zuno::v1::Envelope& push) {
        for (const auto& [id, member] : _members)
            if (id != from && member.state == 2)
                deliver(id, push);
    }

private:
    struct Member {
        // 0 not rung yet, 1 ringing, 2 joined, 3 left, 4 declined.
        int state = 0;
        qint64 meshGeneration = 0;
    };
    // Queuing keeps `handlePush` out of the sender's call, so a service that answers at once
    // cannot change `_members` while a loop here walks it. The service is looked up on delivery,
    // which drops pushes for accounts forgotten meanwhile. The relay must outlive whatever is
    // queued, as the lambda holds `this`.
    void deliver(qint64 to, zuno::v1::Envelope push) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [this, to, push] {
                if (auto it = _services.find(to); it != _services.end() && it->second)
                    it->second->handlePush(push);
            },
            Qt::QueuedConnection);
    }

    std::map<qint64, zuno::CallService*> _services;
    std::map<qint64, Member> _members;
    // Not cleared by `start`, so numbers keep rising from one call to the next.
    std::map<qint64, qint64> _seq;
    zuno::v1::Call _call;
    qint64 _callId = 900;
};

// One account's server connection: every request goes through the relay.
class CallMeshRelayHost final : public zuno::CallHost {
public:
    // The relay is held by reference and must outlive the host.
    CallMeshRelayHost(CallMeshRelay& relay, qint64 me) : _relay(relay), _me(me) {}

    std::optional<qint64> myId() const override { return _me; }
    bool online() const override { return true; }
    quintptr connectionKey() const override { return 1; }
    std::optional<qint64> peerIdOf(qint64) const override { return std::nullopt; }
    QString peerNameOf(qint64) const override { return {}; }
    QString chatTitleOf(qint64) const override { return QStringLiteral("Mesh"); }
    bool isGroupChat(qint64) const override { return true; }
    QCoro::Task<QString> installationId() override { co_return QStringLiteral("mesh-%1").arg(_me); }
    QCoro::Task<zuno::v1::Call> callStart(qint64, QString, QString) override { co_return _relay.start(_me); }
    // The `co_return` after the throw is never reached, but it makes this a coroutine, so the
    // error arrives through the task.
    QCoro::Task<> callAccept(qint64, QString, QString) override {
        throw std::runtime_error("в групповой звонок входят через join");
        co_return;
    }
    QCoro::Task<> callEnd(qint64, zuno::v1::CallEndReason) override {
        _relay.leave(_me);
        co_return;
    }
    QCoro::Task<> callIce(qint64 callId, QString candidate, qint64 to) override {
        zuno::v1::Envelope push;
        push.mutable_call_ice_event()->set_call_id(callId);
        push.mutable_call_ice_event()->set_from_id(_me);
        push.mutable_call_ice_event()->set_candidate(candidate.toStdString());
        _relay.signal(_me, to, push);
        co_return;
    }
    // The sequence number is left to the relay, which sees all of the sender's offers and answers.
    QCoro::Task<> callRenegotiate(qint64 callId, QString sdp, bool isAnswer, qint64 to) override {
        zuno::v1::Envelope push;
        auto& e = *push.mutable_call_renegotiate_event();
        e.set_call_id(callId);
        e.set_from_id(_me);
        e.set_sdp(sdp.toStdString());
        e.set_is_answer(isAnswer);
        _relay.signal(_me, to, push);
        co_return;
    }
    QCoro::Task<zuno::v1::CallStateSnapshot> callState(qint64) override {
        throw std::runtime_error("no snapshot");
        co_return {};
    }
    QCoro::Task<QList<zuno::rtc::IceServer>> callIceServers() override { co_return {}; }
    // Goes to all other joined members, and unlike `signal` does not fail when the sender has not
    // joined.
    QCoro::Task<> callMediaState(zuno::v1::CallMediaStateRequest r) override {
        zuno::v1::Envelope push;
        auto& e = *push.mutable_call_media_state_event();
        e.set_call_id(r.call_id());
        e.set_from_id(_me);
        e.set_mic_on(r.mic_on());
        e.set_video_on(r.video_on());
        e.set_screen_on(r.screen_on());
        *e.mutable_video_policy() = r.video_policy();
        _relay.toJoined(_me, push);
        co_return;
    }
    QCoro::Task<zuno::v1::CallJoined> callJoin(qint64, QString) override { co_return _relay.join(_me); }
    bool conferenceAdmission() const override { return true; }
    // Differs from `callJoin` only in marking the admission as fresh.
    QCoro::Task<zuno::v1::CallJoined> admitConference(qint64, QString, std::optional<QString>) override {
        co_return _relay.join(_me, true);
    }

private:
    CallMeshRelay& _relay;
    qint64 _me;
};

} // namespace testsupport
