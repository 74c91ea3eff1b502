// Changes to a message already sent: editing its text, entities and attachment,
// deleting it, and the members' reactions to it.
#include "devserver/loopback_modules.h"

#include "core/clock.h"
#include "domain/member_rights.h"

#include <algorithm>

namespace testsupport {

namespace v1 = zuno::v1;
using v1::Envelope;
using Client = LoopbackState::Client;

namespace {

// Changes stored messages in place and tells every member of the chat. Each request first resolves
// the chat for the calling account, then the message by its number, then checks rights and
// content, and only after that alters anything. Edits and deletions send the whole changed message
// as an update, while reactions are handed to the shared state. Refusals are thrown as
// ServiceError.
v1::MessageUpdated editMessage(LoopbackState& s, const Client& client, const v1::EditMessageRequest& request) {
    auto* chat = &s.chats.memberChat(request.chat_id(), client.accountId);
    refuseOverlongText(request.text());
    const qint64 seq = request.seq();
    // Message numbers start at 1 and give the position: seq 3 is messages[2]. The lower bound is
    // tested first, because seq 0 would turn into a huge index once cast to size_t.
    if (seq < 1 || seq > qint64(chat->messages.size()) || chat->messages[size_t(seq - 1)].deleted())
        throw ServiceError{v1::ERROR_CODE_NOT_FOUND, QStringLiteral("сообщение не найдено")};
    v1::Message& message = chat->messages.edit(size_t(seq - 1));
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
    // Empty text is allowed while an attachment remains. A photo message edited to empty text
    // keeps its photo and passes; the same edit with remove_attachment set, and no new attachment,
    // is refused.
    const bool keepsAttachment = request.has_attachment() || (message.has_attachment() && !request.remove_attachment());
    if (request.text().empty() && !keepsAttachment)
        throw ServiceError{v1::ERROR_CODE_BAD_REQUEST, QStringLiteral("пустое сообщение")};

    // All checks are done by now, so a refused edit leaves the old text and attachment as they
    // were. The text is replaced even when the request's is empty.
    message.set_text(request.text());
    *message.mutable_entities() = request.entities();
    // A new attachment wins over remove_attachment when a request carries both.
    if (request.has_attachment())
        *message.mutable_attachment() = request.attachment();
    else if (request.remove_attachment())
        message.clear_attachment();
    // Stamped before the copies below are taken, so members and the reply see the same edit time.
    setTimestamp(message.mutable_edited_at(), core::Clock::I().now());
    // Only a channel administrator gets here with someone else's message, so the log holds edits
    // of other people's posts and not of one's own.
    if (!own)
        s.adminLog.record(s.accounts, chat->chat.id(), client.accountId, QStringLiteral("Изменена публикация"),
                          QStringLiteral("#%1").arg(seq), core::Clock::I().now());

    // The update is built afresh for each member because it is moved away on every pass. The
    // editor is among the members and gets it besides the reply.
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

// Finds a message that can still be changed, or throws NOT_FOUND for a number out of range or a
// deleted message. A second deletion of the same message therefore fails.
v1::Message& liveMessage(LoopbackChats::ChatRecord& chat, qint64 seq) {
    if (seq < 1 || seq > qint64(chat.messages.size()) || chat.messages[size_t(seq - 1)].deleted())
        throw ServiceError{v1::ERROR_CODE_NOT_FOUND, QStringLiteral("сообщение не найдено")};
    return chat.messages.edit(size_t(seq - 1));
}

void pushToMembers(LoopbackState& s, const LoopbackChats::ChatRecord& chat, const v1::Update& update) {
    for (qint64 member : chat.memberIds())
        s.logAndPush(member, update);
}

// Own messages go everywhere; in groups and channels the owner, administrators
// and whoever holds the right also delete other members' messages.
void deleteMessage(LoopbackState& s, const Client& client, const v1::DeleteMessageRequest& request) {
    auto& chat = s.chats.memberChat(request.chat_id(), client.accountId);
    v1::Message& message = liveMessage(chat, request.seq());
    // The sender needs no right and leaves no log entry. For others the chat type counts as well
    // as the mask: outside groups and channels even an administrator mask does not help.
    if (message.sender_id() != client.accountId) {
        const auto type = chat.chat.type();
        const quint64 mask = chat.members.at(client.accountId).rights();
        if ((type != v1::CHAT_TYPE_GROUP && type != v1::CHAT_TYPE_CHANNEL) ||
            (!zuno::isAdministrator(mask) && !zuno::mayDo(mask, zuno::rights::deleteOthers)))
            throw ServiceError{v1::ERROR_CODE_FORBIDDEN, QStringLiteral("нет права удалять чужие сообщения")};
        s.adminLog.record(s.accounts, chat.chat.id(), client.accountId, QStringLiteral("Удалено сообщение"),
                          QStringLiteral("#%1").arg(request.seq()), core::Clock::I().now());
    }
    // The message stays in the list as an emptied entry. Erasing it would shift the numbering:
    // with message 2 gone, number 3 would find the old message 4.
    message.set_deleted(true);
    message.clear_text();
    message.clear_entities();
    message.clear_attachment();
    message.clear_keyboard();
    // Copied after the clearing, so the update does not carry the removed text or attachment.
    v1::Update update;
    update.set_kind(v1::UPDATE_KIND_MESSAGE_UPDATED);
    update.set_chat_id(chat.chat.id());
    *update.mutable_message() = message;
    pushToMembers(s, chat, update);
    // Sent only if the message had reactions. The update names the chat and message but lists no
    // reactions, which leaves clients none to show.
    if (chat.reactions.erase(request.seq())) {
        v1::Update cleared;
        cleared.set_kind(v1::UPDATE_KIND_REACTIONS);
        cleared.set_chat_id(chat.chat.id());
        cleared.mutable_reactions()->set_chat_id(chat.chat.id());
        cleared.mutable_reactions()->set_seq(request.seq());
        pushToMembers(s, chat, cleared);
    }
}

// The longest reaction text taken: "custom:" and a file id fit with room to spare.
constexpr size_t kMaxReactionBytes = 160;

// The limit counts UTF-8 bytes, not characters. Spaces at either end are refused, spaces inside
// are not, and an empty string passes.
bool acceptableReaction(const std::string& emoji) {
    if (emoji.size() > kMaxReactionBytes)
        return false;
    const QString text = QString::fromStdString(emoji);
    if (text.trimmed() != text)
        return false;
    // Trimming looks at the ends only; a tab or line break in the middle is caught here.
    return std::none_of(text.begin(), text.end(), [](QChar c) { return c.category() == QChar::Other_Control; });
}

void setReaction(LoopbackState& s, const Client& client, const v1::SetReactionRequest& request) {
    auto& chat = s.chats.memberChat(request.chat_id(), client.accountId);
    // Called for its check alone: a missing or deleted message takes no reaction.
    liveMessage(chat, request.seq());
    if (!acceptableReaction(request.emoji()))
        throw ServiceError{v1::ERROR_CODE_BAD_REQUEST, QStringLiteral("недопустимая реакция")};
    s.react(chat, request.seq(), client.accountId, request.emoji());
}

} // namespace

void addMessageRequests(RequestTable& table, LoopbackState& state) {
    table.add(Envelope::kEditMessage, [&state](Client& client, const Envelope& request, Envelope& reply) {
        *reply.mutable_message_updated() = editMessage(state, client, request.edit_message());
    });
    // The ok is set after the work, so a thrown refusal never leaves a success in the reply.
    table.add(Envelope::kDeleteMessage, [&state](Client& client, const Envelope& request, Envelope& reply) {
        deleteMessage(state, client, request.delete_message());
        reply.mutable_ok();
    });
    table.add(Envelope::kSetReaction, [&state](Client& client, const Envelope& request, Envelope& reply) {
        setReaction(state, client, request.set_reaction());
        reply.mutable_ok();
    });
}

} // namespace testsupport
