/*
 * Stands in for the server between two CallService engines, with one RelayHost per engine. A call
 * request is packed into a v1::Envelope and handed to the other engine's handlePush through the
 * application's event loop, so nothing arrives unless that loop runs, for example inside
 * spinUntil. Both hosts are meant to point at the same call counter and sequence map, set before
 * the first callStart or callRenegotiate.
 */
#pragma once

// Two call engines in one process: each side's "server" turns every request
// into the other side's push, as the development server relays them.

#include "calls/call_host.h"
#include "calls/call_service.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <map>

namespace calltest {

using namespace zuno;

// The predicate is tested before the time, so a condition that already holds returns true without
// running an event. The 5 ms limits one pass, so a steady stream of events can't keep the
// predicate and the bound from being looked at.
template <typename Pred> bool spinUntil(Pred pred, int boundMs = 10000) {
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() > boundMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

// One side's server: every request becomes the other side's push, as the
// development server relays them.
struct RelayHost : CallHost {
    qint64 me = 0, peer = 0;
    // Not owned. While it is null, pushes are dropped when their turn comes; the two pointers
    // below are dereferenced unchecked.
    CallService* other = nullptr;
    qint64* nextCallId = nullptr;
    std::map<qint64, qint64>* seq = nullptr;

    // Queued rather than called, so the other engine never runs nested inside this one's request.
    // Pushes keep the order they were sent in, an offer before its candidates. The lambda holds a
    // copy of the push but a bare this, so the host must outlive what it has queued.
    void deliver(v1::Envelope push) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [this, push] {
                if (other)
                    other->handlePush(push);
            },
            Qt::QueuedConnection);
    }
    v1::Call call(qint64 id) const {
        v1::Call c;
        c.set_id(id);
        c.set_chat_id(1);
        c.set_caller_id(me);
        c.set_callee_id(peer);
        return c;
    }

    std::optional<qint64> myId() const override { return me; }
    bool online() const override { return true; }
    quintptr connectionKey() const override { return 1; }
    std::optional<qint64> peerIdOf(qint64) const override { return peer; }
    QString peerNameOf(qint64) const override { return QStringLiteral("peer"); }
    QString chatTitleOf(qint64) const override { return {}; }
    bool isGroupChat(qint64) const override { return false; }
    QCoro::Task<QString> installationId() override { co_return QStringLiteral("bench"); }
    QCoro::Task<v1::Call> callStart(qint64, QString sdpOffer, QString) override {
        // Taking the number from the shared counter keeps ids apart when both sides start calls:
        // from 0, the first call is 1 and the next 2, whoever makes it.
        const v1::Call c = call(++*nextCallId);
        v1::Envelope push;
        *push.mutable_call_ringing()->mutable_call() = c;
        push.mutable_call_ringing()->set_sdp_offer(sdpOffer.toStdString());
        deliver(push);
        co_return c;
    }
    QCoro::Task<> callAccept(qint64 callId, QString sdpAnswer, QString) override {
        v1::Envelope push;
        push.mutable_call_accepted()->mutable_call()->set_id(callId);
        push.mutable_call_accepted()->set_sdp_answer(sdpAnswer.toStdString());
        deliver(push);
        co_return;
    }
    QCoro::Task<> callEnd(qint64 callId, v1::CallEndReason reason) override {
        v1::Envelope push;
        push.mutable_call_ended()->mutable_call()->set_id(callId);
        push.mutable_call_ended()->set_reason(reason);
        deliver(push);
        co_return;
    }
    QCoro::Task<> callIce(qint64 callId, QString candidate, qint64) override {
        v1::Envelope push;
        push.mutable_call_ice_event()->set_call_id(callId);
        push.mutable_call_ice_event()->set_from_id(me);
        push.mutable_call_ice_event()->set_candidate(candidate.toStdString());
        deliver(push);
        co_return;
    }
    QCoro::Task<> callRenegotiate(qint64 callId, QString sdp, bool isAnswer, qint64) override {
        v1::Envelope push;
        auto& e = *push.mutable_call_renegotiate_event();
        e.set_call_id(callId);
        e.set_from_id(me);
        e.set_sdp(sdp.toStdString());
        e.set_is_answer(isAnswer);
        // Numbered per sender: a missing entry starts at 0, so each side's first renegotiation
        // carries 1.
        e.set_seq(++(*seq)[me]);
        deliver(push);
        co_return;
    }
    QCoro::Task<v1::CallStateSnapshot> callState(qint64) override {
        throw std::runtime_error("no snapshot");
        // Never reached, but it makes this a coroutine, so the exception comes out where the task
        // is awaited and not at the call itself.
        co_return {};
    }
    QCoro::Task<QList<rtc::IceServer>> callIceServers() override { co_return {}; }
    QCoro::Task<> callMediaState(v1::CallMediaStateRequest r) override {
        v1::Envelope push;
        auto& e = *push.mutable_call_media_state_event();
        e.set_call_id(r.call_id());
        e.set_from_id(me);
        e.set_mic_on(r.mic_on());
        e.set_video_on(r.video_on());
        e.set_screen_on(r.screen_on());
        *e.mutable_video_policy() = r.video_policy();
        deliver(push);
        co_return;
    }
};

} // namespace calltest
