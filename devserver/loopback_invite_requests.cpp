// Invitation links of groups and channels, joining by one, and the two-step ownership transfer.
#include "devserver/loopback_community_access.h"
#include "devserver/loopback_modules.h"

#include "core/clock.h"
#include "core/server_errors.h"
#include "domain/member_rights.h"
#include "domain/wire_time.h"

#include <memory>

namespace testsupport {

namespace v1 = zuno::v1;
namespace rights = zuno::rights;
namespace texts = zuno::server_errors;
using namespace community;
using v1::Envelope;
using Client = LoopbackState::Client;
using ChatRecord = LoopbackChats::ChatRecord;

namespace {

constexpr int kPreviewMessages = 10;
constexpr qint64 kOfferLifetimeSecs = 24 * 3600;

QString text(const std::string& utf8) { return QString::fromStdString(utf8); }
QDateTime now() { return core::Clock::I().now(); }

// Being noreturn, it lets callers use a pointer right after the check that refuses on null.
[[noreturn]] void refuse(v1::ErrorCode code, const char16_t* message) {
    throw ServiceError{code, QString::fromUtf16(message)};
}

// Holds the handlers for links and ownership offers. It keeps no data of its own: links live in
// `_s.community` and pending offers in `_s.ownerOffers`, at most one per chat.
class InviteRequests {
public:
    explicit InviteRequests(LoopbackState& state) : _s(state) {}

    // ---- invitation links ----

    v1::InviteInfo create(const Client& client, const v1::CreateInviteRequest& request) {
        const auto& chat = _adminChat(client, request.chat_id());
        // Zero uses are allowed and mean no limit, since `_usable` compares the count only when
        // the maximum is above zero.
        if (request.duration_seconds() < 0 || request.max_uses() < 0)
            throw ServiceError{v1::ERROR_CODE_BAD_REQUEST, QStringLiteral("некорректный срок или лимит ссылки")};
        logAction(_s, chat, client.accountId, QStringLiteral("Создана ссылка-приглашение"));
        return _s.community.createInvite(chat.chat.id(), request.duration_seconds(), request.max_uses(), now());
    }

    v1::InviteList list(const Client& client, const v1::ListInvitesRequest& request) {
        const auto& chat = _adminChat(client, request.chat_id());
        v1::InviteList list;
        for (auto& invite : _s.community.invitesOf(chat.chat.id()))
            *list.add_invites() = std::move(invite);
        return list;
    }

    void revoke(const Client& client, const v1::RevokeInviteRequest& request) {
        const auto& chat = _adminChat(client, request.chat_id());
        auto* invite = _s.community.invite(text(request.token()));
        // A link of another chat is answered like an unknown one, so rights in one chat give no
        // hold on the links of another.
        if (!invite || invite->chat_id() != chat.chat.id())
            refuse(v1::ERROR_CODE_NOT_FOUND, texts::inviteInvalidText);
        // The link is marked and not erased; `_usable` then refuses it for everyone, members
        // included.
        invite->set_revoked(true);
        logAction(_s, chat, client.accountId, QStringLiteral("Отозвана ссылка-приглашение"));
    }

    // Takes no client, so the link's limits apply to whoever asks, and looking uses nothing up.
    v1::InvitePreview preview(const v1::GetInvitePreviewRequest& request) {
        auto [invite, chat] = _usable(text(request.token()));
        v1::InvitePreview preview;
        preview.set_type(chat->chat.type());
        preview.set_title(chat->chat.title());
        preview.set_avatar_file_id(chat->chat.avatar_file_id());
        preview.set_member_count(chat->chat.member_count());
        preview.set_is_public(chat->chat.is_public());
        if (invite->has_expires_at())
            *preview.mutable_expires_at() = invite->expires_at();
        // Left unset for an unlimited link. Otherwise it is at least 1, because `_usable` has
        // refused a used-up link: 5 allowed and 3 used gives 2.
        if (invite->max_uses() > 0)
            preview.set_uses_left(invite->max_uses() - invite->uses());
        std::vector<const v1::Message*> recent;
        // Walks from the back and counts only messages that are not deleted, so deleted ones do
        // not shorten the preview while older ones remain.
        for (auto it = chat->messages.rbegin(); it != chat->messages.rend() && int(recent.size()) < kPreviewMessages; ++it)
            if (!it->deleted())
                recent.push_back(&*it);
        // Collected back to front, so a second reversal restores the chat's own order. The
        // pointers hold because nothing changes `messages` in between.
        for (auto it = recent.rbegin(); it != recent.rend(); ++it)
            *preview.add_recent() = **it;
        return preview;
    }

