/*
 * Stores a message in a sender's name and sends updates to a chat's members, both directly on the
 * LoopbackState and without a client; storing does not tell the members itself.
 */
#include "devserver/loopback_snapshot_messages.h"

namespace testsupport {

namespace v1 = zuno::v1;

PostedMessage postSnapshotMessage(LoopbackState& state, LoopbackChats::ChatRecord& chat, qint64 sender,
                                  v1::MessageKind kind, const std::string& text, const std::string& clientMsgId) {
    const QString id = QString::fromStdString(clientMsgId);
    if (!id.isEmpty()) {
        // This comes before the rights check, so a resend succeeds even if the sender may no
        // longer post. The flag true marks the result as an earlier message.
        if (const auto earlier = state.chats.sentWith(sender, id)) {
            if (earlier->first != chat.chat.id())
                throw ServiceError{v1::ERROR_CODE_CONFLICT, QStringLiteral("clientMsgId уже использован")};
            return {chat.message(earlier->second), true};
        }
    }
    const quint64 rights = chat.members.at(sender).rights();
    if (chat.chat.type() == v1::CHAT_TYPE_CHANNEL && (rights & (1u | 2u | 128u)) == 0)
        throw ServiceError{v1::ERROR_CODE_FORBIDDEN, QStringLiteral("публиковать в канале могут только редакторы")};
    v1::Message message;
    message.set_sender_id(sender);
    message.set_client_msg_id(clientMsgId);
    message.set_kind(kind);
    message.set_text(text);
    return {&state.store(chat, std::move(message)), false};
}

void tellMembers(LoopbackState& state, const LoopbackChats::ChatRecord& chat,
                 const std::function<v1::Update(qint64 member)>& updateFor) {
    for (qint64 member : chat.memberIds()) {
        v1::Update update = updateFor(member);
        // Set after updateFor returns, so the callback need not fill in the chat id and cannot
        // send a different one.
        update.set_chat_id(chat.chat.id());
        state.logAndPush(member, std::move(update));
    }
}

} // namespace testsupport
