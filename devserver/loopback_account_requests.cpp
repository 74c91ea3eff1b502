// Sign-in (registration, password, token, refresh) and the account's sign-in sessions.
#include "devserver/loopback_modules.h"

#include "core/clock.h"

#include <memory>

namespace testsupport {

namespace v1 = zuno::v1;
using v1::Envelope;
using Client = LoopbackState::Client;

namespace {

QDateTime now() { return core::Clock::I().now(); }

QString text(const std::string& utf8) { return QString::fromStdString(utf8); }

ServiceError unauthorized(const char* why) { return {v1::ERROR_CODE_UNAUTHORIZED, QString::fromUtf8(why)}; }
ServiceError banned() { return {v1::ERROR_CODE_ACCOUNT_BANNED, QStringLiteral("аккаунт заблокирован")}; }

// Holds no state beyond the reference to LoopbackState, which must outlive it. A method fills in
// its answer or throws ServiceError. The sign-in methods write the account and session ids into
// Client, and the session methods below read them from there.
class AccountRequests {
public:
    explicit AccountRequests(LoopbackState& state) : _s(state) {}

    // create() throws before it stores anything, so a refused registration leaves neither an
    // account nor a session. A new account is signed in at once, with no separate login.
    v1::AuthResult registerAccount(Client& client, const v1::RegisterRequest& request) {
        LoopbackAccounts::NewAccount spec;
        spec.email = text(request.email());
        spec.password = text(request.password());
        spec.username = text(request.username());
        spec.displayName = text(request.display_name());
        const qint64 id = _s.accounts.create(spec);
        return _signedIn(client, _s.accounts.openSession(id, request.device_info()));
    }

    v1::AuthResult login(Client& client, const v1::LoginRequest& request) {
        const QString email = text(request.email()).trimmed();
        const QString nickname = text(request.nickname()).trimmed();
        // Exactly one of the two must be given: the isEmpty() results are equal both when neither
        // is filled in and when both are. Trimming comes first, so an email of nothing but spaces
        // counts as absent.
        if (email.isEmpty() == nickname.isEmpty())
            throw ServiceError{v1::ERROR_CODE_BAD_REQUEST, QStringLiteral("нужен email или username")};
        auto* record = email.isEmpty() ? _s.accounts.findByUsername(nickname) : _s.accounts.findByEmail(email);
        // One answer for an unknown name and a wrong password, so neither can be probed.
        if (!record || !_s.accounts.passwordMatches(*record, text(request.password())))
            throw unauthorized("неверный логин или пароль");
        // Checked after the password, so only a caller who knows the password learns of the ban.
        if (record->account.banned())
            throw banned();
        // Each login opens a session of its own; the account's other sessions keep their tokens.
        return _signedIn(client, _s.accounts.openSession(record->account.id(), request.device_info()));
    }

    v1::AuthResult tokenAuth(Client& client, const v1::TokenAuthRequest& request) {
        // An impostor set for this kind of request replaces the whole check: the token is not read
        // and the client's ids stay as they were.
        if (auto impostor = _impostorAnswer(Envelope::kTokenAuth))
            return *impostor;
        const auto claims = _s.accounts.verifyAccessToken(text(request.access_token()));
        if (!claims)
            throw unauthorized("токен недействителен");
        // The verification above leaves expiry to this line. The second named by "exp" is already
        // too late: with exp 1000 the token passes at 999 and is refused at 1000.
        if (now().toSecsSinceEpoch() >= claims->exp)
            throw unauthorized("токен истёк");
        // Comes before the lookup and before lastUsedAt is renewed, so the checks below see the
        // session as this call left it, and the present request does not count as earlier use.
        _s.endIdleSessions(claims->accountId, now());
        auto* session = _s.accounts.session(claims->sessionId);
        const auto* record = _s.accounts.find(claims->accountId);
        // A good signature proves only that the token was made with this key. The session may have
        // been revoked or replaced since, and must belong to the account the token names. The
        // token of an impostor answer ends here too, as its session was never stored.
        if (!session || session->revoked || session->accountId != claims->accountId || !record)
            throw unauthorized("сеанс завершён");
        if (record->account.banned())
            throw banned();
        // Written only after the last check, so a refused token leaves the connection signed in as
        // it was before, or not at all.
        client.accountId = record->account.id();
        client.sessionId = session->sessionId;
        session->lastUsedAt = now();

        // The token stays the client's; only the account and the session come back.
        v1::AuthResult result;
        *result.mutable_account() = record->account;
        result.set_session_id(session->sessionId.toStdString());
        // The token's own expiry, given back unchanged: signing in with a token does not prolong
        // it.
        result.mutable_access_expires_at()->set_seconds(claims->exp);
        return result;
    }

