#pragma once

#include "core/life_token.h"
#include "session/model_state.h"
#include "session/session_context.h"

#include <optional>

namespace zuno {

// What a reply must still find to patch the read model: its owner alive, the
// same loop generation, the same model (a reset or a sign-out changes the
// token) and the same signed-in account. Taken before the request, asked after.
class ModelWatch {
public:
    ModelWatch(const core::LifeToken& life, const AccountScope& scope, const ModelState& state)
        : _alive(life.watch()), _scope(&scope), _state(&state), _generation(scope.generation()),
          _token(state.token()), _accountId(scope.myAccountId()) {}

    // The same model of the same account, whatever the loop did meanwhile.
    bool sameModel() const {
        return _alive && _token && _state->token() == _token && _scope->myAccountId() == _accountId;
    }
    // The same model, and no new loop generation either.
    bool holds() const { return sameModel() && _scope->generation() == _generation; }

private:
    core::LifeToken::Watch _alive;
    const AccountScope* _scope;
    const ModelState* _state;
    qint64 _generation;
    std::optional<quint64> _token;
    std::optional<qint64> _accountId;
};

} // namespace zuno
