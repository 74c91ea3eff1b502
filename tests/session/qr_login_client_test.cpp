/*
 * Checks the QR-login client in two layers. The static functions that read a body are fed
 * literals; the fixture tests then send request() and poll() over HTTP to a loopback server whose
 * answers can be scripted. Absent or unreadable data becomes an empty token or the status
 * "expired", while a wrong member type, a status other than 200, a timeout and a failed connection
 * are each thrown as their own exception.
 */
#include "session/auth/qr_login_client.h"

#include "domain/auth_rules.h"

#include "devserver/loopback_qr.h"
#include "support/run_task.h"
#include "support/scoped_env.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace zuno;

namespace {

// Qt gives an empty object for JSON that does not parse, so a typo in a literal would silently
// test the empty answer.
QJsonObject object(const char* json) { return QJsonDocument::fromJson(QByteArray(json)).object(); }

} // namespace

TEST(QrLoginClient, HttpBaseFromWs) {
    // ws becomes http and wss becomes https, the host is lower-cased and a port is kept, while
    // path and query are dropped; an https URL keeps its scheme.
    const std::pair<const char*, const char*> cases[] = {
        {"wss://ws.zuno.chat/ws", "https://ws.zuno.chat"},
        {"wss://ws.zuno.chat:8443/ws?x=1", "https://ws.zuno.chat:8443"},
        {"ws://127.0.0.1:5000/ws", "http://127.0.0.1:5000"},
        {"https://zuno.example/base/path", "https://zuno.example"},
        {"WSS://Host.Example/ws", "https://host.example"},
    };
    for (const auto& [ws, base] : cases)
        EXPECT_EQ(httpBaseFromWs(QString::fromLatin1(ws)), QString::fromLatin1(base)) << ws;
    EXPECT_EQ(QrLoginClient(QStringLiteral("wss://ws.zuno.chat/ws")).base(), u"https://ws.zuno.chat");
}

TEST(QrLoginClient, AnswersThatAreNoObjectReadAsEmpty) {
    for (const char* body : {"", "not json", "[1,2]", "\"text\"", "42", "null"}) {
        SCOPED_TRACE(body);
        const QJsonObject map = QrLoginClient::parseMap(QByteArray(body));
        EXPECT_TRUE(map.isEmpty());
        const QrLoginToken token = QrLoginClient::readToken(map);
        EXPECT_TRUE(token.token.isEmpty());
        EXPECT_EQ(token.expiresAtUnix, 0);
        const QrPollResult poll = QrLoginClient::readPoll(map);
        // With no status to read, the result is expired and not pending, so an unreadable answer
        // does not look like a code still waiting.
        EXPECT_EQ(poll.status, u"expired");
        EXPECT_FALSE(poll.hasTokens());
    }
}

TEST(QrLoginClient, ReadsTheAnswers) {
    const QrLoginToken token = QrLoginClient::readToken(object(R"({"token":"AbCdEfGh_-012345","expires_at_unix":1767269000.0})"));
    EXPECT_EQ(token.token, u"AbCdEfGh_-012345");
    EXPECT_EQ(token.expiresAtUnix, 1767269000);

    struct PollCase {
        const char* body;
        const char* status;
        bool hasTokens;
    };
    // hasTokens() needs both tokens present and not empty; a confirmed status with only one of
    // them is not enough. A null member counts as absent, so a null status reads as expired.
    const PollCase cases[] = {
        {R"({"status":"pending","session_id":""})", "pending", false},
        {R"({"session_id":"s"})", "expired", false},
        {R"({"status":"confirmed","access_token":"a","refresh_token":"r"})", "confirmed", true},
        {R"({"status":"confirmed","access_token":"a"})", "confirmed", false},
        {R"({"status":"confirmed","refresh_token":"r"})", "confirmed", false},
        {R"({"status":"confirmed","access_token":"","refresh_token":"r"})", "confirmed", false},
        {R"({"status":null,"access_token":null})", "expired", false},
    };
    for (const PollCase& c : cases) {
        const QrPollResult poll = QrLoginClient::readPoll(object(c.body));
        EXPECT_EQ(poll.status, QString::fromLatin1(c.status)) << c.body;
        EXPECT_EQ(poll.hasTokens(), c.hasTokens) << c.body;
    }
}

