// The statistics sampler of an active call: audio QoS per pair, the link
// verdict and the summary sent when a pair or the call ends.
#include "calls/call_local_media.h"
#include "calls/call_pairs_part.h"
#include "calls/call_reads.h"
#include "calls/call_watches.h"
#include "core/logging.h"

#include <QPointer>

namespace zuno {

namespace {
constexpr qint64 samplePeriodMs = 1000;
} // namespace

void CallService::Private::Watches::observePairStats(qint64 accountId, const rtc::PeerStats& stats, qint64 atMs) {
    CallPeer* peer = engine.pairs->_peerFor(accountId);
    if (!peer || peer->remoteId != accountId || engine._phase != CallPhase::active)
        return;
    peer->qos.observe(stats.reports, atMs, engine._host->online());
    const std::optional<qint64> resets = peer->qos.resets;
    if (!peer->quality.observe(stats.reports, atMs, peer->qos.lost, resets, peer->qos.received))
        return;
    qCInfo(lcCalls).noquote() << "качество связи с" << peer->remoteId << "изменилось";
    ++engine._policyRevision;
    engine._publishMediaState();
    engine._updatePolicy(peer); // in the pair's queue; the sampler does not wait
}

void CallService::Private::Watches::_startQualityWatch() {
    if (_qualityWatch || !engine._backend)
        return;
    const int epoch = engine._epoch;
    _qualityWatch = core::Clock::I().periodic(samplePeriodMs, [this, epoch] {
        if (!engine._live(epoch) || engine._phase != CallPhase::active)
            return;
        for (const auto& p : engine._peers) {
            if (!p->pc)
                continue;
            CallPeer* peer = p.get();
            peer->pc->getStats([self = QPointer<CallService>(&engine.q), epoch, peer](rtc::PeerStats stats) {
                if (self && self->d->_owns(epoch, peer))
                    self->d->watches->observePairStats(peer->remoteId, stats, self->d->reads->talkTimeMs());
            });
        }
    });
}

void CallService::Private::Watches::_recordPeerQos(const CallPeer& peer, const QString& endTag) {
    if (!engine._callId || !engine._host->online() || !peer.qos.lastAt())
        return;
    const QString reason = QStringLiteral("%1/%2/%3").arg(*engine._callId).arg(peer.remoteId).arg(endTag);
    // Not awaited: the finish of a call must not wait for a report.
    [](CallHost* host, QString reason, QString detail) -> QCoro::Task<> {
        try {
            auto reporting = host->diagEvent(QStringLiteral("call.qos.audio"), reason, detail);
            co_await std::move(reporting);
        } catch (const std::exception&) {
        }
    }(engine._host.get(), reason, peer.qos.diagnosticDetail());
}

bool CallService::Private::Watches::qualityLimited() const {
    if (engine._sendQuality == CallQuality::auto_)
        for (const auto& p : engine._peers)
            if (p->quality.outgoingLoss.limited() || p->quality.bandwidth.limited())
                return true;
    if (engine._receiveQuality == CallQuality::auto_)
        for (const auto& p : engine._peers)
            if (p->quality.incomingLoss.limited())
                return true;
    return false;
}

QCoro::Task<> CallService::Private::Watches::setQuality(std::optional<CallQuality> receive,
                                                        std::optional<CallQuality> send) {
    std::function<QCoro::Task<>()> op = [this, receive, send]() -> QCoro::Task<> {
        const CallQuality newSend = send.value_or(engine._sendQuality);
        const CallQuality newReceive = receive.value_or(engine._receiveQuality);
        if (newSend == engine._sendQuality && newReceive == engine._receiveQuality)
            co_return;
        engine._sendQuality = newSend;
        engine._receiveQuality = newReceive;
        ++engine._policyRevision;
        engine._publishMediaState();
        std::vector<QCoro::Task<>> updates;
        for (const auto& p : engine._peers)
            updates.push_back(engine._updatePolicy(p.get()));
        for (auto& u : updates)
            co_await std::move(u);
    };
    co_await engine.media->_mediaOp(op);
}

} // namespace zuno
