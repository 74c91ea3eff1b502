#pragma once

#include "calls/call_service_private.h"

namespace zuno {

// A group call's membership and its mesh: who is in the call and under which
// names, which members this end offers to, and offers that came before their
// sender was known. The pairs themselves and the member states are the call's.
struct CallService::Private::Mesh final : CallMesh {
    explicit Mesh(Private& engine);
    ~Mesh();

    const QMap<qint64, CallParticipantInfo>& participantInfo() const override { return _participantInfo; }
    // Names of an account about to be invited, before the server knows them.
    void seedParticipantInfo(const v1::Account& account) override;
    // The rows of the server's reply, in its order.
    QCoro::Task<QList<v1::CallInviteStatus>> inviteParticipants(QList<qint64> accounts) override;
    QCoro::Task<> _joinGroup(int epoch);
    void _completeGroupJoin(const v1::CallJoined& joined);
    void _reconcileMembers(const Participants& participants, std::optional<qint64> offerTo, std::optional<qint64> self,
                           bool waitForOffers);
    void _scheduleOffer(qint64 accountId);
    QCoro::Task<> _offerTo(qint64 accountId);
    void _dropPeer(qint64 accountId, const QString& qosEnd);
    void _forgetMember(qint64 accountId);
    bool _mergeParticipantInfo(const Participants& participants);
    bool _mergeInviteResults(const google::protobuf::RepeatedPtrField<v1::CallInviteStatus>& results);
    void _onJoined(const v1::CallJoined& joined);
    void _onLeft(const v1::CallLeft& left);
    void _onUpgraded(const v1::CallUpgraded& upgraded);
    void _onInvitedPush(const v1::CallInvited& invited);
    void _bufferOffer(const v1::CallRenegotiate& offer);
    CallPeer* _exactPeer(qint64 accountId) const;
    // Of a pair's two ends only one ever offers: webrtcbin can resolve no glare.
    bool _offersOn(const CallPeer& peer) const;
    // Forgets the group of a call that ended.
    void _clear();

private:
    Private& engine;
    QMap<qint64, CallParticipantInfo> _participantInfo;
    std::map<qint64, qint64> _meshGenerations;
    std::set<qint64> _offersScheduled;
    std::vector<v1::CallRenegotiate> _bufferedOffers; // one per sender, in arrival order
    core::TimerHandle _freshAdmissionOffers;
};

} // namespace zuno
