#pragma once

#include "core/life_token.h"
#include "session/model_state.h"
#include "session/session_context.h"

#include <optional>

namespace zuno {

// Taken before a request: whether its reply may still be written into the model.
// It may not once the part that asked has gone, the connection it was asked on
// is no longer the current one, or the sign-in or the model moved on.
class ReplyGuard {
public:
    ReplyGuard(const core::LifeToken& life, const ConnectionProvider& connection, const AccountScope& scope,
               const ModelState& state)
        : _alive(life.watch()), _connection(connection), _scope(scope), _state(state),
          _asked(connection.current()), _generation(scope.generation()), _token(state.token()),
          _accountId(scope.myAccountId()) {}

    bool stillCurrent() const {
        return _alive && _token && _connection.isCurrent(_asked) && _scope.generation() == _generation
               && _state.token() == _token && _scope.myAccountId() == _accountId;
    }

private:
    core::LifeToken::Watch _alive;
    const ConnectionProvider& _connection;
    const AccountScope& _scope;
    const ModelState& _state;
    const ZunoConnection* _asked;
    qint64 _generation;
    std::optional<quint64> _token;
    std::optional<qint64> _accountId;
};

} // namespace zuno
