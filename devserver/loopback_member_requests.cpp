// Chat member lists.
#include "devserver/loopback_modules.h"

#include <memory>

namespace testsupport {

namespace v1 = zuno::v1;
using v1::Envelope;
using Client = LoopbackState::Client;

namespace {

// Answers a member list request from the chat's records, joining each membership with its account.
// The lookup takes the caller's id, so the list is served from the caller's side of the chat.
class MemberRequests {
public:
    explicit MemberRequests(LoopbackState& state) : _s(state) {}

    v1::MemberList members(const Client& client, const v1::GetChatMembersRequest& request) {
        const auto& chat = _s.chats.memberChat(request.chat_id(), client.accountId);
        v1::MemberList list;
        for (const auto& [accountId, member] : chat.members) {
            // Hidden members are left out for others but still see themselves.
            if (member.hidden_from_list() && accountId != client.accountId)
                continue;
            auto* info = list.add_members();
            *info->mutable_member() = member;
            // Without an account record the entry still goes out, carrying the membership alone.
            if (const auto* record = _s.accounts.find(accountId))
                *info->mutable_account() = record->account;
        }
        return list;
    }

private:
    LoopbackState& _s;
};

} // namespace

void addMemberRequests(RequestTable& table, LoopbackState& state) {
    // The handler's copy of the pointer keeps the object alive after this function returns.
    auto requests = std::make_shared<MemberRequests>(state);
    table.add(Envelope::kGetChatMembers, [requests](Client& client, const Envelope& request, Envelope& reply) {
        *reply.mutable_member_list() = requests->members(client, request.get_chat_members());
    });
}

} // namespace testsupport
