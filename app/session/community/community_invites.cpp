// Invitation links, joining by one, and the two-step ownership transfer.
#include "session/community/community_actions.h"

#include "core/clock.h"
#include "core/errors.h"
#include "domain/invites.h"
#include "domain/wire_time.h"
#include "l10n/texts_session.h"
#include "protocol/api_error.h"
#include "protocol/connection.h"
#include "session/model_state.h"
#include "session/messages/reply_guard.h"
#include "session/session_context.h"

namespace zuno {

// Creates, revokes and accepts invitation links, and hands over ownership in two steps, an offer
// and an answer. Creating returns a full link built from the server's token, while revoking and
// joining take the bare token. An offer changes nothing in the local model; the answer removes the
// pending offer there and, if accepted, the member list too.
QCoro::Task<QString> CommunityActions::createInvite(qint64 chatId, InviteOptions options) {
    auto& connection = _connection.require(L::theServiceIsTemporarilyUnavailablePlease());
    auto request = connection.createInvite(chatId, options.durationSeconds, options.maxUses);
    const v1::InviteInfo invite = co_await std::move(request);
    co_return invites::joinLink(QString::fromStdString(invite.token()));
}

QCoro::Task<> CommunityActions::revokeInvite(qint64 chatId, QString token) {
    auto request = _connection.require().revokeInvite(chatId, token);
    co_await std::move(request);
}

QCoro::Task<qint64> CommunityActions::joinByInvite(QString token) {
    auto& connection = _connection.require(L::theServiceIsTemporarilyUnavailablePlease());
    const ReplyGuard guard = _guard();
    auto request = connection.joinByInvite(token);
    const v1::GroupInfo info = co_await std::move(request);
    if (guard.stillCurrent()) {
        // The reply carries the chat with its members, so the joined chat is usable and stored
        // without a further request.
        _adoptChat(info.chat(), info.members(), true);
        _notifier.notify();
    }
    co_return info.chat().id();
}

QCoro::Task<> CommunityActions::offerOwnership(qint64 chatId, qint64 accountId, bool stayAdmin) {
    auto request = _connection.require().offerOwnership(chatId, accountId, stayAdmin);
    co_await std::move(request);
}

QCoro::Task<> CommunityActions::respondOwnershipOffer(qint64 chatId, bool accept) {
    auto& connection = _connection.require();
    const ReplyGuard guard = _guard();
    // An offer the server does not find falls through to the same cleanup as a successful answer.
    // Any other failure leaves the stored offer in place, so it can be answered again.
    try {
        auto request = connection.respondOwnershipOffer(chatId, accept);
        co_await std::move(request);
    } catch (const ZunoApiError& e) {
        // Lapsed, withdrawn or answered on another device: nothing is left to answer.
        if (e.code() != v1::ERROR_CODE_NOT_FOUND)
            throw;
    }
    if (!guard.stillCurrent())
        co_return;
    auto& model = _state.model();
    model.ownershipOffers.erase(chatId);
    if (accept)
        model.members.erase(chatId); // the owner and my rights changed
    _notifier.notify();
}

std::optional<v1::OwnerTransferOffer> CommunityActions::ownershipOfferFor(qint64 chatId) const {
    const auto& offers = _state.model().ownershipOffers;
    const auto it = offers.find(chatId);
    if (it == offers.end())
        return std::nullopt;
    // A lapsed offer can no longer be taken: accepting it would only look like success.
    if (it->second.has_expires_at() && fromTimestamp(it->second.expires_at()) <= core::Clock::I().now())
        return std::nullopt;
    // Reached by offers without an expiry time and by those whose time is still ahead. An offer
    // ending at 12:00:00 is returned at 11:59:59 but not at 12:00:00. Lapsed ones are only hidden
    // here, not erased.
    return it->second;
}

} // namespace zuno
