/*
 * Builds the rows that the chat list and member list show from wire messages and outbox items.
 * fromServer() and fromOutbox() fill the same ChatEntry, so a reader tells them apart by `seq` and
 * `status`: an unsent row has no `seq` and starts as sending. copyWith() then makes changed copies
 * and leaves the row itself as it was.
 */
#include "session/chat_entry.h"

#include "domain/envelope_util.h"
#include "domain/wire_time.h"

namespace zuno {

ChatEntry ChatEntry::fromServer(const v1::Message& message, qint64 myAccountId) {
    ChatEntry row;
    // Optional parts are copied only when present, so an empty optional means the message had
    // none.
    if (message.has_keyboard())
        row.keyboard = message.keyboard();
    row.chatId = message.chat_id();
    row.seq = message.seq();
    row.clientMsgId = QString::fromStdString(message.client_msg_id());
    row.senderId = message.sender_id();
    row.text = QString::fromStdString(message.text());
    row.createdAt = fromTimestamp(message.created_at());
    // Keeps what createdAt cuts off: for a stamp ending in .345678 s, createdAt holds 345 ms and
    // this field 678.
    row.createdAtSubMs = subMsMicrosFromTimestamp(message.created_at());
    row.mine = message.sender_id() == myAccountId;
    if (message.has_reply_to_seq())
        row.replyToSeq = message.reply_to_seq();
    row.kind = readEnum<v1::MessageKind>(message.kind());
    if (message.has_attachment())
        row.attachment = message.attachment();
    row.deleted = message.deleted();
    row.entities.assign(message.entities().begin(), message.entities().end());
    // Only my own rows have a delivery state; for others `status` stays empty.
    if (row.mine)
        row.status = SendStatus::sent;
    return row;
}

ChatEntry ChatEntry::fromOutbox(const OutboxItem& item, qint64 myAccountId) {
    ChatEntry row;
    row.chatId = item.chatId;
    row.clientMsgId = item.clientMsgId;
    row.senderId = myAccountId;
    row.text = item.text;
    row.createdAt = item.createdAt;
    row.mine = true;
    row.replyToSeq = item.replyToSeq;
    row.kind = item.kind;
    row.attachment = item.attachment;
    row.pendingMedia = item.pendingMedia;
    row.entities = item.entities;
    row.status = SendStatus::sending;
    return row;
}

// An empty argument means "keep", so this cannot clear reactions or a status.
ChatEntry ChatEntry::copyWith(std::optional<v1::MessageReactions> newReactions,
                              std::optional<SendStatus> newStatus) const {
    ChatEntry copy = *this;
    if (newReactions)
        copy.reactions = std::move(newReactions);
    if (newStatus)
        copy.status = newStatus;
    return copy;
}

ChatMemberInfo ChatMemberInfo::fromProto(const v1::MemberInfo& info) {
    ChatMemberInfo row;
    row.accountId = info.member().account_id();
    row.username = QString::fromStdString(info.account().username());
    row.displayName = QString::fromStdString(info.account().display_name());
    row.avatarFileId = QString::fromStdString(info.account().avatar_file_id());
    row.isBot = info.account().type() == v1::ACCOUNT_TYPE_BOT;
    row.isSystem = info.account().type() == v1::ACCOUNT_TYPE_SYSTEM;
    row.rights = info.member().rights();
    // True if either of the two lowest bits is set: rights 6 gives 6 & 3 = 2, an administrator,
    // while rights 4 gives 0.
    row.isAdmin = (row.rights & 3) != 0;
    return row;
}

} // namespace zuno