TEST(QrLoginClient, MembersOfTheWrongTypeFail) {
    // A member that is present with the wrong type throws, unlike a missing or null one, which
    // falls back to its default.
    EXPECT_THROW(QrLoginClient::readToken(object(R"({"token":5})")), DecodeError);
    EXPECT_THROW(QrLoginClient::readToken(object(R"({"token":"t","expires_at_unix":"soon"})")), DecodeError);
    // A time far outside any clock is bad input, not a number to convert.
    EXPECT_THROW(QrLoginClient::readToken(object(R"({"token":"t","expires_at_unix":1e20})")), DecodeError);
    EXPECT_EQ(QrLoginClient::readToken(object(R"({"token":"t","expires_at_unix":1766000000})")).expiresAtUnix,
              1766000000);
    EXPECT_THROW(QrLoginClient::readPoll(object(R"({"status":1})")), DecodeError);
    EXPECT_THROW(QrLoginClient::readPoll(object(R"({"status":"pending","session_id":7})")), DecodeError);
    EXPECT_THROW(QrLoginClient::readPoll(object(R"({"status":"confirmed","access_token":["a"]})")), DecodeError);
}

// The kind of system and the client only: model and system version go empty,
// so a server learns nothing of the hardware before sign-in.
TEST(QrLoginClient, TheRequestNamesTheSystemKindAndNothingOfTheMachine) {
    testsupport::ScopedManualClock clock;
    const QJsonObject body = QrLoginClient::requestBody();
    // keys() comes back sorted and the whole list is compared, so a field added to the request
    // fails here until the list is changed too.
    EXPECT_EQ(body.keys(), (QStringList{u"client_tz"_qs, u"client_version"_qs, u"device_model"_qs, u"device_type"_qs,
                                        u"os_version"_qs}));
    // toString() yields an empty string for a value of another type as well, so the comparisons
    // below mean something only once the types are checked.
    for (const QString& key : body.keys())
        EXPECT_TRUE(body.value(key).isString()) << key.toStdString();
    const QString type = body.value(u"device_type").toString();
    EXPECT_FALSE(type.isEmpty());
    EXPECT_EQ(type, type.toLower());
#ifdef Q_OS_WIN
    EXPECT_EQ(type, u"windows");
#elif defined(Q_OS_LINUX)
    EXPECT_EQ(type, u"linux");
#endif
    EXPECT_EQ(body.value(u"device_model").toString(), u"");
    EXPECT_EQ(body.value(u"os_version").toString(), u"");
    EXPECT_EQ(body.value(u"client_version").toString(), u"1.0.91");
    EXPECT_EQ(body.value(u"client_tz").toString(), clientTz());
    EXPECT_EQ(QrLoginHttpException(503).text(), u"QR-вход: сервер ответил 503");
}

namespace {

using testsupport::LoopbackQr;
using testsupport::LoopbackServer;
using testsupport::runTask;

// The client against the QR endpoints of a loopback server, as the session's
// WebSocket URL names it.
struct QrLoginHttp : ::testing::Test {
    testsupport::ScopedManualClock clock;
    LoopbackServer server;
    // The order of these members matters: the QR routes are set up on the server and the client
    // takes its URL, so the server has to exist first.
    LoopbackQr qr{server};
    QrLoginClient client{server.wsUrl().toString()};

    static LoopbackServer::HttpAnswer answer(int status, QByteArray body = {}) {
        LoopbackServer::HttpAnswer a;
        a.status = status;
        a.body = std::move(body);
        return a;
    }
};

} // namespace

TEST_F(QrLoginHttp, RequestThenPollUntilConfirmed) {
    const QrLoginToken code = runTask(client.request());
    ASSERT_EQ(qr.tokens(), QStringList{code.token});
    // 120 seconds is the lifetime the loopback server gives when none is set. The clock stands
    // still, so the equality is exact.
    EXPECT_EQ(code.expiresAtUnix, clock->now().toSecsSinceEpoch() + 120);
    const auto posts = server.httpRequestsTo("/qr/login");
    ASSERT_FALSE(posts.empty());
    EXPECT_EQ(posts.front().method, "POST");
    EXPECT_EQ(posts.front().header("content-type"), "application/json");
    ASSERT_EQ(qr.requestBodies().size(), 1u);
    EXPECT_EQ(qr.requestBodies()[0], QrLoginClient::requestBody());
    EXPECT_EQ(qr.requestBodies()[0].value(u"device_model"), QJsonValue(u""_qs));
    EXPECT_EQ(qr.requestBodies()[0].value(u"os_version"), QJsonValue(u""_qs));

    QrPollResult poll = runTask(client.poll(code.token));
    EXPECT_EQ(poll.status, u"pending");
    EXPECT_FALSE(poll.hasTokens());

    qr.confirm(code.token, QStringLiteral("access-1"), QStringLiteral("refresh-1"));
    poll = runTask(client.poll(code.token));
    EXPECT_EQ(poll.status, u"confirmed");
    EXPECT_EQ(poll.accessToken, u"access-1");
    EXPECT_EQ(poll.refreshToken, u"refresh-1");
    EXPECT_TRUE(poll.hasTokens());
    // The tokens are handed out once.
    poll = runTask(client.poll(code.token));
    EXPECT_EQ(poll.status, u"consumed");
    EXPECT_FALSE(poll.hasTokens());
}

