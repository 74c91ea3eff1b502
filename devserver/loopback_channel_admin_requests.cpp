// Channel administration beyond the community requests: an administrator adds
// a subscriber by user name.
#include "devserver/loopback_community_access.h"
#include "devserver/loopback_modules.h"

#include "core/clock.h"
#include "domain/member_rights.h"

namespace testsupport {

using zuno::v1::Envelope;
using namespace community;
namespace v1 = zuno::v1;

namespace {

// All refusals come before the first change, so a refused request leaves the request queue, the
// members and the log as they were.
v1::MemberInfo addChannelSubscriber(LoopbackState& s, const LoopbackState::Client& client,
                                    const v1::AddChannelSubscriberRequest& request) {
    auto& chat = memberCommunity(s, request.chat_id(), client.accountId);
    if (chat.chat.type() != v1::CHAT_TYPE_CHANNEL)
        throw ServiceError{v1::ERROR_CODE_BAD_REQUEST, QStringLiteral("это не канал")};
    require(isAdmin(rightsOf(chat, client.accountId)));
    const auto* record = s.accounts.findByUsername(QString::fromStdString(request.username()));
    // A banned account gets the same answer as a user name nobody has.
    if (!record || record->account.banned())
        throw ServiceError{v1::ERROR_CODE_NOT_FOUND, QStringLiteral("пользователь не найден")};
    const qint64 accountId = record->account.id();
    if (s.community.isBanned(chat.chat.id(), accountId))
        throw ServiceError{v1::ERROR_CODE_FORBIDDEN, QStringLiteral("пользователь заблокирован в этом чате")};
    if (chat.isMember(accountId))
        throw ServiceError{v1::ERROR_CODE_CONFLICT, QStringLiteral("уже подписан")};
    // The direct add answers a waiting join request, which would otherwise stay in the
    // administrators' queue for someone already subscribed.
    s.community.takeJoinRequest(chat.chat.id(), accountId);
    s.join(chat, accountId, 0);
    // The log shows the user name as the request spelled it, which may differ from the spelling
    // stored in the account.
    s.adminLog.record(s.accounts, chat.chat.id(), client.accountId, QStringLiteral("Добавлен подписчик"),
                      QStringLiteral("@") + QString::fromStdString(request.username()), core::Clock::I().now());
    return memberInfo(s, chat, accountId);
}

} // namespace

// The handler keeps a reference to state, so state must outlive the table.
void addChannelAdminRequests(RequestTable& table, LoopbackState& state) {
    table.add(Envelope::kAddChannelSubscriber, [&state](LoopbackState::Client& c, const Envelope& q, Envelope& a) {
        *a.mutable_member_info() = addChannelSubscriber(state, c, q.add_channel_subscriber());
    });
}

} // namespace testsupport
