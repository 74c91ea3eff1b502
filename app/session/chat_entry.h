#pragma once

#include "store/outbox_item.h"

#include "zuno/v1/chat.pb.h"
#include "zuno/v1/model.pb.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace zuno {

// Delivery state of one of my rows, in this order.
enum class SendStatus { sending, sent, delivered, read, failed };

// One row of a chat's message list: a server message, an unsent outbox item
// or a local system line.
struct ChatEntry {
    std::optional<v1::Keyboard> keyboard;
    qint64 chatId = 0;
    std::optional<qint64> seq;
    std::optional<QString> clientMsgId;
    qint64 senderId = 0;
    QString text;
    QDateTime createdAt;
    // The microseconds past createdAt's millisecond (0 … 999): the wire's stamp is finer.
    int createdAtSubMs = 0;
    bool mine = false;
    std::optional<qint64> replyToSeq;
    v1::MessageKind kind = v1::MESSAGE_KIND_TEXT;
    std::optional<v1::Attachment> attachment;
    std::optional<PendingMedia> pendingMedia;
    bool deleted = false;
    std::vector<v1::Entity> entities;
    std::optional<v1::MessageReactions> reactions;
    std::optional<SendStatus> status;

    // createdAt to the microsecond, since 1970.
    qint64 createdAtUs() const { return createdAt.toMSecsSinceEpoch() * 1000 + createdAtSubMs; }

    static ChatEntry fromServer(const v1::Message& message, qint64 myAccountId);
    static ChatEntry fromOutbox(const OutboxItem& item, qint64 myAccountId);

    // Each given value replaces its field; an omitted one keeps the old value.
    ChatEntry copyWith(std::optional<v1::MessageReactions> newReactions = std::nullopt,
                       std::optional<SendStatus> newStatus = std::nullopt) const;
};

// A cached member row.
struct ChatMemberInfo {
    qint64 accountId = 0;
    QString username;
    QString displayName;
    QString avatarFileId;
    bool isBot = false;
    bool isSystem = false;
    quint64 rights = 0;
    bool isAdmin = false; // owner or administrator bit set

    static ChatMemberInfo fromProto(const v1::MemberInfo& info);
};

// One visible chat of the chat list.
struct ChatListRow {
    v1::Chat chat;
    qint64 chatId = 0;
    std::optional<ChatEntry> last;
    // What the list sorts by, newest first: the last entry's time (an unsent
    // one's too), the epoch's start for a chat without one.
    QDateTime activity;
};

} // namespace zuno
