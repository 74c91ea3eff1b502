#pragma once

// Who may do what in a group or channel of the loopback service, for the request
// modules of communities (loopback_community_requests.cpp, loopback_invite_requests.cpp).

#include "devserver/loopback_request_table.h"
#include "devserver/loopback_state.h"

#include "zuno/v1/chat.pb.h"

namespace testsupport::community {

// The group or channel of a request by one of its members; ServiceError otherwise.
LoopbackChats::ChatRecord& memberCommunity(LoopbackState& s, qint64 chatId, qint64 accountId);
quint64 rightsOf(const LoopbackChats::ChatRecord& chat, qint64 accountId);
bool isOwner(quint64 rights);
bool isAdmin(quint64 rights); // owner or administrator
// An administrator may do all a single right allows.
bool may(quint64 rights, quint64 right);
// ERROR_CODE_FORBIDDEN unless `allowed`.
void require(bool allowed);
// Invitation links and join requests: administrators, and in a group members with the invite right.
bool mayAdmit(const LoopbackChats::ChatRecord& chat, quint64 rights);
// A change of `target` by `actor`: never the owner, and an administrator only by the owner.
void requireOutranks(const LoopbackChats::ChatRecord& chat, qint64 actor, qint64 target);

// The chat with its members and their accounts.
zuno::v1::GroupInfo groupInfo(const LoopbackState& s, const LoopbackChats::ChatRecord& chat);
zuno::v1::MemberInfo memberInfo(const LoopbackState& s, const LoopbackChats::ChatRecord& chat, qint64 accountId);

// An administrator's change of the chat, for its action log; the target, when
// an account, is written as "@" and its user name.
void logAction(LoopbackState& s, const LoopbackChats::ChatRecord& chat, qint64 actor, const QString& action,
               qint64 targetAccount = 0);

// A handler whose answer is `ok` once `act` (client, request) has succeeded.
template <typename Act>
RequestTable::Handler answeredOk(Act act) {
    return [act](RequestTable::Client& client, const zuno::v1::Envelope& request, zuno::v1::Envelope& reply) {
        act(client, request);
        reply.mutable_ok();
    };
}

} // namespace testsupport::community
