// Changes to a message already sent: editing its text, entities and attachment.
#include "devserver/loopback_modules.h"

#include "core/clock.h"
#include "domain/member_rights.h"

namespace testsupport {

namespace v1 = zuno::v1;
using v1::Envelope;
using Client = LoopbackState::Client;

namespace {

v1::MessageUpdated editMessage(LoopbackState& s, const Client& client, const v1::EditMessageRequest& request) {
    auto* chat = &s.chats.memberChat(request.chat_id(), client.accountId);
    const qint64 seq = request.seq();
    if (seq < 1 || seq > qint64(chat->messages.size()) || chat->messages[size_t(seq - 1)].deleted())
        throw ServiceError{v1::ERROR_CODE_NOT_FOUND, QStringLiteral("сообщение не найдено")};
    v1::Message& message = chat->messages[size_t(seq - 1)];
    const bool own = message.sender_id() == client.accountId;
    if (chat->chat.type() == v1::CHAT_TYPE_CHANNEL) {
        // The channel's administrators edit every post; an editor only their own, while still an editor.
        const quint64 mask = chat->members.at(client.accountId).rights();
        if (!zuno::isAdministrator(mask) && !(own && zuno::mayDo(mask, zuno::rights::editor)))
            throw ServiceError{v1::ERROR_CODE_FORBIDDEN,
                               QStringLiteral("изменять публикации канала могут только его администраторы")};
    } else if (!own) {
        throw ServiceError{v1::ERROR_CODE_FORBIDDEN, QStringLiteral("изменить можно только своё сообщение")};
    }
    const bool keepsAttachment = request.has_attachment() || (message.has_attachment() && !request.remove_attachment());
    if (request.text().empty() && !keepsAttachment)
        throw ServiceError{v1::ERROR_CODE_BAD_REQUEST, QStringLiteral("пустое сообщение")};

    message.set_text(request.text());
    *message.mutable_entities() = request.entities();
    if (request.has_attachment())
        *message.mutable_attachment() = request.attachment();
    else if (request.remove_attachment())
        message.clear_attachment();
    setTimestamp(message.mutable_edited_at(), core::Clock::I().now());
    if (!own)
        s.adminLog.record(s.accounts, chat->chat.id(), client.accountId, QStringLiteral("Изменена публикация"),
                          QStringLiteral("#%1").arg(seq), core::Clock::I().now());

    for (qint64 member : chat->memberIds()) {
        v1::Update update;
        update.set_kind(v1::UPDATE_KIND_MESSAGE_UPDATED);
        update.set_chat_id(chat->chat.id());
        *update.mutable_message() = message;
        s.logAndPush(member, std::move(update));
    }
    v1::MessageUpdated updated;
    *updated.mutable_message() = message;
    return updated;
}

} // namespace

void addMessageRequests(RequestTable& table, LoopbackState& state) {
    table.add(Envelope::kEditMessage, [&state](Client& client, const Envelope& request, Envelope& reply) {
        *reply.mutable_message_updated() = editMessage(state, client, request.edit_message());
    });
}

} // namespace testsupport