TEST_F(QrLoginHttp, ExpiredCodesSaySo) {
    qr.setCodeLifetime(30);
    const QrLoginToken code = runTask(client.request());
    // The code lives 30 seconds and is already expired at exactly 30,000 ms, not one tick later.
    clock->advance(30'000);
    EXPECT_EQ(runTask(client.poll(code.token)).status, u"expired");
}

TEST_F(QrLoginHttp, StatusesOtherThan200Fail) {
    struct Case {
        LoopbackQr::Route route;
        int status;
    };
    for (const Case& c : {Case{LoopbackQr::Route::request, 503}, Case{LoopbackQr::Route::request, 404},
                          Case{LoopbackQr::Route::poll, 500}, Case{LoopbackQr::Route::poll, 201}}) {
        SCOPED_TRACE(c.status);
        // The body would parse as a good answer for either route, so only the status can make the
        // call fail. That holds for 201 too, although it is a success code.
        qr.scriptNext(c.route, answer(c.status, "{\"token\":\"x\",\"status\":\"pending\"}"));
        try {
            if (c.route == LoopbackQr::Route::request)
                runTask(client.request());
            else
                runTask(client.poll(QStringLiteral("AbCdEfGh_-012345")));
            ADD_FAILURE() << "no failure";
        } catch (const QrLoginHttpException& e) {
            EXPECT_EQ(e.status(), c.status);
        }
    }
    // A token the server never issued.
    EXPECT_THROW(runTask(client.poll(QStringLiteral("UnknownToken_0123"))), QrLoginHttpException);
}

TEST_F(QrLoginHttp, ABodyThatIsNoObjectIsAnEmptyAnswer) {
    // A page sent with status 200 is not an error: it reads as an empty token with time 0, so a
    // caller has to check for the empty token.
    qr.scriptNext(LoopbackQr::Route::request, answer(200, "<html>gateway</html>"));
    const QrLoginToken code = runTask(client.request());
    EXPECT_TRUE(code.token.isEmpty());
    EXPECT_EQ(code.expiresAtUnix, 0);
    qr.scriptNext(LoopbackQr::Route::poll, answer(200, "[]"));
    const QrPollResult poll = runTask(client.poll(QStringLiteral("AbCdEfGh_-012345")));
    EXPECT_EQ(poll.status, u"expired");
}

TEST_F(QrLoginHttp, ASilentServerTimesOutAfter15Seconds) {
    auto silent = answer(200, "{}");
    silent.delay = std::chrono::minutes(10);
    for (LoopbackQr::Route route : {LoopbackQr::Route::request, LoopbackQr::Route::poll}) {
        qr.scriptNext(route, silent);
        // The clock may move only after the request has arrived; the count from before tells this
        // route's request from the earlier one's.
        const int before = int(server.httpRequests().size());
        // request() and poll() return different types, so each is wrapped in a Task<> to share one
        // variable. The client is a parameter, not a capture: a coroutine's captures live in the
        // lambda object, which is gone at the end of this statement, while the call inside is
        // still waiting.
        auto task = route == LoopbackQr::Route::request ? [](QrLoginClient& c) -> QCoro::Task<> { co_await c.request(); }(client)
                                                        : [](QrLoginClient& c) -> QCoro::Task<> {
                                                              co_await c.poll(QStringLiteral("AbCdEfGh_-012345"));
                                                          }(client);
        ASSERT_TRUE(testsupport::waitUntil([&] { return int(server.httpRequests().size()) > before; }));
        // One millisecond short of the limit: 14,999 + 1 makes the 15,000 at which the call gives
        // up.
        clock->advance(14'999);
        testsupport::processQueuedEvents();
        EXPECT_FALSE(task.isReady()) << "still waiting at 14.999 s";
        clock->advance(1);
        EXPECT_THROW(runTask(std::move(task)), TimeoutError);
    }
}

TEST_F(QrLoginHttp, ANetworkFailurePassesThrough) {
    server.stopListening();
    EXPECT_THROW(runTask(client.request()), TransportError);
}
