// ZunoSession's loaders on demand, its notification decisions and media-open reports.

#include "session/session.h"
#include "session/session_private.h"

namespace zuno {

// Forwards the session's calls to the parts behind its d pointer: history pages, comments and
// member lists to the history part, alerts, preferences and names to the notifications part,
// media-open reports to their own part. The two static-like conversions use no session state. No
// arguments are checked here, so ranges, failures and empty results are decided by the part that
// is called.
QCoro::Task<bool> ZunoSession::loadHistory(qint64 chatId, qint64 beforeSeq) {
    return d->history.loadHistory(chatId, beforeSeq);
}

QCoro::Task<std::optional<v1::MessagePage>> ZunoSession::loadCommentHistory(qint64 chatId, qint64 threadSeq,
                                                                            std::optional<qint64> beforeSeq) {
    return d->history.loadCommentHistory(chatId, threadSeq, beforeSeq);
}

QCoro::Task<std::optional<std::vector<ChatMemberInfo>>> ZunoSession::loadMembers(qint64 chatId, bool force) {
    return d->history.loadMembers(chatId, force);
}

v1::Account ZunoSession::peerFromMember(const ChatMemberInfo& row) { return HistoryLoader::peerFromMember(row); }

void ZunoSession::setDesktopAlerts(DesktopAlerts* alerts) { d->notifications.setAlerts(alerts); }

const std::optional<v1::NotificationPrefs>& ZunoSession::notificationPrefs() const {
    return d->notifications.notificationPrefs();
}

std::optional<NotifyDecision> ZunoSession::notifyDecisionFor(qint64 chatId) const {
    return d->notifications.notifyDecisionFor(chatId);
}

QString ZunoSession::memberName(qint64 chatId, qint64 accountId) const {
    return d->notifications.memberName(chatId, accountId);
}

// The zuno:: qualifier is needed: inside the member function the plain name finds the member
// first, and the call would recurse without end.
QString ZunoSession::messagePreview(const v1::Message& message) { return zuno::messagePreview(message); }

std::optional<QString> ZunoSession::mediaOpenScope() const { return d->mediaOpens.mediaOpenScope(); }

std::function<void()> ZunoSession::mediaOpenReporter(const v1::Attachment& attachment) {
    return d->mediaOpens.mediaOpenReporter(attachment);
}

} // namespace zuno
