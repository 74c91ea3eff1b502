/*
 * Holds the decisions of update syncing as functions without state: whether a page and its updates
 * count, where the cursor goes, which service lines and snapshots are kept, and when a read mark
 * has to be sent again. The caller passes in the cursor and marks and stores what comes back.
 */
#include "domain/sync_rules.h"

namespace zuno::sync {

bool pageAdvances(const v1::UpdateBatch& batch, qint64 cursor) {
    // With cursor 40, a page that promises more but ends at 40 would be asked for again without
    // end. A last page may stay at 40.
    return !(batch.has_more() && batch.next_cursor() <= cursor);
}

bool updateApplies(qint64 updateId, qint64 cursor) {
    return updateId == 0 || updateId > cursor;
}

std::optional<qint64> cursorAfter(const v1::UpdateBatch& batch, qint64 cursor) {
    // The cursor only moves forward; an equal or lower value means there is nothing to store.
    if (batch.next_cursor() > cursor)
        return batch.next_cursor();
    return std::nullopt;
}

QString serviceLineKey(qint64 updateId, v1::UpdateKind kind, qint64 accountId) {
    // Update 17 gives "u17". Without an id, kind 3 and account 42 give "s3:42", so a repeat of the
    // same event for that account has the same key.
    if (updateId != 0)
        return u'u' + QString::number(updateId);
    return QStringLiteral("s%1:%2").arg(int(kind)).arg(accountId);
}

bool memberLineWanted(v1::ChatType chatType, bool userIsAdministrator, qint64 memberAccountId,
                      qint64 ownAccountId, const QString& memberUsername) {
    return chatType == v1::CHAT_TYPE_CHANNEL && userIsAdministrator && memberAccountId != ownAccountId
           && !memberUsername.isEmpty();
}

bool usernameLineWanted(v1::ChatType chatType, bool userIsAdministrator, const QString& newUsername) {
    return (chatType == v1::CHAT_TYPE_GROUP || chatType == v1::CHAT_TYPE_CHANNEL) && userIsAdministrator
           && !newUsername.isEmpty();
}

bool keepsPoll(const v1::PollResults& results) {
    return results.poll_id() != 0;
}

bool keepsTaskList(const v1::TaskListSnapshot& list) {
    return list.list_id() != 0;
}

bool keepsReactions(const v1::MessageReactions& reactions) {
    return reactions.groups_size() > 0;
}

bool keepsPostMeta(const v1::ChannelPostMeta& meta) {
    return meta.thread_chat_id() != 0;
}

qint64 readSeqToSend(qint64 mark, bool openInFocusedWindow) {
    // 0 means that no read mark goes out, and markStaysPending() tests for it.
    return openInFocusedWindow ? mark : 0;
}

bool markStaysPending(qint64 pendingMark, const SentMark& sent, const v1::UpdateReadStateAck& reply,
                      const MarkContext& context) {
    // If 10 was sent as delivered and the pending mark is now 12, the mark stays whatever the
    // reply says.
    if (pendingMark > sent.deliveredSeq)
        return true; // a newer message arrived meanwhile
    // Delivered but not read yet: send it again as read once the window has the focus.
    return context.isOpenChat && context.appOnScreen && sent.readSeq == 0 && reply.read_seq() < pendingMark;
}

} // namespace zuno::sync
