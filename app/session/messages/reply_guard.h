#pragma once

#include "core/life_token.h"

#include <QPointer>
#include <QtGlobal>

#include <optional>

namespace zuno {

class AccountScope;
class ConnectionProvider;
class ModelState;
class ZunoConnection;

// Taken before a request: whether its reply, when it comes, may still be
// written into the model. It may when the connection it was asked on is still
// the session's and the sign-in, its generation and the model (a reset or a
// sign-out makes a new one) are all the same.
class ReplyGuard {
public:
    ReplyGuard(const ConnectionProvider& provider, const AccountScope& scope, const ModelState& state,
               ZunoConnection* asked);
    // Asked on the current connection by a part that may go before the reply comes.
    ReplyGuard(const core::LifeToken& life, const ConnectionProvider& provider, const AccountScope& scope,
               const ModelState& state);

    // The connection asked on; null once it is gone.
    ZunoConnection* connection() const;
    bool stillCurrent() const;

private:
    const ConnectionProvider& _provider;
    const AccountScope& _scope;
    const ModelState& _state;
    std::optional<core::LifeToken::Watch> _alive;
    QPointer<ZunoConnection> _asked;
    qint64 _generation = 0;
    std::optional<quint64> _token;
    std::optional<qint64> _accountId;
};

} // namespace zuno
