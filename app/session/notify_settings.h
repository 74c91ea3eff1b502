#pragma once

#include "core/life_token.h"

#include "zuno/v1/notification.pb.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>

#include <optional>

namespace zuno {

class AccountScope;
class ConnectionProvider;
class MessageNotifications;
class ModelState;
class Notifier;
class ZunoConnection;

// The three ways the user silences chats: the chat mute (also kept in the
// local database, so it holds before the first connection), the account's
// notification preferences and the per-chat rules. Each change goes to the
// server; what the toasts decide from lives in MessageNotifications.
class NotifySettings {
public:
    NotifySettings(ConnectionProvider& connection, AccountScope& scope, Notifier& notifier, ModelState& state,
                   MessageNotifications& notifications)
        : _connection(connection), _scope(scope), _notifier(notifier), _state(state), _notifications(notifications) {}

    // Once the server took it, the mute holds even when the database refuses it (logged).
    QCoro::Task<> setChatMute(qint64 chatId, bool muted);
    // Shown at once; a refusal puts the previous preferences back unless
    // something replaced them meanwhile.
    QCoro::Task<> setNotificationPrefs(v1::NotificationPrefs prefs);
    // The server's list as it came; the cached rules stay as they are.
    QCoro::Task<QList<v1::ChatNotifyRule>> listChatNotifyRules();
    // No rule removes the chat's rule.
    QCoro::Task<> setChatNotifyRule(qint64 chatId, std::optional<v1::ChatNotifyRule> rule);

    // The muted chats into the meta row "muted_chats"; raises what the database raises.
    void _persistMutes();
    // Adds the stored muted chats to the model; never fails.
    void _restoreMutes();
    // The preferences and rules the server keeps, on an adopted connection; never fails.
    QCoro::Task<> _refreshNotifyPrefs(QPointer<ZunoConnection> connection);

private:
    ConnectionProvider& _connection;
    AccountScope& _scope;
    Notifier& _notifier;
    ModelState& _state;
    MessageNotifications& _notifications;
    core::LifeToken _life;
};

} // namespace zuno