    v1::AuthResult tokenRefresh(Client& client, const v1::TokenRefreshRequest& request) {
        if (auto impostor = _impostorAnswer(Envelope::kTokenRefresh))
            return *impostor;
        auto* session = _s.accounts.sessionByRefreshToken(text(request.refresh_token()));
        // Which account to go through is known only from the session found, so the lookup has to
        // come first here, unlike in tokenAuth. The pointer is read again below, which relies on
        // the entry staying in the map.
        if (session)
            _s.endIdleSessions(session->accountId, now());
        // An unknown, a revoked and an expired token get the same answer.
        if (!session || session->revoked || now() >= session->refreshExpiresAt)
            throw unauthorized("refresh-токен недействителен");
        const auto* record = _s.accounts.find(session->accountId);
        if (!record)
            throw unauthorized("сеанс завершён");
        if (record->account.banned())
            throw banned();
        // The same session goes on under its old id with new tokens. Its stored refresh hash is
        // overwritten, so the token just used finds nothing next time.
        return _signedIn(client, *session);
    }

    v1::ListSessionsResult listSessions(const Client& client, const v1::ListSessionsRequest& request) {
        const QString current = text(request.current_session_id());
        // The asking connection is in use now, whatever it last signed in with.
        if (auto* own = _s.accounts.session(client.sessionId))
            own->lastUsedAt = now();
        // After the renewal above, so the asking session is not taken for an idle one.
        _s.endIdleSessions(client.accountId, now());
        v1::ListSessionsResult result;
        for (const auto* session : _s.accounts.sessionsOf(client.accountId)) {
            // sessionsOf() returns revoked sessions as well, so they are left out here.
            if (session->revoked)
                continue;
            auto* info = result.add_sessions();
            info->set_session_id(session->sessionId.toStdString());
            // Compared with the id sent in the request, not with client.sessionId; if it matches
            // none of the sessions, none is marked.
            info->set_current(session->sessionId == current);
            info->set_device_type(session->device.device_type());
            info->set_device_model(session->device.device_model());
            info->set_os_version(session->device.os_version());
            info->set_client_version(session->device.client_version());
            setTimestamp(info->mutable_created_at(), session->createdAt);
            setTimestamp(info->mutable_last_used_at(), session->lastUsedAt);
            // A session is shown as lasting as long as its refresh token, so this time moves
            // forward whenever new tokens are issued.
            setTimestamp(info->mutable_expires_at(), session->refreshExpiresAt);
        }
        return result;
    }

    void revokeSession(const Client& client, const QString& sessionId) {
        const auto* session = _s.accounts.session(sessionId);
        // Another account's session is answered just like an unknown or already revoked one, so a
        // caller cannot find out which ids exist.
        if (!session || session->revoked || session->accountId != client.accountId)
            throw ServiceError{v1::ERROR_CODE_NOT_FOUND, QStringLiteral("сеанс не найден")};
        _s.revokeSession(sessionId);
    }

