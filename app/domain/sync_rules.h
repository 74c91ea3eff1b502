#pragma once

#include "zuno/v1/model.pb.h"
#include "zuno/v1/sync.pb.h"

#include <QString>

#include <optional>

namespace zuno::sync {

namespace texts {
inline QString pageDidNotAdvance() { return QStringLiteral("Sync page did not advance"); }
} // namespace texts

// Catch-up paging against the stored cursor.
// A page that says "more" without moving past the cursor is refused whole.
bool pageAdvances(const v1::UpdateBatch& batch, qint64 cursor);
// Updates without a place in the log (id 0) always apply; others only past the cursor.
bool updateApplies(qint64 updateId, qint64 cursor);
// The cursor to store after a catch-up page; pushed batches never move it.
std::optional<qint64> cursorAfter(const v1::UpdateBatch& batch, qint64 cursor);

// The key of a one-time service line: "u" and the update id, or without one
// "s", the kind's number, ":" and the account concerned.
QString serviceLineKey(qint64 updateId, v1::UpdateKind kind, qint64 accountId);
// A joined or left line appears only in a channel the user administers, for
// someone else with a user name.
bool memberLineWanted(v1::ChatType chatType, bool userIsAdministrator, qint64 memberAccountId,
                      qint64 ownAccountId, const QString& memberUsername);
// A new-user-name line: in a group or channel the user administers.
bool usernameLineWanted(v1::ChatType chatType, bool userIsAdministrator, const QString& newUsername);

// Snapshots carried by updates are kept, or their entry removed.
bool keepsPoll(const v1::PollResults& results);
bool keepsTaskList(const v1::TaskListSnapshot& list);
bool keepsReactions(const v1::MessageReactions& reactions);
bool keepsPostMeta(const v1::ChannelPostMeta& meta);

// Read marks. Receiving never marks read: readSeq goes out only for the open
// chat in the focused window.
qint64 readSeqToSend(qint64 mark, bool openInFocusedWindow);
struct SentMark {
    qint64 deliveredSeq = 0;
    qint64 readSeq = 0;
};
struct MarkContext {
    bool isOpenChat = false;
    bool appOnScreen = false;
};
// Whether the chat's mark is still pending after the server's reply.
bool markStaysPending(qint64 pendingMark, const SentMark& sent, const v1::UpdateReadStateAck& reply,
                      const MarkContext& context);
inline constexpr qint64 pendingRetryMs = 2000;

} // namespace zuno::sync
