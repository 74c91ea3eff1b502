#pragma once

// The loopback service's chats: members, messages with their per-chat sequence
// numbers and the sender's client message ids, read states, and every account's
// update log. Plain state with the service's rules; who gets told is the
// service's business (loopback_service.h).

#include "devserver/loopback_shared_list.h"

#include "zuno/v1/sync.pb.h"
#include "zuno/v1/model.pb.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <map>
#include <memory>
#include <optional>
#include <unordered_set>
#include <vector>

namespace testsupport {

void setTimestamp(google::protobuf::Timestamp* out, const QDateTime& at);

class LoopbackChats {
public:
    struct ChatRecord {
        zuno::v1::Chat chat;
        std::map<qint64, zuno::v1::Member> members; // by account id, in join order of ids
        SharedList<zuno::v1::Message> messages;     // index seq - 1
        std::map<qint64, zuno::v1::ReadState> readStates;
        // The reactions of a message by seq; a message nobody reacted to has none.
        std::map<qint64, zuno::v1::MessageReactions> reactions;

        bool isMember(qint64 accountId) const { return members.count(accountId) > 0; }
        QList<qint64> memberIds() const;
        const zuno::v1::Message* message(qint64 seq) const;
    };

    ChatRecord& create(zuno::v1::ChatType type, const QString& title, const QDateTime& createdAt);
    ChatRecord* find(qint64 chatId);
    const ChatRecord* find(qint64 chatId) const;
    // The chat for a request of one of its members; throws ServiceError (not found,
    // or forbidden to anyone else).
    ChatRecord& memberChat(qint64 chatId, qint64 accountId);
    std::vector<const ChatRecord*> chatsOf(qint64 accountId) const;
    // Changes whenever a chat gains or loses a member or the chats are replaced, so
    // what is worked out from memberships alone can be kept until it does.
    quint64 membershipRevision() const { return _membershipRevision; }
    // The private chat of exactly these two accounts, or the favourites chat when both are the same.
    ChatRecord* privateChat(qint64 a, qint64 b);

    // False when the account already is a member.
    bool addMember(ChatRecord& chat, qint64 accountId, quint64 rights, const QDateTime& joinedAt);
    // False when the account was not a member.
    bool removeMember(ChatRecord& chat, qint64 accountId);
    // The chat and its messages are gone; the update logs keep what was said about it.
    void remove(qint64 chatId);

    // Stores the message under the chat's next sequence number.
    const zuno::v1::Message& append(ChatRecord& chat, zuno::v1::Message message);
    // The message a sender already sent under this client message id, in any chat.
    std::optional<std::pair<qint64, qint64>> sentWith(qint64 senderId, const QString& clientMsgId) const;

    // Raises the account's marks (never lowers them); true when something moved.
    bool raiseReadState(ChatRecord& chat, qint64 accountId, qint64 deliveredSeq, qint64 readSeq);

    // The account's update log: ids grow from 1 per account.
    zuno::v1::Update log(qint64 accountId, zuno::v1::Update update);
    using UpdateLog = SharedList<zuno::v1::Update>;
    const UpdateLog& updates(qint64 accountId) const;
    qint64 lastUpdateId(qint64 accountId) const;

    // ---- what outlives the process (loopback_state_json.h) ----
    std::vector<const ChatRecord*> all() const; // by id
    const std::map<qint64, UpdateLog>& logs() const { return _logs; }
    // Each chat's record by id, shared with the copies taken of it: a record is copied to
    // change only while a copy holds it, so comparing pointers tells which chats changed
    // since a copy. In one array, so that a copy or a comparison of ten thousand chats
    // walks memory in order.
    using Records = std::vector<std::pair<qint64, std::shared_ptr<const ChatRecord>>>;
    const Records& records() const { return _chats; }
    // Where the chat is or would go in such a list.
    static Records::iterator position(Records& records, qint64 chatId);
    static Records::const_iterator position(const Records& records, qint64 chatId);
    // The chats and update logs alone, without what finds a message by its client id;
    // the records, messages and log entries are shared with this (loopback_shared_list.h).
    LoopbackChats lastingCopy() const;
    // Replaces every chat and update log with these; new chat ids continue after the highest, and
    // the senders' client message ids are known again. The records must be whole: messages at
    // index seq - 1, update ids counting from 1.
    void restore(std::vector<ChatRecord> chats, std::map<qint64, UpdateLog> logs);

    // The chats handed out to change, made or removed since the last call, or every chat
    // (`all`) after a restore: for what is kept beside the chats and must follow them.
    struct Changes {
        bool all = false;
        std::vector<qint64> chats;
    };
    Changes takeChanges();

private:
    // The record to change: no longer shared with any copy.
    // Every record was made here as a changeable one; only the copies see it as const.
    ChatRecord& _own(std::shared_ptr<const ChatRecord>& held);

    Records _chats;
    std::map<std::pair<qint64, QString>, std::pair<qint64, qint64>> _sentByClientId; // (sender, id) → (chat, seq)
    std::map<qint64, UpdateLog> _logs;
    qint64 _nextChatId = 5001;
    quint64 _membershipRevision = 0;
    void _membershipChanged();
    std::unordered_set<qint64> _changed;
    bool _allChanged = true;
};

} // namespace testsupport
