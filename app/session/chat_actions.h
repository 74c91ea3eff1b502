#pragma once

#include "core/life_token.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

#include <functional>

namespace zuno {

class AccountScope;
class ConnectionProvider;
class ModelState;
class Notifier;
class ZunoConnection;

// Actions on whole chats, and the local-only marks of the chat list.
class ChatActions {
public:
    // Brings the chat list in line with the server's listing on that connection; never fails.
    using Reconcile = std::function<QCoro::Task<>(QPointer<ZunoConnection>)>;

    ChatActions(ConnectionProvider& connection, AccountScope& scope, Notifier& notifier, ModelState& state,
                Reconcile reconcile)
        : _connection(connection), _scope(scope), _notifier(notifier), _state(state),
          _reconcile(std::move(reconcile)) {}

    QCoro::Task<> setChatAutoDelete(qint64 chatId, quint32 seconds);
    QCoro::Task<qint64> openChatByUsername(QString username);
    QCoro::Task<qint64> favoritesChatId();
    // A call can name a chat this device has not loaded yet.
    QCoro::Task<> loadMissingCallChat(qint64 chatId);

    void toggleReplyKeyboard(qint64 chatId);
    void hideChatLocally(qint64 chatId);
    void unhideChatLocally(qint64 chatId);

private:
    // Adds the listed chats the model does not know yet; a failure only logs.
    QCoro::Task<> _adoptListedChats(QPointer<ZunoConnection> connection);

    ConnectionProvider& _connection;
    AccountScope& _scope;
    Notifier& _notifier;
    ModelState& _state;
    Reconcile _reconcile;
    core::LifeToken _life;
};

} // namespace zuno