    // keepSessionId is only compared, not looked up: if it is none of the active sessions, every
    // one of them is revoked, the asking one included.
    void revokeOtherSessions(const Client& client, const QString& keepSessionId) {
        const qint64 accountId = client.accountId; // the client's own entry may be signed out below
        for (const QString& id : _s.activeSessions(accountId))
            if (id != keepSessionId)
                _s.revokeSession(id);
    }

private:
    // The common end of registration, login and refresh. The session must be the stored entry
    // itself, because issue() writes the token hashes into it; with a copy, no later lookup would
    // find the tokens. Its account must exist, as the result of find() is used without a check.
    v1::AuthResult _signedIn(Client& client, LoopbackAccounts::SignIn& session) {
        const auto tokens = _s.accounts.issue(session, _s.epoch);
        client.accountId = session.accountId;
        client.sessionId = session.sessionId;
        v1::AuthResult result;
        *result.mutable_account() = _s.accounts.find(session.accountId)->account;
        result.set_access_token(tokens.accessToken.toStdString());
        result.set_refresh_token(tokens.refreshToken.toStdString());
        setTimestamp(result.mutable_access_expires_at(), tokens.accessExpiresAt);
        result.set_resume_token(tokens.resumeToken.toStdString());
        result.set_session_id(session.sessionId.toStdString());
        return result;
    }

    // Gives the answer that signs the client in as another account than its token names, or
    // nullopt to let the ordinary path go on, also when the chosen account does not exist. It has
    // no Client to change, so the connection gains no rights from it.
    std::optional<v1::AuthResult> _impostorAnswer(Envelope::BodyCase request) {
        auto it = _s.impostors.find(request);
        if (it == _s.impostors.end())
            return std::nullopt;
        const auto* record = _s.accounts.find(it->second);
        if (!record)
            return std::nullopt;
        // Tokens of a sign-in that does not exist: the client must not get anywhere with them.
        LoopbackAccounts::SignIn ghost;
        ghost.sessionId = QStringLiteral("sess-impostor");
        ghost.accountId = record->account.id();
        v1::AuthResult result;
        *result.mutable_account() = record->account;
        // Properly signed and not yet expired, so it looks real to the client, but its session id
        // leads to no stored session.
        result.set_access_token(
            _s.accounts.accessToken(ghost, now().addSecs(_s.accounts.accessLifetimeSecs)).toStdString());
        result.set_refresh_token("impostor-refresh");
        result.set_resume_token("impostor-resume");
        result.set_session_id(ghost.sessionId.toStdString());
        return result;
    }

    LoopbackState& _s;
};

} // namespace

// The four sign-in requests are open to anyone, since the connection has no account yet. The three
// session requests rely on client.accountId and leave the access argument to its default.
void addAccountRequests(RequestTable& table, LoopbackState& state) {
    using Access = RequestTable::Access;
    // Shared by the handlers; lives as long as the table holds one of them.
    auto requests = std::make_shared<AccountRequests>(state);
    table.add(
        Envelope::kRegister,
        [requests](Client& client, const Envelope& request, Envelope& reply) {
            *reply.mutable_auth_result() = requests->registerAccount(client, request.register_());
        },
        Access::anyone);
    table.add(
        Envelope::kLogin,
        [requests](Client& client, const Envelope& request, Envelope& reply) {
            *reply.mutable_auth_result() = requests->login(client, request.login());
        },
        Access::anyone);
    table.add(
        Envelope::kTokenAuth,
        [requests](Client& client, const Envelope& request, Envelope& reply) {
            *reply.mutable_auth_result() = requests->tokenAuth(client, request.token_auth());
        },
        Access::anyone);
    table.add(
        Envelope::kTokenRefresh,
        [requests](Client& client, const Envelope& request, Envelope& reply) {
            *reply.mutable_auth_result() = requests->tokenRefresh(client, request.token_refresh());
        },
        Access::anyone);

    table.add(Envelope::kListSessions, [requests](Client& client, const Envelope& request, Envelope& reply) {
        *reply.mutable_list_sessions_result() = requests->listSessions(client, request.list_sessions());
    });
    table.add(Envelope::kRevokeSession, [requests](Client& client, const Envelope& request, Envelope& reply) {
        requests->revokeSession(client, text(request.revoke_session().session_id()));
        // Reached only if nothing was thrown; touching the empty field is what selects it as the
        // answer.
        reply.mutable_ok();
    });
    table.add(Envelope::kRevokeOtherSessions, [requests](Client& client, const Envelope& request, Envelope& reply) {
        requests->revokeOtherSessions(client, text(request.revoke_other_sessions().keep_session_id()));
        reply.mutable_ok();
    });
}

} // namespace testsupport
