#pragma once

#include "core/life_token.h"

#include <QCoro/QCoroTask>

namespace zuno {

class AccountScope;
class ConnectionProvider;
class ModelState;
class UpdateApplier;

// Renews, once after start-up, the comment data of the channel posts that came
// from the local database: they may be long out of date.
class PostMetaRefresh {
public:
    static constexpr int kSeqsPerRequest = 100;

    PostMetaRefresh(ConnectionProvider& connection, AccountScope& scope, ModelState& state, UpdateApplier& applier)
        : _connection(connection), _scope(scope), _state(state), _applier(applier) {}

    // Nothing while offline or when the chat's data is not stale. A failed or
    // interrupted refresh marks the chat stale again (while its model lasts),
    // and a failure is passed on.
    QCoro::Task<> refreshCachedPostMeta(qint64 chatId);

private:
    ConnectionProvider& _connection;
    AccountScope& _scope;
    ModelState& _state;
    UpdateApplier& _applier;
    core::LifeToken _life;
};

} // namespace zuno
