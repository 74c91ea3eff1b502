#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include "zuno/v1/model.pb.h"

#include <vector>

namespace zuno {

class AccountScope;
class ConnectionProvider;
class ReadModel;

// Actions on one message: one request on the current connection; what changes
// comes back as updates.
class MessageActions {
public:
    MessageActions(ConnectionProvider& connection, AccountScope& scope, const ReadModel& model)
        : _connection(connection), _scope(scope), _model(model) {}

    QCoro::Task<> toggleReaction(qint64 chatId, qint64 seq, QString emoji);
    QCoro::Task<> deleteMessage(qint64 chatId, qint64 seq);
    QCoro::Task<> pinMessage(qint64 chatId, qint64 seq);
    QCoro::Task<> unpinMessage(qint64 chatId);
    QCoro::Task<> reportMessage(qint64 chatId, qint64 seq, QString reason);
    QCoro::Task<> sendCallbackQuery(qint64 chatId, qint64 seq, QString callbackData);
    // Returns once the server took the new text; the edited message itself
    // arrives with the server's update.
    QCoro::Task<> editMessage(qint64 chatId, qint64 seq, QString text, std::vector<v1::Entity> entities);

private:
    ConnectionProvider& _connection;
    AccountScope& _scope;
    const ReadModel& _model;
};

} // namespace zuno