    v1::GroupInfo join(const Client& client, const v1::JoinByInviteRequest& request) {
        auto [invite, chat] = _usable(text(request.token()), client.accountId);
        // A member already in uses nothing up.
        if (!chat->isMember(client.accountId)) {
            // Checked before the use is counted, so a banned account's attempt costs the link
            // nothing.
            if (_s.community.isBanned(chat->chat.id(), client.accountId))
                throw ServiceError{v1::ERROR_CODE_FORBIDDEN, QStringLiteral("вы заблокированы в этом чате")};
            // The link was made by someone who admits members: it admits without a join request.
            _s.community.takeJoinRequest(chat->chat.id(), client.accountId);
            // Counted only for an account that was not yet in the chat; the next `_usable`
            // compares this number with the maximum.
            invite->set_uses(invite->uses() + 1);
            _s.join(*chat, client.accountId, 0);
        }
        return groupInfo(_s, *chat);
    }

    // ---- ownership ----

    void offer(const Client& client, const v1::OwnerTransferOfferRequest& request) {
        auto& chat = memberCommunity(_s, request.chat_id(), client.accountId);
        require(isOwner(rightsOf(chat, client.accountId)));
        const qint64 target = request.account_id();
        if (target == client.accountId || !chat.isMember(target))
            throw ServiceError{v1::ERROR_CODE_BAD_REQUEST, QStringLiteral("владельцем может стать только другой участник")};
        // Has to come before the new offer is stored, since it erases whatever is pending for the
        // chat. A repeated offer to the same person reaches them as a withdrawal followed by the
        // new offer.
        _withdrawOffer(chat.chat.id());
        v1::OwnerTransferOffer offer;
        offer.set_chat_id(chat.chat.id());
        offer.set_from_account(client.accountId);
        offer.set_to_account(target);
        offer.set_stay_admin(request.stay_admin());
        *offer.mutable_expires_at() = zuno::toTimestamp(now().addSecs(kOfferLifetimeSecs));
        _s.ownerOffers[chat.chat.id()] = offer;
        _s.logAndPush(target, _offerUpdate(chat.chat.id(), offer));
    }

    void respond(const Client& client, const v1::OwnerTransferRespondRequest& request) {
        const qint64 chatId = request.chat_id();
        const auto found = _s.ownerOffers.find(chatId);
        auto* chat = _s.chats.find(chatId);
        // No offer, an offer addressed to someone else and a vanished chat all get the same
        // answer, so a stranger learns nothing about pending offers.
        if (found == _s.ownerOffers.end() || found->second.to_account() != client.accountId || !chat)
            throw ServiceError{v1::ERROR_CODE_NOT_FOUND, QStringLiteral("предложение не найдено")};
        // Copied because the erase below destroys the stored offer, and its fields are still
        // needed afterwards.
        const v1::OwnerTransferOffer offer = found->second;
        _s.ownerOffers.erase(found);
        // Every device of the addressee forgets the answered offer.
        _s.logAndPush(client.accountId, _offerUpdate(chatId, std::nullopt));
        // Judged after the erase, so a lapsed offer is gone once answered, whatever the answer
        // was.
        const bool lapsed = zuno::fromTimestamp(offer.expires_at()) <= now();
        const qint64 from = offer.from_account();
        // Up to a day may lie between offer and answer, so membership and ownership are checked
        // again: the addressee may have left, or the sender may have stopped being owner.
        if (lapsed || !chat->isMember(client.accountId) || !isOwner(rightsOf(*chat, from)))
            throw ServiceError{v1::ERROR_CODE_NOT_FOUND, QStringLiteral("предложение не найдено")};
        // A refusal ends here: the offer is gone and nobody's rights have changed.
        if (!request.accept())
            return;
        auto& newOwner = chat->members.at(client.accountId);
        // The owner bit takes the place of the administrator bit; the other bits stay as they
        // were.
        newOwner.set_rights((newOwner.rights() & ~rights::administrator) | rights::owner);
        auto& oldOwner = chat->members.at(from);
        // Both bits are cleared first, then administrator alone is put back if the offer said so.
        // An owner who does not stay admin keeps just the remaining bits.
        const quint64 kept = oldOwner.rights() & ~(rights::owner | rights::administrator);
        oldOwner.set_rights(offer.stay_admin() ? kept | rights::administrator : kept);
        // Announced only after both members' rights are written, so the chat has one owner by the
        // time either change is told.
        _s.memberChanged(*chat, client.accountId);
        _s.memberChanged(*chat, from);
        logAction(_s, *chat, client.accountId, QStringLiteral("Принято владение"), from);
    }

private:
    // The common gate of creating, listing and revoking links: the account's rights in the chat
    // must allow it to admit members.
    ChatRecord& _adminChat(const Client& client, qint64 chatId) {
        auto& chat = memberCommunity(_s, chatId, client.accountId);
        require(mayAdmit(chat, rightsOf(chat, client.accountId)));
        return chat;
    }

