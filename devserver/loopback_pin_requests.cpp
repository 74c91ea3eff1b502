// A chat's pinned message, and the short-lived marks of members typing.
#include "devserver/loopback_modules.h"

#include "domain/member_rights.h"

namespace testsupport {

namespace v1 = zuno::v1;
using v1::Envelope;
using Client = LoopbackState::Client;

namespace {

// In a private chat either member pins; in groups and channels the owner,
// administrators and whoever holds the pin right.
void requirePinRight(const LoopbackChats::ChatRecord& chat, qint64 accountId) {
    // These chats return before any rights are looked up.
    if (chat.chat.type() == v1::CHAT_TYPE_PRIVATE || chat.chat.type() == v1::CHAT_TYPE_FAVORITES)
        return;
    // at() throws for an account that is not in the map, so callers first get the chat through
    // memberChat for the same account.
    const quint64 mask = chat.members.at(accountId).rights();
    if (!zuno::isAdministrator(mask) && !zuno::mayDo(mask, zuno::rights::pin))
        throw ServiceError{v1::ERROR_CODE_FORBIDDEN, QStringLiteral("нет права закреплять сообщения")};
}

void pinMessage(LoopbackState& s, const Client& client, const v1::PinMessageRequest& request) {
    auto& chat = s.chats.memberChat(request.chat_id(), client.accountId);
    requirePinRight(chat, client.accountId);
    const v1::Message* message = chat.message(request.seq());
    // A deleted message can still be found by its seq, so the flag is tested too, and both cases
    // get the same answer.
    if (!message || message->deleted())
        throw ServiceError{v1::ERROR_CODE_NOT_FOUND, QStringLiteral("сообщение не найдено")};
    s.pin(chat, request.seq());
}

void unpinMessage(LoopbackState& s, const Client& client, const v1::UnpinMessageRequest& request) {
    auto& chat = s.chats.memberChat(request.chat_id(), client.accountId);
    requirePinRight(chat, client.accountId);
    // Seq 0 stands for no pinned message. Unpinning needs the same right as pinning, and does not
    // check whether anything was pinned.
    s.pin(chat, 0);
}

void typing(LoopbackState& s, const Client& client, const v1::TypingRequest& request) {
    const auto& chat = s.chats.memberChat(request.chat_id(), client.accountId);
    for (qint64 member : chat.memberIds()) {
        if (member == client.accountId)
            continue;
        // The envelope is moved into the push, so each member gets one built anew.
        Envelope push;
        auto& event = *push.mutable_typing_event();
        event.set_chat_id(chat.chat.id());
        event.set_account_id(client.accountId);
        s.pushUnlogged(member, std::move(push));
    }
}

} // namespace

// The handlers hold the state by reference, so it must outlive the table. The ok reply is set
// after the work, so a ServiceError thrown on the way leaves it unset.
void addPinAndTypingRequests(RequestTable& table, LoopbackState& state) {
    table.add(Envelope::kPinMessage, [&state](Client& client, const Envelope& request, Envelope& reply) {
        pinMessage(state, client, request.pin_message());
        reply.mutable_ok();
    });
    table.add(Envelope::kUnpinMessage, [&state](Client& client, const Envelope& request, Envelope& reply) {
        unpinMessage(state, client, request.unpin_message());
        reply.mutable_ok();
    });
    table.add(Envelope::kTyping, [&state](Client& client, const Envelope& request, Envelope& reply) {
        typing(state, client, request.typing());
        reply.mutable_ok();
    });
}

} // namespace testsupport
