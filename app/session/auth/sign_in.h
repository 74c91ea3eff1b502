#pragma once

#include "core/life_token.h"
#include "store/prefs_store.h"

#include "zuno/v1/auth.pb.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace zuno {

class ZunoConnection;

// The signed-in account and its credentials: tokens, the server that issued
// them, the resume token and the stored copy of all of it.
class SignIn {
public:
    explicit SignIn(PrefsZunoStore& store) : _store(store) {}

    const std::optional<v1::Account>& account() const { return _account; }
    std::optional<qint64> accountId() const;
    void setAccount(std::optional<v1::Account> account) { _account = std::move(account); }

    const QString& loginServer() const { return _loginServer; }
    const QString& serverEpoch() const { return _serverEpoch; }
    void setServerEpoch(const QString& epoch) { _serverEpoch = epoch; }
    const QString& sessionId() const { return _sessionId; }
    const std::optional<QString>& accessToken() const { return _accessToken; }
    const std::optional<QString>& refreshToken() const { return _refreshToken; }
    std::optional<QString> resumeToken() const;
    const std::optional<SavedAuth>& saved() const { return _saved; }
    // A token to sign in with: an empty access token still gets a refresh.
    bool hasAnyToken() const;

    // What a restart finds: the stored sign-in, `fallbackServer` when it names none.
    void restore(const SavedAuth& saved, const QString& fallbackServer);
    // A fresh sign-in's answer on a connection to `loginServer`.
    void adopt(const v1::AuthResult& result, const QString& loginServer, const QString& serverEpoch);
    // Signed out: nothing is kept in memory.
    void clear();

    // The stored sign-in as it stands now, with `endpoints`.
    SavedAuth current(const QStringList& endpoints) const;
    QCoro::Task<> save(SavedAuth auth);
    // The server did not resume: the resume token goes, in memory and stored,
    // keeping a token pair that another process stored meanwhile.
    void forgetResumeToken();
    // The same in memory only.
    void dropResumeToken() { _resumeToken.clear(); }

    // The token check of a connection the server did not resume: the access
    // token, else a refresh. `superseded` says whether a reset overtook us.
    // True when the tokens were refreshed (and want storing). Throws
    // SessionAuthRequired when neither works for this account.
    QCoro::Task<bool> checkTokens(ZunoConnection& connection, std::function<bool()> superseded);
    // A token sign-in, unless the token has expired and a refresh can replace it;
    // none when the server refused it or it was not offered.
    static QCoro::Task<std::optional<v1::AuthResult>> tryAccess(ZunoConnection& connection, QString accessToken,
                                                                bool mayRefresh);

private:
    QCoro::Task<> _saveKeepingStoredPair(SavedAuth copy);
    // The stored pair when the store holds a newer one for this sign-in.
    void _adoptStoredPair(const std::optional<SavedAuth>& stored);

    PrefsZunoStore& _store;
    core::LifeToken _life;
    std::optional<v1::Account> _account;
    QString _loginServer, _serverEpoch, _resumeToken, _sessionId;
    std::optional<QString> _accessToken, _refreshToken;
    std::optional<SavedAuth> _saved;
};

} // namespace zuno