    // A link that still admits, with its chat. Its limits do not hold `member` back, who is in already.
    std::pair<v1::InviteInfo*, ChatRecord*> _usable(const QString& token, qint64 member = 0) {
        auto* invite = _s.community.invite(token);
        auto* chat = invite ? _s.chats.find(invite->chat_id()) : nullptr;
        // Stands before the member shortcut: a revoked link fails even for someone already in the
        // chat, while an expired or used-up one still works for them.
        if (!chat || invite->revoked())
            refuse(v1::ERROR_CODE_NOT_FOUND, texts::inviteInvalidText);
        if (member != 0 && chat->isMember(member))
            return {invite, chat};
        // The expiry instant itself already counts as expired.
        if (invite->has_expires_at() && zuno::fromTimestamp(invite->expires_at()) <= now())
            refuse(v1::ERROR_CODE_FORBIDDEN, texts::inviteExpiredText);
        // With a maximum of 1, the first join finds 0 uses and passes; the second finds 1 and is
        // refused.
        if (invite->max_uses() > 0 && invite->uses() >= invite->max_uses())
            refuse(v1::ERROR_CODE_FORBIDDEN, texts::inviteUsedUpText);
        return {invite, chat};
    }

    // An update without an offer tells the addressee's devices that the chat's pending offer is
    // gone, whether it was answered or replaced.
    static v1::Update _offerUpdate(qint64 chatId, const std::optional<v1::OwnerTransferOffer>& offer) {
        v1::Update update;
        update.set_kind(v1::UPDATE_KIND_OWNERSHIP_OFFER);
        update.set_chat_id(chatId);
        if (offer)
            *update.mutable_offer() = *offer;
        return update;
    }

    // A newer offer replaces the pending one: its addressee hears that it is gone.
    void _withdrawOffer(qint64 chatId) {
        const auto pending = _s.ownerOffers.find(chatId);
        if (pending == _s.ownerOffers.end())
            return;
        // Read before the erase, which invalidates the iterator.
        const qint64 addressee = pending->second.to_account();
        _s.ownerOffers.erase(pending);
        _s.logAndPush(addressee, _offerUpdate(chatId, std::nullopt));
    }

    // A reference, so the state has to outlive the request table whose handlers share this object.
    LoopbackState& _s;
};

} // namespace

void addInviteRequests(RequestTable& table, LoopbackState& state) {
    // Each handler below holds a share of this one object, which keeps it alive after this
    // function returns.
    auto r = std::make_shared<InviteRequests>(state);
    table.add(Envelope::kCreateInvite, [r](Client& c, const Envelope& q, Envelope& a) {
        *a.mutable_invite_info() = r->create(c, q.create_invite());
    });
    table.add(Envelope::kListInvites, [r](Client& c, const Envelope& q, Envelope& a) {
        *a.mutable_invite_list() = r->list(c, q.list_invites());
    });
    table.add(Envelope::kRevokeInvite, answeredOk([r](Client& c, const Envelope& q) { r->revoke(c, q.revoke_invite()); }));
    table.add(Envelope::kGetInvitePreview, [r](Client&, const Envelope& q, Envelope& a) {
        *a.mutable_invite_preview() = r->preview(q.get_invite_preview());
    });
    table.add(Envelope::kJoinByInvite, [r](Client& c, const Envelope& q, Envelope& a) {
        *a.mutable_group_info() = r->join(c, q.join_by_invite());
    });
    table.add(Envelope::kOwnerTransferOffer, answeredOk([r](Client& c, const Envelope& q) {
        r->offer(c, q.owner_transfer_offer());
    }));
    table.add(Envelope::kOwnerTransferRespond, answeredOk([r](Client& c, const Envelope& q) {
        r->respond(c, q.owner_transfer_respond());
    }));
}

} // namespace testsupport
