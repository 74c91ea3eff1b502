/*
 * Takes a session through registration, login, restoring a stored sign-in and refreshing its
 * tokens against a test service. Most tests prepare an account and often a stored token pair,
 * create the session, start it and wait for the online or authRequired state. They then compare
 * the requests the service received with the sign-in left in the store. The expiry of access
 * tokens is set relative to the fixture's clock, and that choice decides whether the session tries
 * the access token or goes for a refresh. Tests that loop over cases end the session after each
 * one, so that the next starts with a new one.
 */
#include "session_loop_peer.h"

#include "protocol/api_error.h"
#include "store/prefs_store.h"
#include "domain/auth_rules.h"
#include "session/session_errors.h"

namespace zuno::looptest {
namespace {

using Body = v1::Envelope::BodyCase;

class SessionAuthTest : public LoopFixture {};

// The request order proves the path: a greeting, then the registration on the same socket, with no
// second connection once the session goes online.
TEST_F(SessionAuthTest, RegisterSignsInAndGoesOnlineOnTheSameConnection) {
    auto& s = newSession();
    AuthenticateOptions options;
    // This flag makes authenticate create an account. Without it the same call logs in to an
    // existing one.
    options.register_ = true;
    options.username = QStringLiteral("boris");
    options.displayName = QStringLiteral("Boris");
    runTask(s.authenticate(QStringLiteral("boris@example.com"), QString::fromLatin1(kPassword), url(), options));

    ASSERT_TRUE(waitForOnline());
    ASSERT_TRUE(s.account());
    EXPECT_EQ(s.account()->username(), "boris");
    EXPECT_EQ(service.endpoint(0).webSocketCount(), 1); // the sign-in connection was adopted
    const auto req = requests();
    // A lower bound, as more requests may follow once the session is online. Only the first two
    // are fixed.
    ASSERT_GE(req.size(), 2u);
    EXPECT_EQ(req[0], Body::kHello);
    EXPECT_EQ(req[1], Body::kRegister);
    // Index 1 is the registration, since the hello takes index 0.
    const auto& sent = service.endpoint(0).received()[1].envelope.register_();
    EXPECT_EQ(sent.device_info().device_type(), zuno::client::deviceType);
    EXPECT_EQ(sent.device_info().client_version(), "1.0.91");

    const auto saved = stored();
    // The record must hold all that a later restore needs: the account, the addresses, the
    // server's epoch, the refresh token and the session id.
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->accountId, s.account()->id());
    EXPECT_EQ(saved->urls, QStringList{url()});
    EXPECT_EQ(saved->loginServer, url());
    EXPECT_EQ(saved->serverEpoch, u"epoch-1");
    EXPECT_FALSE(saved->refresh.isEmpty());
    EXPECT_FALSE(saved->sessionId.isEmpty());
}

// Login takes either an e-mail or a nickname, the latter through the options. A wrong password and
// an unknown nickname are refused with the same code.
TEST_F(SessionAuthTest, LoginByNicknameOrEmailAndItsRefusals) {
    const qint64 anna = addAnna();
    struct Case {
        const char* name;
        std::optional<QString> email;
        std::optional<QString> nickname;
        QString password;
        std::optional<v1::ErrorCode> error;
    };
    // The refusals come first, so nothing has been stored yet when they check that the store is
    // empty.
    const Case cases[] = {
        {"wrong password", QStringLiteral("anna@example.com"), std::nullopt, QStringLiteral("wrong"),
         v1::ERROR_CODE_UNAUTHORIZED},
        {"unknown nickname", std::nullopt, QStringLiteral("nobody"), QString::fromLatin1(kPassword),
         v1::ERROR_CODE_UNAUTHORIZED},
        {"by nickname", std::nullopt, QStringLiteral("anna"), QString::fromLatin1(kPassword), std::nullopt},
        {"by e-mail", QStringLiteral("anna@example.com"), std::nullopt, QString::fromLatin1(kPassword), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto& s = newSession();
        AuthenticateOptions options;
        options.nickname = c.nickname;
        if (c.error) {
            try {
                runTask(s.authenticate(c.email, c.password, url(), options));
                ADD_FAILURE() << "signed in";
            } catch (const ZunoApiError& e) {
                EXPECT_EQ(e.code(), *c.error);
            }
            // A refused login leaves the session as if it had never been tried: idle, with no
            // account and nothing saved.
            EXPECT_EQ(s.state(), SessionState::idle);
            EXPECT_FALSE(s.account());
            EXPECT_FALSE(stored());
        } else {
            runTask(s.authenticate(c.email, c.password, url(), options));
            ASSERT_TRUE(waitForOnline());
            EXPECT_EQ(s.account()->id(), anna);
            // Each successful case signs out again, so its sign-in isn't carried over into the
            // next one.
            runTask(s.logout());
        }
        endSession();
    }
}

// The e-mail is new and only the nickname is taken, so the conflict comes from the nickname alone.
TEST_F(SessionAuthTest, RegisteringATakenNicknameIsAConflict) {
    addAnna();
    auto& s = newSession();
    AuthenticateOptions options;
    options.register_ = true;
    options.username = QStringLiteral("anna");
    options.displayName = QStringLiteral("Другая Анна");
    try {
        runTask(s.authenticate(QStringLiteral("other@example.com"), QString::fromLatin1(kPassword), url(), options));
        FAIL() << "registered";
    } catch (const ZunoApiError& e) {
        EXPECT_EQ(e.code(), v1::ERROR_CODE_CONFLICT);
    }
    EXPECT_FALSE(stored());
    EXPECT_TRUE(waitUntil([&] { return service.endpoint(0).webSocketCount() == 0; }, 3s)); // closed again
}

// The access token's expiry equals the current time, and that already counts as expired. The
// refresh therefore follows the hello directly, without a token request bound to be refused.
TEST_F(SessionAuthTest, ExpiredAccessTokenGoesStraightToTheRefresh) {
    const qint64 anna = addAnna();
    auto auth = storedSignIn(anna, {url()});
    // "exp" is this very second: not sent while a refresh token is held.
    auth.access = service.issueAccessToken(auth.sessionId, clock->now());
    store(auth);
    auto& s = newSession();
    runTask(s.restore());
    ASSERT_TRUE(waitForOnline());

    const auto req = requests();
    ASSERT_GE(req.size(), 2u);
    EXPECT_EQ(req[0], Body::kHello);
    EXPECT_EQ(req[1], Body::kTokenRefresh);
    EXPECT_EQ(std::count(req.begin(), req.end(), Body::kTokenAuth), 0);
    const auto saved = stored();
    ASSERT_TRUE(saved);
    // A refresh replaces both tokens, and the new pair must reach the store as well as the
    // session's memory, while the session id stays the same.
    EXPECT_NE(saved->refresh, auth.refresh);
    EXPECT_NE(saved->access, auth.access);
    EXPECT_EQ(saved->sessionId, auth.sessionId); // the refresh names the same session
    EXPECT_EQ(Peer::refreshToken(s), saved->refresh);
}

// The counterpart of the expired case: the access token is still good, so it goes out right after
// the hello and the stored refresh token is left as it was.
TEST_F(SessionAuthTest, ValidAccessTokenIsUsedWithoutRefresh) {
    const qint64 anna = addAnna();
    const auto auth = storedSignIn(anna, {url()});
    store(auth);
    auto& s = newSession();
    runTask(s.restore());
    ASSERT_TRUE(waitForOnline());
    const auto req = requests();
    ASSERT_GE(req.size(), 2u);
    EXPECT_EQ(req[1], Body::kTokenAuth);
    EXPECT_EQ(std::count(req.begin(), req.end(), Body::kTokenRefresh), 0);
    EXPECT_EQ(stored()->refresh, auth.refresh);
}

// The service answers a token request with a different account than the one stored. The session
// must not switch over: it keeps Anna, leaves the stored record untouched and stops.
TEST_F(SessionAuthTest, TokenReplyForAnotherAccountEndsInAuthRequiredAndStoresNothing) {
    const qint64 anna = addAnna();
    const qint64 other = service.addAccount({QStringLiteral("mallory"), QStringLiteral("m@example.com"),
                                             QString::fromLatin1(kPassword), QStringLiteral("M")});
    struct Case {
        const char* name;
        Body answeredAsOther;
        qint64 accessExpiresInSecs; // an expired access token goes straight to the refresh
    };
    // The expiry picks the request under test: 3600 seconds ahead leads to token auth, 60 seconds
    // ago leads to the refresh.
    const Case cases[] = {
        {"token auth", Body::kTokenAuth, 3600},
        {"refresh", Body::kTokenRefresh, -60},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto auth = storedSignIn(anna, {url()});
        auth.access = service.issueAccessToken(auth.sessionId, clock->now().addSecs(c.accessExpiresInSecs));
        store(auth);
        service.answerTokenRequestAs(c.answeredAsOther, other);

        auto& s = newSession();
        runTask(s.restore());
        ASSERT_TRUE(waitForState(SessionState::authRequired));
        EXPECT_EQ(s.account()->id(), anna);
        // Compares the whole record, so a change to any one of its compared fields would show.
        EXPECT_EQ(stored(), auth);
        EXPECT_EQ(Peer::refreshToken(s), auth.refresh);
        EXPECT_FALSE(Peer::reconnectPending(s)); // no reconnect until a new sign-in
        // Takes the override back, or it would still be set on the service when the next case
        // runs.
        service.answerTokenRequestAs(c.answeredAsOther, std::nullopt);
        endSession();
    }
}

// With no refresh token to fall back on, the expired access token is tried all the same. When it
// is refused there is nothing left to try, so the user has to sign in again.
TEST_F(SessionAuthTest, RefusedTokensWithoutRefreshTokenNeedSignIn) {
    const qint64 anna = addAnna();
    auto auth = storedSignIn(anna, {url()});
    auth.access = service.issueAccessToken(auth.sessionId, clock->now().addSecs(-60));
    auth.refresh.clear();
    store(auth);
    auto& s = newSession();
    runTask(s.restore());
    ASSERT_TRUE(waitForState(SessionState::authRequired));
    const auto req = requests();
    EXPECT_EQ(std::count(req.begin(), req.end(), Body::kTokenAuth), 1); // sent although expired
    EXPECT_EQ(std::count(req.begin(), req.end(), Body::kTokenRefresh), 0);
}

// The pair in the store can change between the start of a restore and the refresh. The session has
// to use the newer refresh token, not the one it started with.
TEST_F(SessionAuthTest, APairStoredElsewhereMeanwhileIsUsedForTheRefresh) {
    const qint64 anna = addAnna();
    auto auth = storedSignIn(anna, {url()});
    auth.access = service.issueAccessToken(auth.sessionId, clock->now().addSecs(-60));
    store(auth);
    // The server's greeting waits for the test: in between, another process
    // signs in anew and stores its pair, whatever the machine's speed.
    service.setReplyDelay(Body::kHello, 1000ms, 1);
    auto& s = newSession();
    runTask(s.restore());
    // The hello has arrived but its answer is held back by the clock, so the pair is swapped
    // before the session can send any token.
    ASSERT_TRUE(waitUntil([&] {
        const auto req = requests();
        return std::count(req.begin(), req.end(), Body::kHello) >= 1;
    }));
    const auto tokens = service.signIn(anna);
    auto newer = auth;
    newer.access = tokens.accessToken;
    newer.refresh = tokens.refreshToken;
    store(newer);
    // Lets the held greeting out, one second after it was asked for.
    clock->advance(1000);
    ASSERT_TRUE(waitForOnline());

    std::vector<std::string> refreshes;
    for (const auto& r : service.endpoint(0).received()) {
        if (r.envelope.body_case() == Body::kTokenRefresh)
            refreshes.push_back(r.envelope.token_refresh().refresh_token());
    }
    // Exactly one refresh: the old token isn't tried first.
    ASSERT_EQ(refreshes.size(), 1u);
    EXPECT_EQ(refreshes[0], tokens.refreshToken.toStdString());
    // Polled, because the session's own token and the stored one may come to agree only a moment
    // after the session is online.
    EXPECT_TRUE(waitUntil([&] { return stored()->refresh == *Peer::refreshToken(s); }));
}

// Here the pair is handed in by the caller, and nothing was stored before. The call returns the
// account, and the test then waits for online before reading the store.
TEST_F(SessionAuthTest, LoginWithTokensKeepsTheGivenRefreshTokenWhenTheReplyHasNone) {
    const qint64 anna = addAnna();
    const auto tokens = service.signIn(anna);
    auto& s = newSession();
    const v1::Account account = runTask(s.loginWithTokens(tokens.accessToken, tokens.refreshToken, url()));
    EXPECT_EQ(account.id(), anna);
    ASSERT_TRUE(waitForOnline());
    // Token auth answers without tokens of its own: the given pair stays.
    EXPECT_EQ(stored()->refresh, tokens.refreshToken);
    EXPECT_EQ(stored()->access, tokens.accessToken);
}

// Choosing a built-in address moves it to the front and keeps the other as second choice. An
// address outside the list stands alone, so the session doesn't turn to the built-in ones.
TEST_F(SessionAuthTest, SignInEndpointsFollowTheBuiltInList) {
    auto& s = newSession();
    const QStringList builtIn = ZunoSession::defaultEndpoints();
    ASSERT_EQ(builtIn.size(), 2);
    Peer::setSignInEndpoints(s, builtIn[1]);
    EXPECT_EQ(Peer::endpoints(s), (QStringList{builtIn[1], builtIn[0]}));
    Peer::setSignInEndpoints(s, builtIn[0]);
    EXPECT_EQ(Peer::endpoints(s), builtIn);
    Peer::setSignInEndpoints(s, QStringLiteral("wss://own.example/ws"));
    EXPECT_EQ(Peer::endpoints(s), QStringList{QStringLiteral("wss://own.example/ws")});
}

TEST_F(SessionAuthTest, SignInOfAnotherAccountDropsTheFirstOnesDatabase) {
    // Without the secure store only an account with a database key in preferences gets a database.
    secrets.setAvailable(false);
    const qint64 anna = addAnna();
    // The key is filed under account and server together. Anna therefore gets a database here,
    // while the account registered below has no key and gets none.
    scopedPrefs.prefs().setString(PrefsZunoStore::_dbKey(StoreScope::of(anna, url())), QStringLiteral("1b4e28ba-2fa1-41d2-883f-0016d3cca427"));
    auto& s = newSession();
    runTask(s.authenticate(QStringLiteral("anna@example.com"), QString::fromLatin1(kPassword), url()));
    ASSERT_TRUE(waitForOnline());
    ASSERT_TRUE(s.localDb());
    // A chat that belongs to Anna alone, used at the end to detect data carried over to the next
    // account.
    s.localDb()->upsertChat([] {
        v1::Chat chat;
        chat.set_id(9);
        chat.set_type(v1::CHAT_TYPE_GROUP);
        chat.set_title("Annas");
        return chat;
    }());

    AuthenticateOptions options;
    options.register_ = true;
    options.username = QStringLiteral("boris");
    options.displayName = QStringLiteral("Boris");
    // The same session signs in again without a logout in between, so authenticate itself has to
    // let go of the first account's data.
    runTask(s.authenticate(QStringLiteral("boris@example.com"), QString::fromLatin1(kPassword), url(), options));
    ASSERT_TRUE(waitForOnline());
    EXPECT_NE(s.account()->id(), anna);
    // Both must be gone: the open database, and the title of chat 9, which the new account must
    // not see.
    EXPECT_FALSE(s.localDb());
    EXPECT_FALSE(s.chatTitle(9));
}

} // namespace
} // namespace zuno::looptest
