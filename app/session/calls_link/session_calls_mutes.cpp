// ZunoSession's call history and its badge, chat mutes and notification settings.

#include "session/session.h"
#include "session/session_private.h"

namespace zuno {

// Not a coroutine: the task of the calls part is handed back as it is, so a failure reaches
// whoever awaits it.
QCoro::Task<QList<v1::CallHistoryEntry>> ZunoSession::callHistory() { return d->calls.callHistory(); }

// A reference into the calls part, not a copy. The next successful read replaces the list and a
// reset empties it, so copy it before holding it across a co_await.
const std::optional<QList<v1::CallHistoryEntry>>& ZunoSession::cachedCallHistory() const {
    return d->calls.cached();
}

int ZunoSession::missedCallsCount() { return d->calls.missedCallsCount(); }

void ZunoSession::markMissedCallsSeen() { d->calls.markMissedCallsSeen(); }

QCoro::Task<> ZunoSession::setChatMute(qint64 chatId, bool muted) {
    return d->notifySettings.setChatMute(chatId, muted);
}

// `prefs` is this function's own copy, so it can be moved on.
QCoro::Task<> ZunoSession::setNotificationPrefs(v1::NotificationPrefs prefs) {
    return d->notifySettings.setNotificationPrefs(std::move(prefs));
}

QCoro::Task<QList<v1::ChatNotifyRule>> ZunoSession::listChatNotifyRules() {
    return d->notifySettings.listChatNotifyRules();
}

QCoro::Task<> ZunoSession::setChatNotifyRule(qint64 chatId, std::optional<v1::ChatNotifyRule> rule) {
    return d->notifySettings.setChatNotifyRule(chatId, std::move(rule));
}

} // namespace zuno
