/*
 * Copies the connection, generation, model token and account as they are when a request goes out,
 * and compares them with the live ones when the reply comes.
 */
#include "session/messages/reply_guard.h"

#include "protocol/connection.h"
#include "session/model_state.h"
#include "session/session_context.h"

namespace zuno {

ReplyGuard::ReplyGuard(const ConnectionProvider& provider, const AccountScope& scope, const ModelState& state,
                       ZunoConnection* asked)
    : _provider(provider), _scope(scope), _state(state), _asked(asked), _generation(scope.generation()),
      _token(state.token()), _accountId(scope.myAccountId()) {}

ReplyGuard::ReplyGuard(const core::LifeToken& life, const ConnectionProvider& provider, const AccountScope& scope,
                       const ModelState& state)
    : ReplyGuard(provider, scope, state, provider.current()) {
    // Set in the body because a delegating constructor cannot initialise members itself.
    _alive = life.watch();
}

ZunoConnection* ReplyGuard::connection() const { return _asked; }

bool ReplyGuard::stillCurrent() const {
    // Must come first: with the owner gone, the references read below may dangle.
    if (_alive && !*_alive)
        return false;
    // The token must be present, since two empty ones would compare equal and pass a guard taken
    // during sign-out.
    return _token && _provider.isCurrent(_asked) && _scope.generation() == _generation && _state.token() == _token
           && _scope.myAccountId() == _accountId;
}

} // namespace zuno
