// Group calls: the member list, who has a pair with whom, and who offers first.
// The member with the lower account id offers on a pair; a member whose mesh
// generation rose (it rebuilt its side) is offered by whoever sees the rise.
#include "calls/call_group_mesh.h"
#include "calls/call_local_media.h"
#include "calls/call_pairs_part.h"
#include "calls/call_signaling_part.h"
#include "calls/call_watches.h"
#include "core/errors.h"
#include "core/logging.h"
#include "l10n/texts_calls.h"
#include "protocol/api_error.h"
#include "store/diag_events.h"

namespace zuno {

namespace {

// Protobuf string fields read as empty when unset, so empty is mapped to "no avatar" here.
// CallParticipantInfo compares its optional with ==, so an unset id must give the same value each
// time or the merges below would report a change.
std::optional<QString> nonEmpty(const std::string& text) {
    return text.empty() ? std::nullopt : std::optional<QString>(QString::fromStdString(text));
}

} // namespace

CallService::Private::Mesh::Mesh(Private& engine) : engine(engine) {}

CallService::Private::Mesh::~Mesh() = default;

// Dropping _offersScheduled is why a scheduled offer from an earlier epoch must not erase its mark
// later: by then the same account id may be marked for a new call. _scheduleOffer checks the epoch
// for that reason.
void CallService::Private::Mesh::_clear() {
    _participantInfo.clear();
    _meshGenerations.clear();
    _offersScheduled.clear();
    _bufferedOffers.clear();
    _freshAdmissionOffers.reset();
}

// Matches the account id strictly, unlike Pairs::_peerFor, which may return the sole pair of a
// one-to-one call for another id. The pointer is borrowed from engine._peers and can dangle once
// the pair is dropped, so check _owns after any suspension.
CallPeer* CallService::Private::Mesh::_exactPeer(qint64 accountId) const {
    for (const auto& p : engine._peers)
        if (p->remoteId == accountId)
            return p.get();
    return nullptr;
}

// In a one-to-one call the caller offers. In a group the ids decide, so both sides reach opposite
// answers without talking: with accounts 5 and 9, client 5 gets true and client 9 gets false.
// While the own id is unknown the answer is false.
bool CallService::Private::Mesh::_offersOn(const CallPeer& peer) const {
    if (!engine._isGroup)
        return engine._isCaller;
    const std::optional<qint64> me = engine._host->myId();
    return me && *me < peer.remoteId;
}

// The epoch names the call this join belongs to. It is checked again after each co_await, because
// the call may end or be replaced while the coroutine is suspended, and a late reply must not
// change the next call.
QCoro::Task<> CallService::Private::Mesh::_joinGroup(int epoch) {
    engine.media->_captureMedia();
    if (!engine._live(epoch) || !engine._callId)
        co_return;
    // Copied before the first suspension, since engine._callId can change or be emptied while the
    // installation id is fetched.
    const qint64 callId = *engine._callId;
    const QString installation = co_await engine._host->installationId();
    if (!engine._live(epoch))
        co_return;
    v1::CallJoined joined;
    // The conflict is carried out of the handler in a flag because C++ does not allow co_await
    // inside a catch block, and _finish has to be awaited.
    bool conflict = false;
    try {
        joined = co_await engine._host->callJoin(callId, installation);
    } catch (const ZunoApiError& e) {
        if (e.code() != v1::ERROR_CODE_CONFLICT)
            throw;
        conflict = true; // the call is over, or answered elsewhere
    }
    if (conflict) {
        if (engine._live(epoch))
            co_await engine._finish();
        co_return;
    }
    if (engine._live(epoch))
        _completeGroupJoin(joined);
}

void CallService::Private::Mesh::_completeGroupJoin(const v1::CallJoined& joined) {
    // Must come before _reconcileMembers, which stops ahead of its pair work unless the phase is
    // active: no stale pair would be dropped and no offer scheduled.
    engine._markActive();
    // The reply's own account id stands in for myId(). A fresh admission passes waitForOffers, so
    // this client schedules nothing yet: members already in the call offer when they see the join.
    // On a repeated join the usual lower-id rule applies at once.
    _reconcileMembers(joined.participants(), std::nullopt, joined.account_id(), joined.fresh_admission());
    // Offers that came before the member list was known are replayed after it, so each sender can
    // be checked for the joined state. The list is taken out first, so an offer buffered during
    // the replay cannot disturb the loop.
    auto buffered = std::move(_bufferedOffers);
    _bufferedOffers.clear();
    for (const v1::CallRenegotiate& offer : buffered)
        if (engine._memberStates.value(offer.from_id(), -1) == callmember::joined)
            engine.signaling->_onRemoteRenegotiate(offer);
    if (!joined.fresh_admission())
        return;
    // Members who joined before may not know yet that this client came: offer
    // to whoever still has no pair after a while.
    const int epoch = engine._epoch;
    // This ignores the lower-id rule on purpose, as _scheduleOffer skips members that already have
    // a pair. For example, client 9 joins members 3 and 5; if 3 has offered within the two seconds
    // and 5 has not, just 5 gets an offer from here.
    _freshAdmissionOffers = core::Clock::I().singleShot(2000, [this, epoch] {
        if (!engine._live(epoch) || engine._phase != CallPhase::active)
            return;
        const std::optional<qint64> me = engine._host->myId();
        for (auto it = engine._memberStates.cbegin(); it != engine._memberStates.cend(); ++it)
            if (it.value() == callmember::joined && it.key() != me)
                _scheduleOffer(it.key());
    });
}

// Throws away what an earlier presence of the member left behind. It has to happen before a new
// pair is made, because Pairs::_newPeer feeds pending media state and candidates into the pair it
// creates, and old candidates belong to a connection that is gone. The mesh generation is kept, so
// that a later rise can still be recognised.
void CallService::Private::Mesh::_forgetMember(qint64 accountId) {
    engine._pendingRemoteIce.erase(accountId);
    engine._pendingMedia.erase(accountId);
    std::erase_if(_bufferedOffers, [accountId](const v1::CallRenegotiate& o) { return o.from_id() == accountId; });
    engine._remoteSpeaking.remove(accountId);
}

// Brings the call in line with a member list in a fixed order: find rebuilt members, replace the
// states, drop pairs of members no longer joined, then schedule offers. offerTo names a member
// just freshly admitted, self overrides myId(), and waitForOffers leaves the offering to the
// others.
void CallService::Private::Mesh::_reconcileMembers(const Participants& participants, std::optional<qint64> offerTo,
                                                   std::optional<qint64> self, bool waitForOffers) {
    // An empty list carries no information here. Treating it as "nobody is in the call" would drop
    // all pairs.
    if (participants.empty())
        return;
    const std::optional<qint64> me = self ? self : engine._host->myId();
    std::set<qint64> rebuilt;
    std::vector<qint64> joinedSet;
    for (const v1::CallParticipant& p : participants) {
        if (p.state() != callmember::joined || p.account_id() == me)
            continue;
        const qint64 id = p.account_id();
        const qint64 g = p.mesh_generation();
        const auto known = _meshGenerations.find(id);
        const bool hasK = known != _meshGenerations.end();
        const qint64 k = hasK ? known->second : 0;
        // A member counts as rebuilt if its known generation rose, say from 2 to 3, or if it was
        // freshly admitted and there is no generation to compare. A first sighting outside an
        // admission is just recorded. A fresh admission repeated with known 3 and received 3
        // matches neither side, so the pair already made for it survives.
        if ((g > 0 && hasK && k < g) || (offerTo == id && (!hasK || g == 0))) {
            rebuilt.insert(id);
            _forgetMember(id);
            // The old pair must go now: _scheduleOffer at the end returns early for a member that
            // still has one.
            _dropPeer(id, QStringLiteral("peer_removed"));
        }
        if (k < g)
            _meshGenerations[id] = g; // a generation never falls
        joinedSet.push_back(id);
    }
    const auto inJoined = [&joinedSet](qint64 id) { return std::ranges::find(joinedSet, id) != joinedSet.end(); };
    bool newcomer = false;
    // Compared with the previous states, so this must run before they are cleared below. The
    // default -1 equals no state, which makes a member never seen before count as a newcomer too.
    for (qint64 id : joinedSet)
        newcomer = newcomer || engine._memberStates.value(id, -1) != callmember::joined;

    // The list replaces the states rather than adding to them; a member missing from it loses its
    // entry.
    engine._memberStates.clear();
    for (const v1::CallParticipant& p : participants)
        engine._memberStates.insert(p.account_id(), p.state());
    _mergeParticipantInfo(participants);
    std::erase_if(engine._pendingMedia, [&](const auto& e) { return !inJoined(e.first); });
    // Candidates are kept more widely than media state: an invited member (1) keeps them although
    // it has not joined, while a member that left (3), declined (4) or is not listed loses them.
    std::erase_if(engine._pendingRemoteIce, [&](const auto& e) {
        return !engine._memberStates.contains(e.first) || callmember::gone(engine._memberStates.value(e.first));
    });

    // Checked before any pair work, so a client that the list shows as gone does not go on to
    // offer to the others.
    if (me && engine._memberStates.contains(*me) && callmember::gone(engine._memberStates.value(*me))) {
        engine._finish(); // removed from the call
        return;
    }
    // The first other member to join answers an outgoing group call. This has to precede the phase
    // check below, otherwise the list that starts the call would schedule no offers.
    if (engine._phase == CallPhase::outgoing && !joinedSet.empty()) {
        engine._stopRing();
        engine._markActive();
    }
    if (engine._phase != CallPhase::active)
        return;
    // The ids are collected first because _dropPeer erases from engine._peers, which would
    // invalidate the iterator of a loop over it.
    std::vector<qint64> stale;
    for (const auto& p : engine._peers)
        if (!inJoined(p->remoteId))
            stale.push_back(p->remoteId);
    for (qint64 id : stale) {
        engine._remoteSpeaking.remove(id);
        _dropPeer(id, QStringLiteral("peer_removed"));
    }
    // Client 7 with joined members 3 and 9 offers to 9, since 7 is lower, and waits for 3. If 3
    // was found rebuilt above, it is offered as well. Repeated lists do no harm, because members
    // with a pair or a scheduled offer are skipped.
    if (!waitForOffers)
        for (qint64 id : joinedSet)
            if (rebuilt.count(id) || (me && *me < id))
                _scheduleOffer(id);
    // Runs when somebody entered the joined state, not on each list, so repeated lists do not
    // publish the media state again.
    if (newcomer) {
        engine._publishMediaState();
        engine.watches->_startFrameWatch();
    }
}

// Queues one offer per member at a time. The mark in _offersScheduled covers the time between
// scheduling and the end of the attempt, when _exactPeer may not find a pair yet.
void CallService::Private::Mesh::_scheduleOffer(qint64 accountId) {
    if (_exactPeer(accountId) || _offersScheduled.count(accountId))
        return;
    // Set before the coroutine below starts: a QCoro task runs at once up to its first suspension,
    // and could erase the mark before it was put in.
    _offersScheduled.insert(accountId);
    const int epoch = engine._epoch;
    // The lambda captures nothing and takes its values as parameters, which are copied into the
    // coroutine frame. Captures would live in the temporary lambda object, which is gone after
    // this statement.
    [](Mesh* self, qint64 id, int ep) -> QCoro::Task<> {
        std::function<QCoro::Task<>()> step = [self, id, ep]() -> QCoro::Task<> {
            // Conditions are tested again when the turn comes. While this waited in the account's
            // queue, the member may have left or its own offer may have created the pair.
            if (self->engine._live(ep) && self->engine._memberStates.value(id, -1) == callmember::joined &&
                !self->_exactPeer(id))
                co_await self->_offerTo(id);
        };
        try {
            // Nobody awaits the outer task, so a failure has to end in the handler here.
            co_await self->engine.pairs->_pairOp(id, step);
        } catch (const std::exception& e) {
            qCWarning(lcCalls).noquote() << QStringLiteral("offer участнику ") + QString::number(id) +
                                                QStringLiteral(" не ушла: ") + QString::fromUtf8(e.what());
        }
        // After the call has ended the set may already hold marks of another one, and erasing this
        // id would allow a second offer alongside its own.
        if (self->engine._live(ep))
            self->_offersScheduled.erase(id);
    }(this, accountId, epoch);
}

// Expected to run inside the member's pair queue, as _scheduleOffer does it. A failure to create
// the pair is thrown to the caller; a failure to offer on it is handled here by dropping the pair.
QCoro::Task<> CallService::Private::Mesh::_offerTo(qint64 accountId) {
    const int epoch = engine._epoch;
    CallPeer* peer = co_await engine.pairs->_createPeer(accountId);
    if (!engine._owns(epoch, peer))
        co_return;
    // Must precede the renegotiation, so that the offer describes the local tracks.
    engine.media->_attachLocalMedia(*peer);
    QString failure;
    try {
        co_await engine.pairs->_renegotiatePeer(peer);
        co_return;
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!engine._owns(epoch, peer))
        co_return;
    qCWarning(lcCalls).noquote() << QStringLiteral("offer участнику ") + QString::number(accountId) +
                                        QStringLiteral(" не ушла: ") + failure;
    DiagEvents::record(QStringLiteral("call.renegotiate.send_failed"), QStringLiteral("exception"), failure);
    // A later participant list or the recovery offers again to a member without a pair.
    _dropPeer(accountId, QStringLiteral("offer_failed"));
}

// Takes the pair out of engine._peers before closing it, so _owns no longer holds for it and
// operations resuming later stop. The close is queued and not awaited, which lets _offerTo call
// this from inside the same account's queue without waiting for itself. qosEnd goes to the log.
void CallService::Private::Mesh::_dropPeer(qint64 accountId, const QString& qosEnd) {
    for (auto it = engine._peers.begin(); it != engine._peers.end(); ++it) {
        if ((*it)->remoteId != accountId)
            continue;
        // Ownership is moved out before erase, which would otherwise destroy the pair on the spot.
        // The loop returns afterwards because the iterator is no longer valid.
        auto peer = std::move(*it);
        engine._peers.erase(it);
        qCInfo(lcCalls).noquote() << "пара с" << accountId << "закрыта:" << qosEnd;
        engine.pairs->_closePeerInTurn(std::move(peer));
        engine.notifyListeners();
        return;
    }
}

bool CallService::Private::Mesh::_mergeParticipantInfo(const Participants& participants) {
    bool changed = false;
    for (const v1::CallParticipant& p : participants) {
        // Entries without any name are skipped, so a sparse list does not blank out names already
        // known.
        if (p.account_id() == 0 || (p.display_name().empty() && p.username().empty()))
            continue;
        CallParticipantInfo info{QString::fromStdString(p.display_name()), QString::fromStdString(p.username()),
                                 nonEmpty(p.avatar_file_id())};
        if (_participantInfo.value(p.account_id()) != info || !_participantInfo.contains(p.account_id())) {
            _participantInfo.insert(p.account_id(), std::move(info));
            changed = true;
        }
    }
    if (changed)
        engine.notifyListeners();
    return changed;
}

// Two passes with different conditions: names are stored just for rows that carry them, while the
// invited state is set for successful rows even without a name. Listeners hear of both together,
// and not at all if nothing changed.
bool CallService::Private::Mesh::_mergeInviteResults(
    const google::protobuf::RepeatedPtrField<v1::CallInviteStatus>& results) {
    bool changed = false;
    for (const v1::CallInviteStatus& r : results) {
        if (!r.ok() || r.account_id() == 0 || (r.display_name().empty() && r.username().empty()))
            continue;
        CallParticipantInfo info{QString::fromStdString(r.display_name()), QString::fromStdString(r.username()),
                                 nonEmpty(r.avatar_file_id())};
        if (!_participantInfo.contains(r.account_id()) || _participantInfo.value(r.account_id()) != info) {
            _participantInfo.insert(r.account_id(), std::move(info));
            changed = true;
        }
    }
    for (const v1::CallInviteStatus& r : results) {
        // A member who had left (3) and is invited again goes back to 1, so callmember::gone no
        // longer counts it and _onLeft keeps the call open for it.
        if (r.ok() && engine._memberStates.value(r.account_id(), -1) != callmember::invited) {
            engine._memberStates.insert(r.account_id(), callmember::invited);
            changed = true;
        }
    }
    if (changed)
        engine.notifyListeners();
    return changed;
}

// Overwrites what is known for the account, unlike the merges, which compare first. Listeners are
// notified even if nothing changed.
void CallService::Private::Mesh::seedParticipantInfo(const v1::Account& account) {
    if (account.id() == 0)
        return;
    _participantInfo.insert(account.id(),
                            CallParticipantInfo{QString::fromStdString(account.display_name()),
                                                QString::fromStdString(account.username()),
                                                nonEmpty(account.avatar_file_id())});
    engine.notifyListeners();
}

QCoro::Task<QList<v1::CallInviteStatus>> CallService::Private::Mesh::inviteParticipants(QList<qint64> accounts) {
    if (!engine._callId || !engine._host->online())
        throw StateError(QStringLiteral("нет активного звонка"));
    const qint64 callId = *engine._callId;
    const v1::CallInvited reply = co_await engine._host->callInvite(callId, accounts);
    QList<v1::CallInviteStatus> rows;
    for (const v1::CallInviteStatus& r : reply.results())
        rows.append(r);
    // The call may have changed while the request was out; then the rows still go to the caller,
    // but they are not merged into another call's members.
    if (engine._callId == callId)
        _mergeInviteResults(reply.results());
    co_return rows;
}

void CallService::Private::Mesh::_onInvitedPush(const v1::CallInvited& invited) {
    if (invited.call_id() == engine._callId)
        _mergeInviteResults(invited.results());
}

void CallService::Private::Mesh::_onJoined(const v1::CallJoined& joined) {
    if (joined.call_id() != engine._callId || !engine.inCall())
        return;
    // Set before the list is handled, because _offersOn and Pairs::_peerFor follow different rules
    // in a group. A join during a one-to-one call thus turns it into one.
    engine._isGroup = true;
    // A join that is not a fresh admission passes no offerTo, so a pair is rebuilt in that case
    // only on a risen generation.
    const std::optional<qint64> offerTo =
        joined.fresh_admission() ? std::optional<qint64>(joined.account_id()) : std::nullopt;
    _reconcileMembers(joined.participants(), offerTo, std::nullopt, false);
    engine.notifyListeners();
}

void CallService::Private::Mesh::_onLeft(const v1::CallLeft& left) {
    if (left.call_id() != engine._callId)
        return;
    const qint64 x = left.account_id();
    const std::optional<qint64> me = engine._host->myId();
    // With the own id unknown, the message is treated as being about somebody else.
    if (!me || x != *me) {
        engine._memberStates.insert(x, left.declined() ? callmember::declined : callmember::left);
        _forgetMember(x);
        _dropPeer(x, QStringLiteral("signal_left"));
        // Here "left" means remaining. Someone still invited counts: with states me 2, account 5
        // left (3) and account 8 invited (1), the call goes on. When 8 declines too (4), nobody
        // remains and the client hangs up.
        bool anyoneLeft = false;
        for (auto it = engine._memberStates.cbegin(); it != engine._memberStates.cend(); ++it)
            anyoneLeft = anyoneLeft || (it.key() != me && !callmember::gone(it.value()));
        if (!anyoneLeft && engine.inCall())
            engine.hangUp();
    } else {
        engine._endText = L::callEnded();
        engine._finish();
    }
    engine.notifyListeners();
}

void CallService::Private::Mesh::_onUpgraded(const v1::CallUpgraded& upgraded) {
    if (upgraded.call().id() != engine._callId ||
        (engine._phase != CallPhase::outgoing && engine._phase != CallPhase::active))
        return;
    engine._isGroup = true;
    _reconcileMembers(upgraded.participants(), std::nullopt, std::nullopt, false);
    // Runs after _reconcileMembers, which rebuilds the states from the list. If the list was empty
    // or omitted this account, it is entered as joined here.
    if (const std::optional<qint64> me = engine._host->myId(); me && !engine._memberStates.contains(*me))
        engine._memberStates.insert(*me, callmember::joined);
    // Checked again because the reconciliation may have ended the call, when the list shows this
    // account as gone.
    if (engine.inCall())
        engine._publishMediaState();
    engine.notifyListeners();
}

// Keeps one offer per sender, the one with the highest seq, for _completeGroupJoin to replay. With
// seq 4 kept, a late 3 or a repeated 4 is ignored and 5 takes its place.
void CallService::Private::Mesh::_bufferOffer(const v1::CallRenegotiate& offer) {
    for (auto& kept : _bufferedOffers) {
        if (kept.from_id() != offer.from_id())
            continue;
        if (offer.seq() > kept.seq())
            kept = offer;
        return;
    }
    _bufferedOffers.push_back(offer);
}

} // namespace zuno
