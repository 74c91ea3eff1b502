#pragma once

#include "domain/id_list.h"
#include "session/chat_entry.h"
#include "session/model_changes.h"
#include "store/outbox_item.h"

#include "zuno/v1/chat.pb.h"
#include "zuno/v1/model.pb.h"
#include "zuno/v1/sync.pb.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace zuno {

// The signed-in account's in-memory state that every screen reads. Writers
// change the maps, record what they changed in `changes`, and then have the
// session notify once; queries recompute from the maps and never fail.
class ReadModel {
public:
    template <typename V>
    using ByChat = std::map<qint64, V>;
    template <typename V>
    using BySeq = std::map<qint64, V>;

    // What changed since the last notification.
    ModelChanges changes;

    // ---- emptied by every model reset ----
    ByChat<v1::Chat> chats;
    ByChat<v1::Account> peers; // private chats only
    ByChat<BySeq<v1::Message>> messages;
    ByChat<v1::Message> tailPreviews;
    std::map<QString, SendStatus> sendStatuses; // by client message id
    ByChat<std::map<qint64, v1::ReadState>> readStates; // inner key: account id
    ByChat<std::vector<ChatMemberInfo>> members;
    ByChat<BySeq<v1::MessageReactions>> reactions;
    ByChat<qint64> pinned;
    ByChat<BySeq<v1::ChannelPostMeta>> postMetas;
    std::set<qint64> postMetaStale;
    ByChat<v1::ReplyKeyboardMarkup> replyKeyboards;
    std::set<qint64> hiddenReplyKeyboards;
    // Last typing event per account, in arrival order.
    ByChat<std::vector<std::pair<qint64, QDateTime>>> typing;
    std::set<qint64> onlineAccounts;
    // Presence pushes, counted, and the count at each account's latest: a
    // catch-up page asked for before a push is older news than the push.
    quint64 presencePushes = 0;
    std::map<qint64, quint64> presencePushedAt;
    std::set<qint64> hiddenChats;
    ByChat<QDateTime> chatAddedAt;
    // Every message of the local database is also here: the whole cache was
    // loaded and every write since went to both. Local search then need not
    // ask the database for messages.
    bool holdsStoredMessages = false;

    // ---- kept across a reset for the same account ----
    ByChat<BySeq<v1::PollResults>> polls;
    ByChat<BySeq<v1::TaskListSnapshot>> taskLists;
    ByChat<BySeq<v1::LocationSnapshot>> locations;
    ByChat<v1::OwnerTransferOffer> ownershipOffers;
    OrderedIdSet mutedChats; // in the order they were muted
    ByChat<std::vector<ChatEntry>> pillLines; // oldest first, at most kMaxPillLines
    std::vector<std::pair<QString, QDateTime>> pillShownAt; // in recording order
    qint64 nextPillSeq = -1; // pill seqs stay unique for the life of the session

    static constexpr int kMaxPillLines = 20;
    static constexpr int kMaxPillKeys = 256;
    static constexpr qint64 kTypingLapseMs = 5000;

    // Empties what a model reset empties; the kept maps stay.
    void clear();
    // Forgets what belongs to the account and would otherwise survive a reset.
    void clearAccountState();

    // ---- queries ----
    const v1::Chat* chatOf(qint64 chatId) const;
    const v1::Account* peerOf(qint64 chatId) const;
    std::optional<QString> chatTitle(qint64 chatId) const;
    v1::ChatType chatTypeOf(qint64 chatId) const;
    std::optional<QString> avatarFileIdOf(qint64 chatId) const;
    quint32 chatAutoDeleteAfter(qint64 chatId) const;
    std::optional<qint64> pinnedOf(qint64 chatId) const;
    const v1::Message* cachedMessage(qint64 chatId, qint64 seq) const;
    const v1::MessageReactions* reactionsOf(qint64 chatId, qint64 seq) const;
    const v1::ChannelPostMeta* postMeta(qint64 chatId, qint64 seq) const;
    const v1::PollResults* pollResultsOf(qint64 chatId, qint64 seq) const;
    const v1::TaskListSnapshot* taskListOf(qint64 chatId, qint64 seq) const;
    const v1::LocationSnapshot* locationOf(qint64 chatId, qint64 seq) const;
    const std::vector<ChatMemberInfo>* cachedMembers(qint64 chatId) const;
    const ChatMemberInfo* memberOf(qint64 chatId, qint64 accountId) const;
    bool isChatMuted(qint64 chatId) const { return mutedChats.contains(chatId); }
    bool isChatHidden(qint64 chatId) const { return hiddenChats.contains(chatId); }
    std::optional<SendStatus> statusOf(const QString& clientMsgId) const;
    const v1::ReplyKeyboardMarkup* replyKeyboardFor(qint64 chatId) const;

