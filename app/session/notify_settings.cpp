#include "session/notify_settings.h"

#include "core/errors.h"
#include "core/logging.h"
#include "domain/id_list.h"
#include "protocol/connection.h"
#include "session/model_state.h"
#include "session/notifications.h"
#include "session/session_context.h"
#include "store/local_db.h"

namespace zuno {

namespace {

const QString kMutesKey = QStringLiteral("muted_chats");
const QString kMutesQuery = QStringLiteral("SELECT value FROM meta WHERE key = 'muted_chats'");

// The server's mute value: -1 mutes with no end, 0 unmutes.
qint64 mutedUntil(bool muted) { return muted ? -1 : 0; }

} // namespace

QCoro::Task<> NotifySettings::setChatMute(qint64 chatId, bool muted) {
    auto& connection = _connection.require();
    const auto alive = _life.watch();
    const auto account = _scope.myAccountId();
    auto request = connection.setChatMute(chatId, mutedUntil(muted));
    co_await std::move(request);
    // Another account's mutes (and database) are not this answer's to change.
    if (!alive || _scope.myAccountId() != account)
        co_return;
    _state.model().setChatMuted(chatId, muted);
    try {
        _persistMutes();
    } catch (const std::exception& e) {
        // The server has the mute and the model shows it; the stored copy catches up with the next change.
        qCWarning(lcSession) << "storing the muted chats failed:" << e.what();
    }
    _notifier.notify();
}

QCoro::Task<> NotifySettings::setNotificationPrefs(v1::NotificationPrefs prefs) {
    auto& connection = _connection.require();
    const auto alive = _life.watch();
    const std::optional<v1::NotificationPrefs> previous = _notifications.notificationPrefs();
    _notifications.setNotificationPrefs(prefs);
    const quint64 mine = _notifications.prefsRevision();
    _notifier.notify(); // the switch moves at once
    auto request = connection.setNotificationPrefs(std::move(prefs));
    try {
        co_await std::move(request);
    } catch (...) {
        // A later change (or another account) owns the preferences now: leave them.
        if (alive && _notifications.prefsRevision() == mine) {
            _notifications.setNotificationPrefs(previous);
            _notifier.notify();
        }
        throw;
    }
}

QCoro::Task<QList<v1::ChatNotifyRule>> NotifySettings::listChatNotifyRules() {
    auto& connection = _connection.require();
    auto request = connection.listChatNotifyRules();
    co_return co_await std::move(request);
}

QCoro::Task<> NotifySettings::setChatNotifyRule(qint64 chatId, std::optional<v1::ChatNotifyRule> rule) {
    auto& connection = _connection.require();
    const auto alive = _life.watch();
    const auto account = _scope.myAccountId();
    auto request = connection.setChatNotifyRule(chatId, rule);
    co_await std::move(request);
    if (!alive || _scope.myAccountId() != account)
        co_return;
    _notifications.setNotifyRule(chatId, std::move(rule));
    _notifier.notify();
}

void NotifySettings::_persistMutes() {
    if (auto* db = _scope.db())
        db->executeMeta(kMutesKey, idListText(_state.model().mutedChats));
}

void NotifySettings::_restoreMutes() {
    auto* db = _scope.db();
    if (!db)
        return;
    try {
        const auto rows = db->queryMeta(kMutesQuery);
        if (rows.isEmpty())
            return;
        // Added to what is there: a mute made before the database opened stays.
        for (qint64 chatId : parseIdList(rows.first().value(QStringLiteral("value")).toString()))
            _state.model().setChatMuted(chatId, true);
    } catch (const std::exception&) {
        // The mutes come back with the next change; the server keeps them meanwhile.
    }
}

QCoro::Task<> NotifySettings::_refreshNotifyPrefs(QPointer<ZunoConnection> connection) {
    const auto alive = _life.watch();
    const auto account = _scope.myAccountId();
    // Answers of a connection that is no longer the session's are not written.
    const auto stillOurs = [&] {
        return alive && _connection.isCurrent(connection.data()) && _scope.myAccountId() == account;
    };
    bool changed = false;
    try {
        if (!stillOurs())
            co_return;
        const quint64 before = _notifications.prefsRevision();
        auto reading = connection->getNotificationPrefs();
        v1::NotificationPrefs prefs = co_await std::move(reading);
        if (!stillOurs())
            co_return;
        // A change the user made meanwhile is newer than this answer.
        if (_notifications.prefsRevision() == before)
            _notifications.setNotificationPrefs(std::move(prefs));
        _notifications.clearNotifyRules();
        changed = true;
        auto listing = connection->listChatNotifyRules();
        const QList<v1::ChatNotifyRule> rules = co_await std::move(listing);
        if (!stillOurs())
            co_return;
        for (const auto& rule : rules) // a later rule for a chat replaces an earlier one
            _notifications.setNotifyRule(rule.chat_id(), rule);
    } catch (const std::exception& e) {
        qCDebug(lcSession) << "notification settings not refreshed:" << e.what();
    }
    if (changed && stillOurs())
        _notifier.notify();
}

} // namespace zuno