    // `me` is my account id, none while signed out.
    std::vector<ChatEntry> messagesOf(qint64 chatId, std::optional<qint64> me, const std::vector<OutboxItem>& outbox,
                                      const std::vector<OutboxItem>& failed) const;
    std::vector<ChatListRow> chatsList(std::optional<qint64> me, const std::vector<OutboxItem>& outbox,
                                       const std::vector<OutboxItem>& failed) const;
    // One chat's row of that list; none when the list does not show the chat.
    std::optional<ChatListRow> chatRow(qint64 chatId, std::optional<qint64> me, const std::vector<OutboxItem>& outbox,
                                       const std::vector<OutboxItem>& failed) const;
    // Kept as rows and my read mark change: a look-up, never a walk over messages.
    int unreadCount(qint64 chatId, std::optional<qint64> me) const;
    // Over the chats of the chat list (not hidden) that are not muted. The totals
    // are kept too, as the counts change and as the chats that `changes` names
    // come, go, hide or mute: a read costs nothing on a change notification.
    int unreadOutsideMuted(std::optional<qint64> me) const;
    // Over the chats of the chat list (not hidden), muted ones included.
    int unreadInChatList(std::optional<qint64> me) const;
    // Mutes or unmutes the chat, recorded as a change of its row when the list has it.
    void setChatMuted(qint64 chatId, bool muted);
    // What changed since the last notification, handed over; the totals have
    // followed the chats it names first.
    ModelChanges::Taken takeChanges();

    // ---- unread upkeep: every writer of `messages` and `readStates` calls these ----
    // A stored row is about to change or leave.
    void unreadRowLeaving(qint64 chatId, const v1::Message& row);
    // A row entered or changed (after unreadRowLeaving for the old copy).
    void unreadRowEntered(qint64 chatId, const v1::Message& row);
    // An account's read seq of the chat moved from `fromSeq` to `toSeq`.
    void unreadReadMoved(qint64 chatId, qint64 accountId, qint64 fromSeq, qint64 toSeq);
    // The chat's rows or read states were replaced wholesale.
    void unreadRecount(qint64 chatId);
    // Rows and read states were replaced wholesale: counted again on the next query.
    void unreadForgetAll();
    // Counts made elsewhere for `me` over these rows and read states (the database's,
    // when only each chat's newest message is loaded); chats with none left out.
    void unreadAdopt(qint64 me, std::map<qint64, int> counts);
    // Writes with the upkeep, for writers without a faster path of their own.
    void putMessage(const v1::Message& message);
    void putReadState(const v1::ReadState& state);
    // Drops typing marks older than 5 s before `now`, then names the others.
    QStringList typingNames(qint64 chatId, std::optional<qint64> me, const QDateTime& now);

    SendStatus _statusForSeq(qint64 chatId, qint64 seq, std::optional<qint64> me) const;
    // Whether a pill line of this key is suppressed; records the key when not.
    bool _pillAlreadyShown(const QString& key, const QDateTime& now);

    // The newest message carrying a reply keyboard decides the chat's keyboard.
    void adoptReplyKeyboard(qint64 chatId, const v1::Message& message);

private:
    qint64 _readSeqOf(qint64 chatId, qint64 accountId) const;
    // Whether the row would count for `_unreadFor` past any read mark.
    bool _unreadKind(const v1::Message& row) const { return !row.deleted() && row.sender_id() != *_unreadFor; }
    bool _countsUnread(qint64 chatId, const v1::Message& row) const;
    // A chat's unread messages and where the totals took the chat to stand when
    // they last looked: in the chat list or not, muted or not.
    struct ChatUnread {
        int count = 0;
        bool listed = false;
        bool muted = false;
    };
    void _countFor(qint64 me) const;
    int _unreadTotal(std::optional<qint64> me, bool withMuted) const;
    void _addUnread(qint64 chatId, int delta);
    // The chat's part of the totals, taken out (-1) or put in (+1).
    void _tally(const ChatUnread& chat, int sign) const;
    // Where the chat stands now, from the chats, the hidden and the muted.
    void _stand(qint64 chatId, ChatUnread& chat) const;
    void _restand(qint64 chatId) const;
    // The chats `changes` names since the last notification, or all after a reset.
    void _restandChanged() const;
    void _recountTotals() const;

    // Unread messages by chat (chats with none left out) for the account `_unreadFor`;
    // none until the first query, which counts every chat once.
    mutable std::map<qint64, ChatUnread> _unread;
    mutable std::optional<qint64> _unreadFor;
    // Sums of `_unread` over the chats standing in the list, and of those not muted.
    mutable int _inListTotal = 0;
    mutable int _outsideMutedTotal = 0;
};

} // namespace zuno
