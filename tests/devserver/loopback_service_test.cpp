// The stateful loopback service, driven by real ZunoConnections over real sockets.
#include "protocol/connection.h"
#include "domain/validation.h"

#include "devserver/loopback_request_table.h"
#include "devserver/loopback_service.h"
#include "support/api_refusal.h"
#include "support/run_task.h"
#include "support/scoped_env.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QWebSocket>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <stdexcept>

namespace {

using namespace std::chrono_literals;
using testsupport::LoopbackService;
using testsupport::refusalOf;
using testsupport::Reply;
using testsupport::RequestTable;
using testsupport::runTask;
using testsupport::waitUntil;
using zuno::ZunoApiError;
using zuno::ZunoConnection;
namespace v1 = zuno::v1;

// Shared by the accounts made here, so a test can log in to any of them without carrying
// credentials along. The wrong-password row appends a letter to it, and the short-password row
// replaces it with a value the service turns down.
const QString kPassword = QStringLiteral("Str0ng!Passw0rd");

// One fixed description for the sign-ins made through the client. The session list test reads the
// device type back and expects "windows", so a change to that value has to be made in both places.
v1::DeviceInfo device() {
    v1::DeviceInfo info;
    info.set_device_type("windows");
    info.set_device_model("");
    info.set_os_version("");
    info.set_client_version("1.0.91");
    info.set_client_tz("+00:00");
    return info;
}

// The "exp" claim the client reads from an access token, or nothing.
std::optional<qint64> expOf(const std::string& token) {
    // The token is three dot-separated parts with the JSON claims in the middle one. Checking the
    // count first is what makes reading parts[1] valid: an empty token splits into a single empty
    // part and gives nothing.
    const QList<QByteArray> parts = QByteArray::fromStdString(token).split('.');
    if (parts.size() != 3)
        return std::nullopt;
    // The URL alphabet is needed because JWT parts use "-" and "_" where plain Base64 has "+" and
    // "/". A payload that does not decode to a JSON object ends as an empty object here, so it
    // comes out below as a missing claim and not as a crash.
    const auto payload = QByteArray::fromBase64Encoding(parts[1], QByteArray::Base64UrlEncoding);
    const QJsonObject claims = QJsonDocument::fromJson(payload.decoded).object();
    // isDouble is true for any JSON number, whole ones included. Without the check a missing or
    // textual "exp" would be read as 0 and look like a real time in 1970.
    if (!claims.value("exp").isDouble())
        return std::nullopt;
    return claims.value("exp").toInteger();
}

// Collects what one connection is pushed, in order of arrival. The slot captures this object's
// address, so a log must stay where it is once it listens, and listen is meant to be called once
// per log, because link holds a single subscription.
struct PushLog {
    std::vector<v1::Envelope> got;
    QMetaObject::Connection link;
    void listen(ZunoConnection& c) {
        link = QObject::connect(&c, &ZunoConnection::pushes, [this](const v1::Envelope& e) { got.push_back(e); });
    }
    // Without this a connection that outlives its log would go on writing into a destroyed vector.
    // For a log that did not listen, the handle is a default one and disconnecting it does
    // nothing.
    ~PushLog() { QObject::disconnect(link); }
    // Keeps arrival order and repeats, so comparing the result with {1, 2} proves at once that
    // both messages came, in order, and that neither came twice.
    std::vector<qint64> newMessageSeqs() const {
        std::vector<qint64> out;
        for (const auto& e : got)
            if (e.has_new_message())
                out.push_back(e.new_message().message().seq());
        return out;
    }
    // Counts updates and not envelopes, since one batch can carry several. Envelopes with another
    // body need no test of their own: protobuf then returns a default, empty batch and the inner
    // loop does not run.
    std::vector<v1::Update> updates(v1::UpdateKind kind) const {
        std::vector<v1::Update> out;
        for (const auto& e : got)
            for (const auto& u : e.update_batch().updates())
                if (u.kind() == kind)
                    out.push_back(u);
        return out;
    }
};

// GoogleTest builds a new fixture for each test, so accounts, ids, the epoch and the clock start
// afresh and no test depends on another. Connections that a test keeps in local variables are gone
// before the service member is destroyed.
class ServiceTest : public ::testing::Test {
protected:
    // Returns after the hello has been answered, so helloAck() can be read at once. The connection
    // is still signed out unless the resume token was honoured. A failed connect leaves through
    // runTask as an exception, which fails the calling test.
    std::unique_ptr<ZunoConnection> open(int endpoint = 0, bool longPoll = false,
                                         std::optional<QString> resume = std::nullopt) {
        auto c = std::make_unique<ZunoConnection>(service.wsUrl(endpoint), longPoll);
        runTask(c->connect(resume));
        return c;
    }
    v1::AuthResult registerOn(ZunoConnection& c, const QString& name) {
        return runTask(c.register_(device(), name.toUpper(), name + QStringLiteral("@example.com"), kPassword, name));
    }
    // A connection signed in as a new account.
    std::unique_ptr<ZunoConnection> signedIn(const QString& name, v1::AuthResult* result = nullptr,
                                             bool longPoll = false) {
        auto c = open(0, longPoll);
        // Registration happens even when the caller wants no tokens back; the result pointer
        // merely decides whether they are copied out.
        const v1::AuthResult r = registerOn(*c, name);
        if (result)
            *result = r;
        return c;
    }
    // Adds a connection to the session the tokens belong to and does not start a new one. It
    // relies on the access token still being valid, so a test that has moved the clock past its
    // lifetime gets an exception here.
    std::unique_ptr<ZunoConnection> tokenSignedIn(const v1::AuthResult& auth) {
        auto c = open();
        runTask(c->tokenAuth(QString::fromStdString(auth.access_token())));
        return c;
    }
    // Not a lookup, whatever the name suggests: it creates the account directly in the service and
    // returns the new id. No connection and no session come with it, which is why tests that count
    // sessions can use it for their starting state.
    qint64 accountId(const QString& name) {
        return service.addAccount({name, name + QStringLiteral("@example.com"), kPassword, name});
    }

    // The order of these three matters. Members are built from top to bottom and destroyed in
    // reverse, so the scoped preferences and the manual clock are in place before the service
    // starts and stay in place until it has stopped.
    testsupport::ScopedPreferences prefs;
    testsupport::ScopedManualClock clock;
    LoopbackService service;
};

// ---- accounts and tokens ----

TEST_F(ServiceTest, RegisterSignsTheConnectionInWithAllTokens) {
    auto c = open();
    // The refusal before sign-in is the counterpart of the listChats call further down. Together
    // they show that registering is what opened the connection to signed-in requests.
    EXPECT_EQ(refusalOf(c->listChats())->code, v1::ERROR_CODE_UNAUTHORIZED);
    EXPECT_NO_THROW(runTask(c->heartbeat())); // keep-alive needs no sign-in

    // Mixed case and the leading @ are deliberate: "@Ann_1" has to come back as "ann_1", while the
    // display name keeps its capitals.
    const v1::AuthResult r = runTask(c->register_(device(), "Ann Lee", "Ann@Example.com", kPassword, "@Ann_1"));
    EXPECT_GT(r.account().id(), 0);
    EXPECT_EQ(r.account().username(), "ann_1");
    EXPECT_EQ(r.account().display_name(), "Ann Lee");
    EXPECT_FALSE(r.refresh_token().empty());
    EXPECT_FALSE(r.resume_token().empty());
    EXPECT_FALSE(r.session_id().empty());
    // The clock moves only when a test moves it, so the expiry can be compared exactly and without
    // tolerance. The claim inside the token and the separate field of the reply must name the same
    // second; a token without the claim yields nothing and fails the comparison.
    EXPECT_EQ(expOf(r.access_token()), clock->now().toSecsSinceEpoch() + 3600);
    EXPECT_EQ(r.access_expires_at().seconds(), clock->now().toSecsSinceEpoch() + 3600);
    EXPECT_NO_THROW(runTask(c->listChats()));
    EXPECT_EQ(service.signedInConnections(r.account().id()), 1);
}

// Ties the service's refusals to the client's own reading of them. conflictFieldError works from
// the code and the message together, so rewording a conflict message in the service can break this
// test even when the code stays the same.
TEST_F(ServiceTest, RegistrationRefusalsAreTheOnesTheClientRecognises) {
    auto first = open();
    registerOn(*first, "ann");
    struct Row {
        const char* what;
        QString email, username, password;
        v1::ErrorCode code;
        bool fieldConflict; // the registration screen maps it to a field message
    };
    // Each row breaks a single rule and keeps the other values acceptable. The username conflict,
    // for example, comes with an unused e-mail address, so the refusal can have no other cause.
    const std::vector<Row> rows = {
        {"same e-mail, other case", "ANN@example.com", "ann2", kPassword, v1::ERROR_CODE_CONFLICT, true},
        {"same username, other case", "other@example.com", "Ann", kPassword, v1::ERROR_CODE_CONFLICT, true},
        {"username too short", "x@example.com", "an", kPassword, v1::ERROR_CODE_BAD_REQUEST, false},
        {"username starts with a digit", "x@example.com", "1ann", kPassword, v1::ERROR_CODE_BAD_REQUEST, false},
        {"e-mail without @", "example.com", "bob", kPassword, v1::ERROR_CODE_BAD_REQUEST, false},
        {"short password", "x@example.com", "bob", "Sh0rt!", v1::ERROR_CODE_BAD_REQUEST, false},
    };
    for (const Row& row : rows) {
        // A fresh connection per row keeps one attempt from affecting the next, and lets the last
        // check of the loop show that a refused registration leaves its own connection signed out.
        auto c = open();
        const auto refusal = refusalOf(c->register_(device(), "X", row.email, row.password, row.username));
        // Has to be an assertion that stops the test, because the following lines dereference the
        // refusal.
        ASSERT_TRUE(refusal) << row.what;
        EXPECT_EQ(refusal->code, row.code) << row.what;
        EXPECT_EQ(zuno::conflictFieldError(refusal->code, refusal->message).has_value(), row.fieldConflict)
            << row.what << ": " << refusal->message.toStdString();
        EXPECT_EQ(refusalOf(c->listChats())->code, v1::ERROR_CODE_UNAUTHORIZED) << row.what;
    }
}

// The account is added without a session, so the number of sessions counted at the end comes from
// the logins in the table alone.
TEST_F(ServiceTest, LoginByEmailOrUsernameAndOneAnswerForEveryWrongCredential) {
    const qint64 ann = accountId("ann");
    struct Row {
        const char* what;
        std::optional<QString> email, nickname;
        QString password;
        // Empty means the login must succeed; otherwise it holds the expected code.
        std::optional<v1::ErrorCode> refused;
    };
    const std::vector<Row> rows = {
        {"e-mail, other case", "ANN@example.com", std::nullopt, kPassword, std::nullopt},
        {"username with @ and capitals", std::nullopt, "@Ann", kPassword, std::nullopt},
        {"wrong password", "ann@example.com", std::nullopt, kPassword + "x", v1::ERROR_CODE_UNAUTHORIZED},
        {"unknown user", std::nullopt, "nobody", kPassword, v1::ERROR_CODE_UNAUTHORIZED},
        {"neither", std::nullopt, std::nullopt, kPassword, v1::ERROR_CODE_BAD_REQUEST},
    };
    // Holds the text of the latest wrong-credential refusal. The wrong-password row sets it and
    // the unknown-user row is compared with it, so the two must read alike and the answer does not
    // tell whether an account exists.
    std::optional<QString> wrongCredentialText;
    for (const Row& row : rows) {
        auto c = open();
        auto task = c->login(device(), row.email, row.nickname, row.password);
        if (!row.refused) {
            const v1::AuthResult r = runTask(std::move(task));
            EXPECT_EQ(r.account().id(), ann) << row.what;
            // A successful sync proves that the connection itself is signed in, beyond the tokens
            // having been handed out.
            EXPECT_NO_THROW(runTask(c->sync(0))) << row.what;
            continue;
        }
        const auto refusal = refusalOf(std::move(task));
        ASSERT_TRUE(refusal) << row.what;
        EXPECT_EQ(refusal->code, *row.refused) << row.what;
        // The row with neither e-mail nor username is a malformed request and not a wrong
        // credential, so its text is left out of the comparison.
        if (refusal->code == v1::ERROR_CODE_UNAUTHORIZED) {
            if (wrongCredentialText) {
                EXPECT_EQ(refusal->message, *wrongCredentialText) << row.what;
            }
            wrongCredentialText = refusal->message;
        }
        EXPECT_EQ(refusalOf(c->sync(0))->code, v1::ERROR_CODE_UNAUTHORIZED) << row.what;
    }
    // Two rows log in successfully and each opens its own session. A third entry would mean that a
    // refused login had left a session behind.
    EXPECT_EQ(service.activeSessions(ann).size(), 2);
}

TEST_F(ServiceTest, AccessTokenWorksUntilItsExpOnAnyConnection) {
    v1::AuthResult auth;
    auto first = signedIn("ann", &auth);
    const QString access = QString::fromStdString(auth.access_token());

    // One second short of the 3600-second lifetime. With the one-second step further down, the two
    // checks enclose the exact moment of expiry.
    clock->advance(3599 * 1000);
    auto c = open();
    const v1::AuthResult r = runTask(c->tokenAuth(access));
    EXPECT_EQ(r.account().id(), auth.account().id());
    // Signing in by token joins the session that issued it, even on another connection; no new
    // session id appears.
    EXPECT_EQ(r.session_id(), auth.session_id());
    EXPECT_NO_THROW(runTask(c->sync(0)));

    clock->advance(1000); // the second of "exp" itself is expired, as the client reads it
    auto late = open();
    EXPECT_EQ(refusalOf(late->tokenAuth(access))->code, v1::ERROR_CODE_UNAUTHORIZED);
    // A refused token must also leave the connection as it was, signed out.
    EXPECT_EQ(refusalOf(late->sync(0))->code, v1::ERROR_CODE_UNAUTHORIZED);
}

TEST_F(ServiceTest, TokenAuthRefusesForgedExpiredAndRevokedTokens) {
    v1::AuthResult auth;
    auto first = signedIn("ann", &auth);
    const QString access = QString::fromStdString(auth.access_token());
    const QString session = QString::fromStdString(auth.session_id());
    QString forged = access;
    // Swaps one character near the end, in the third part of the token, and picks the replacement
    // so that it always differs from the old one. The very last character is avoided because in
    // Base64 it can carry unused bits, and changing it might decode to the same bytes.
    forged[forged.size() - 2] = forged[forged.size() - 2] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
    // Issued by the service for a live session, with an expiry one second in the past. That
    // isolates the expiry check: neither the form of the token nor the session gives a reason to
    // refuse it.
    const QString pastExp = service.issueAccessToken(session, clock->now().addSecs(-1));
    EXPECT_EQ(expOf(pastExp.toStdString()), clock->now().toSecsSinceEpoch() - 1);

    // A separate connection for each token, so that each refusal stands on its own. The empty
    // token belongs to the list because it must be refused like the others and not treated as an
    // absent request.
    for (const QString& token : {forged, pastExp, QStringLiteral("not-a-token"), QString()}) {
        auto c = open();
        EXPECT_EQ(refusalOf(c->tokenAuth(token))->code, v1::ERROR_CODE_UNAUTHORIZED) << token.toStdString();
    }
    // The clock has not moved since the sign-in, so the access token is still within its lifetime
    // and the revocation is the cause of the refusals that follow.
    service.revokeSession(session);
    auto c = open();
    EXPECT_EQ(refusalOf(c->tokenAuth(access))->code, v1::ERROR_CODE_UNAUTHORIZED);
    // The connection that was signed in with it is signed out too.
    EXPECT_EQ(refusalOf(first->sync(0))->code, v1::ERROR_CODE_UNAUTHORIZED);
}

TEST_F(ServiceTest, RefreshRotatesEveryTokenAndRetiresTheOldOnes) {
    // Must come before the sign-in, since the token handed out there is the one expected to last
    // 60 seconds.
    service.setAccessTokenLifetime(60);
    v1::AuthResult auth;
    auto first = signedIn("ann", &auth);
    EXPECT_EQ(expOf(auth.access_token()), clock->now().toSecsSinceEpoch() + 60);
    // Twice the access token's lifetime, so the refresh is tried in the situation it exists for:
    // the access token has run out while the refresh token still works.
    clock->advance(120 * 1000);

    auto c = open();
    const QString oldRefresh = QString::fromStdString(auth.refresh_token());
    const v1::AuthResult fresh = runTask(c->tokenRefresh(oldRefresh));
    // Account and session stay the same across a refresh while the refresh and resume tokens
    // change. The new expiry is counted from the moment of the refresh: 120 + 60 seconds after the
    // start.
    EXPECT_EQ(fresh.account().id(), auth.account().id());
    EXPECT_EQ(fresh.session_id(), auth.session_id());
    EXPECT_NE(fresh.refresh_token(), auth.refresh_token());
    EXPECT_NE(fresh.resume_token(), auth.resume_token());
    EXPECT_EQ(expOf(fresh.access_token()), clock->now().toSecsSinceEpoch() + 60);
    EXPECT_NO_THROW(runTask(c->sync(0)));

    // A refresh token works once. The failed second use does no harm to the session, which the new
    // access token shows by signing in on this same connection.
    auto again = open();
    EXPECT_EQ(refusalOf(again->tokenRefresh(oldRefresh))->code, v1::ERROR_CODE_UNAUTHORIZED);
    EXPECT_NO_THROW(runTask(again->tokenAuth(QString::fromStdString(fresh.access_token()))));
    // The old resume token was replaced as well. The connection still opens, as a resume that is
    // not granted shows up as a flag in the acknowledgement and not as an error.
    auto resumed = open(0, false, QString::fromStdString(auth.resume_token()));
    EXPECT_FALSE(resumed->helloAck()->resume_granted());
}

// Sets up a server that answers a refresh with someone else's account, a case a client must be
// able to notice. The service's real state has to come through it untouched.
TEST_F(ServiceTest, AScriptedRefreshAnswersForAnotherAccountAndChangesNothing) {
    v1::AuthResult auth;
    auto first = signedIn("ann", &auth);
    const qint64 bob = accountId("bob");
    // Stays in force until it is cleared with an empty value further down, so no refresh in
    // between is answered in the normal way.
    service.answerTokenRequestAs(v1::Envelope::kTokenRefresh, bob);

    auto c = open();
    const QString refresh = QString::fromStdString(auth.refresh_token());
    const v1::AuthResult wrong = runTask(c->tokenRefresh(refresh));
    EXPECT_EQ(wrong.account().id(), bob);
    // The scripted answer looks like a sign-in but performs none, so the connection remains signed
    // out.
    EXPECT_EQ(refusalOf(c->sync(0))->code, v1::ERROR_CODE_UNAUTHORIZED);
    // Its tokens lead nowhere.
    EXPECT_EQ(refusalOf(c->tokenAuth(QString::fromStdString(wrong.access_token())))->code,
              v1::ERROR_CODE_UNAUTHORIZED);

    // The same refresh token is presented again and now works. Had the scripted answer rotated the
    // tokens, it would be refused here as already used.
    service.answerTokenRequestAs(v1::Envelope::kTokenRefresh, std::nullopt);
    EXPECT_EQ(runTask(c->tokenRefresh(refresh)).account().id(), auth.account().id());
}

// Covers one account with two sessions and a stranger. The second session comes from a login, as
// signing in with a token would have joined the first one.
TEST_F(ServiceTest, SessionsAreListedAndEndedByTheirOwner) {
    v1::AuthResult first;
    auto here = signedIn("ann", &first);
    auto there = open();
    const v1::AuthResult second = runTask(there->login(device(), std::nullopt, "ann", kPassword));
    const QString mine = QString::fromStdString(first.session_id());

    const v1::ListSessionsResult listed = runTask(here->listSessions(mine));
    ASSERT_EQ(listed.sessions_size(), 2);
    for (const auto& session : listed.sessions()) {
        // Checked for both entries, so exactly the session of the asking connection may be marked
        // as current.
        EXPECT_EQ(session.current(), session.session_id() == first.session_id());
        EXPECT_EQ(session.device_type(), "windows");
        EXPECT_GT(session.created_at().seconds(), 0);
    }
    auto bob = signedIn("bob");
    // Bob gets the same code as for a session id that does not exist, so the answer does not
    // confirm to him that the session is real.
    EXPECT_EQ(refusalOf(bob->revokeSession(mine))->code, v1::ERROR_CODE_NOT_FOUND);

    // Ending the other session must reach three places: its open connection is signed out, its
    // refresh token stops working and it leaves the list of active sessions. The last check shows
    // that the caller's own connection carries on.
    runTask(here->revokeOtherSessions(mine));
    EXPECT_EQ(refusalOf(there->sync(0))->code, v1::ERROR_CODE_UNAUTHORIZED);
    auto again = open();
    EXPECT_EQ(refusalOf(again->tokenRefresh(QString::fromStdString(second.refresh_token())))->code,
              v1::ERROR_CODE_UNAUTHORIZED);
    EXPECT_EQ(service.activeSessions(first.account().id()), QStringList{mine});
    EXPECT_NO_THROW(runTask(here->sync(0)));
}

// ---- handshake ----

TEST_F(ServiceTest, HelloAckCarriesEpochEndpointsAndCallFlags) {
    // Uses its own service with two endpoints in place of the fixture's, which is built with the
    // default. The client dials the second endpoint, to show that the acknowledgement lists both,
    // in index order, whichever one answers.
    LoopbackService two(2);
    ZunoConnection c(two.wsUrl(1));
    const v1::HelloAck ack = runTask(c.connect());
    EXPECT_EQ(ack.protocol_version(), 1u);
    EXPECT_EQ(ack.server_epoch(), "epoch-1");
    ASSERT_EQ(ack.endpoints_size(), 2);
    EXPECT_EQ(QUrl(QString::fromStdString(ack.endpoints(0).url())), two.wsUrl(0));
    EXPECT_EQ(QUrl(QString::fromStdString(ack.endpoints(1).url())), two.wsUrl(1));
    // Presence is checked apart from the value. With explicit presence a client can tell "false"
    // from "not sent", and both of these flags must really be sent even when they are false.
    EXPECT_TRUE(ack.has_resume_granted());
    EXPECT_FALSE(ack.resume_granted());
    EXPECT_TRUE(ack.has_can_refresh_call_ice());
    EXPECT_FALSE(ack.can_refresh_call_ice());
    ASSERT_EQ(ack.ice_servers_size(), 1);

    // The changes below are read through a new connection, since the first one already has its
    // acknowledgement.
    two.setServerEpoch("epoch-2");
    // Replaces the real addresses in the acknowledgement. The address is merely compared as text
    // here; the next connection goes to the service's own endpoint.
    two.setAdvertisedEndpoints(QList<QUrl>{QUrl("wss://a.example/ws")});
    two.setCanRefreshCallIce(true);
    two.setConferenceAdmission(true);
    ZunoConnection next(two.wsUrl(0));
    const v1::HelloAck changed = runTask(next.connect());
    EXPECT_EQ(changed.server_epoch(), "epoch-2");
    ASSERT_EQ(changed.endpoints_size(), 1);
    EXPECT_EQ(changed.endpoints(0).url(), "wss://a.example/ws");
    EXPECT_TRUE(changed.can_refresh_call_ice());
    EXPECT_TRUE(changed.conference_admission());
}

// Goes through the reasons for a resume to fail one at a time: an unknown token, the policy, the
// epoch and the age. In each case the connection itself opens, and the answer lies in the resume
// flag.
TEST_F(ServiceTest, ResumeIsGrantedOnlyForAValidTokenOfThisEpoch) {
    v1::AuthResult auth;
    auto first = signedIn("ann", &auth);
    const QString resume = QString::fromStdString(auth.resume_token());

    auto resumed = open(0, false, resume);
    EXPECT_TRUE(resumed->helloAck()->resume_granted());
    EXPECT_NO_THROW(runTask(resumed->sync(0))); // signed in without another request
    EXPECT_FALSE(open(0, false, QStringLiteral("made-up"))->helloAck()->resume_granted());

    // Turns down a token that was accepted a moment ago, which lets tests play a server that
    // grants no resume at all.
    service.setResumePolicy(LoopbackService::ResumePolicy::refuse);
    EXPECT_FALSE(open(0, false, resume)->helloAck()->resume_granted());
    // The flag then claims a resume for any token but signs nobody in, so a client that trusts the
    // flag alone gets its first request refused.
    service.setResumePolicy(LoopbackService::ResumePolicy::grantAlways);
    auto claimed = open(0, false, QStringLiteral("made-up"));
    EXPECT_TRUE(claimed->helloAck()->resume_granted());
    EXPECT_EQ(refusalOf(claimed->sync(0))->code, v1::ERROR_CODE_UNAUTHORIZED);
    // Back to real token checks. Left on grantAlways, the service would answer the epoch and age
    // checks below from the policy and not from the token.
    service.setResumePolicy(LoopbackService::ResumePolicy::honour);

    service.setServerEpoch("epoch-2"); // a reset server resumes nothing from before
    EXPECT_FALSE(open(0, false, resume)->helloAck()->resume_granted());
    // Restoring the epoch takes the mismatch out of play, so that the day added next is what the
    // final check is aimed at.
    service.setServerEpoch("epoch-1");
    clock->advance(24LL * 3600 * 1000);
    EXPECT_FALSE(open(0, false, resume)->helloAck()->resume_granted());
}

// Accounts and tokens belong to the service and not to an endpoint: a token obtained on the first
// endpoint must work on the second, and again on the first after it comes back.
TEST_F(ServiceTest, EndpointsShareStateAndOneCanRefuse) {
    LoopbackService two(2);
    ZunoConnection a(two.wsUrl(0));
    runTask(a.connect());
    const v1::AuthResult auth = runTask(a.register_(device(), "Ann", "ann@example.com", kPassword, "ann"));
    const QString access = QString::fromStdString(auth.access_token());

    // Stopping an endpoint also drops the connections it has open. The drop reaches the client
    // through its socket, so it has to be waited for.
    two.endpoint(0).stopListening();
    ASSERT_TRUE(waitUntil([&] { return a.isClosed(); }));
    ZunoConnection refused(two.wsUrl(0));
    // Any exception will do, as what counts is that the connection fails and not how the socket
    // layer reports it.
    EXPECT_ANY_THROW(runTask(refused.connect()));

    ZunoConnection b(two.wsUrl(1));
    runTask(b.connect());
    EXPECT_EQ(runTask(b.tokenAuth(access)).account().id(), auth.account().id());

    // Overrides the hello on this endpoint alone. Connection b has already been greeted there, and
    // the first endpoint keeps its normal answer, which the last connection of the test relies on.
    // The Russian text means "overloaded".
    two.endpoint(1).setHandler(v1::Envelope::kHello, [](const auto&) {
        return Reply::error(v1::ERROR_CODE_INTERNAL, QStringLiteral("перегружен"));
    });
    ZunoConnection failing(two.wsUrl(1));
    EXPECT_EQ(refusalOf(failing.connect())->code, v1::ERROR_CODE_INTERNAL);

    ASSERT_TRUE(two.endpoint(0).resumeListening());
    ZunoConnection back(two.wsUrl(0));
    runTask(back.connect());
    EXPECT_EQ(runTask(back.tokenAuth(access)).account().id(), auth.account().id());
}

// ---- messages ----

class MessagingTest : public ServiceTest {
protected:
    // Two connections for Ann on one session and one for Bob, all in one private chat. Ann's
    // second connection needs the token from her registration, so it has to follow it; the chat
    // needs both account ids and comes last.
    void SetUp() override {
        annConn = signedIn("ann", &ann);
        annOther = tokenSignedIn(ann);
        bobConn = signedIn("bob", &bob);
        chat = service.addChat(v1::CHAT_TYPE_PRIVATE, {ann.account().id(), bob.account().id()});
        // The logs are attached straight after the chat is created, with no task run in between.
        // The chat's own announcement is therefore still under way and gets recorded, and the
        // joining test counts on it. Running the event loop before this point could lose it.
        annPushes.listen(*annConn);
        annOtherPushes.listen(*annOther);
        bobPushes.listen(*bobConn);
    }
    // Waits for the acceptance, and a refusal comes out as an exception. Tests that expect a
    // refusal call sendMessage directly and pass the task to refusalOf.
    v1::MessageAccepted send(ZunoConnection& c, const QString& clientMsgId, const QString& text = "hi") {
        return runTask(c.sendMessage(chat, clientMsgId, text, std::nullopt, {}, v1::MESSAGE_KIND_TEXT));
    }

    v1::AuthResult ann, bob;
    // Declared before the logs, so on destruction the logs go first and unsubscribe while the
    // connections still exist.
    std::unique_ptr<ZunoConnection> annConn, annOther, bobConn;
    qint64 chat = 0;
    PushLog annPushes, annOtherPushes, bobPushes;
};

TEST_F(MessagingTest, SendIsIdempotentByClientMessageIdAndEchoesToEveryConnection) {
    const QString id = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e");
    const v1::MessageAccepted first = send(*annConn, id);
    EXPECT_EQ(first.chat_id(), chat);
    EXPECT_EQ(first.seq(), 1);
    EXPECT_EQ(first.created_at().seconds(), clock->now().toSecsSinceEpoch());

    // Moves time on so that a retry stored as a new message would show a later creation time than
    // the first.
    clock->advance(5000);
    // The retry comes over another connection and with another text, yet the first version wins:
    // same number, same time, and "hi" remains the stored text. The client's id alone decides that
    // it is the same message.
    const v1::MessageAccepted again = send(*annOther, id, "changed on retry");
    EXPECT_EQ(again.seq(), first.seq());
    EXPECT_EQ(again.created_at().seconds(), first.created_at().seconds());
    EXPECT_EQ(service.countByClientMsgId(chat, id), 1);

    // Number 2 shows that the retry used up no sequence number.
    const v1::MessageAccepted next = send(*annConn, QStringLiteral("7c9e6679-7425-40de-944b-e07fc1f90ae7"));
    EXPECT_EQ(next.seq(), 2);
    // Every connection of every member hears each new message once, the sender's own included.
    for (PushLog* log : {&annPushes, &annOtherPushes, &bobPushes})
        ASSERT_TRUE(waitUntil([&] { return log->newMessageSeqs().size() == 2; }));
    // Comparing whole lists after the wait also checks the order, and that the retry was not
    // announced a second time.
    for (PushLog* log : {&annPushes, &annOtherPushes, &bobPushes})
        EXPECT_EQ(log->newMessageSeqs(), (std::vector<qint64>{1, 2}));
    // The log can begin with the announcement of the chat, so the first message has to be searched
    // for. The waits above have already shown that there is one, which makes the iterator valid to
    // dereference.
    const auto firstEcho = std::find_if(annPushes.got.begin(), annPushes.got.end(),
                                        [](const v1::Envelope& e) { return e.has_new_message(); });
    const v1::Message echo = firstEcho->new_message().message();
    EXPECT_EQ(echo.sender_id(), ann.account().id());
    EXPECT_EQ(echo.client_msg_id(), id.toStdString());
    EXPECT_EQ(echo.text(), "hi");

    const auto stored = service.messages(chat);
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(stored[0].text(), "hi");
    EXPECT_EQ(stored[1].seq(), 2);
}

TEST_F(MessagingTest, SendRefusals) {
    const qint64 carl = accountId("carl");
    // Ann is left out of this group, so it exists but is closed to her. The row with the unknown
    // id gets a different code, which keeps "no such chat" and "not yours" apart.
    const qint64 theirs = service.addChat(v1::CHAT_TYPE_GROUP, {bob.account().id(), carl}, "their group");
    // Ann is a member here without the right to post, so membership is not what her refusal is
    // about.
    const qint64 channel = service.addChat(v1::CHAT_TYPE_CHANNEL, {bob.account().id(), ann.account().id()}, "news");
    // Stored in the private chat first, so that the last row can reuse its id elsewhere. That row
    // targets the channel, where Ann may not post anyway, and still expects a conflict: the reuse
    // of the id is reported ahead of the missing right.
    send(*annConn, QStringLiteral("used-once"));
    struct Row {
        const char* what;
        qint64 chatId;
        QString clientMsgId, text;
        v1::ErrorCode code;
    };
    const std::vector<Row> rows = {
        {"unknown chat", 999999, "a", "x", v1::ERROR_CODE_NOT_FOUND},
        {"not a member", theirs, "b", "x", v1::ERROR_CODE_FORBIDDEN},
        {"channel subscriber", channel, "c", "x", v1::ERROR_CODE_FORBIDDEN},
        {"empty message", chat, "d", "", v1::ERROR_CODE_BAD_REQUEST},
        {"client id reused in another chat", channel, "used-once", "x", v1::ERROR_CODE_CONFLICT},
    };
    for (const Row& row : rows) {
        const auto refusal =
            refusalOf(annConn->sendMessage(row.chatId, row.clientMsgId, row.text, std::nullopt, {}, v1::MESSAGE_KIND_TEXT));
        ASSERT_TRUE(refusal) << row.what;
        EXPECT_EQ(refusal->code, row.code) << row.what;
    }
    // The one message is the "used-once" one. None of the refused sends may have stored anything,
    // in this chat or in the others.
    EXPECT_EQ(service.messages(chat).size(), 1);
    EXPECT_EQ(service.messages(theirs).size(), 0);
    EXPECT_EQ(service.messages(channel).size(), 0);
}

// Plays the hard case for a client: the message is stored, but the sender does not learn of it.
// The resend must then return the original result and not make a second message.
TEST_F(MessagingTest, AReplyLostAfterTheCommitIsAnsweredAgainByTheResend) {
    // The fault applies to one request and lets the handler commit before the reply is swallowed;
    // that is what the last value asks for. The later fault leaves this value out and so acts
    // before anything is stored.
    service.setFault(v1::Envelope::kSendMessage, {Reply::silence(), 1, true});
    auto lost = annConn->sendMessage(chat, "lost-reply", "hi", std::nullopt, {}, v1::MESSAGE_KIND_TEXT);
    // Bob's push is the proof that the commit has taken place. Moving the clock earlier could time
    // the request out before the service had handled it, and the test would no longer show a reply
    // lost after the commit.
    ASSERT_TRUE(waitUntil([&] { return bobPushes.newMessageSeqs().size() == 1; }));
    // Time stands still on its own here, so the client's wait for a reply runs out because of this
    // step and without a real delay.
    clock->advance(5000);
    EXPECT_THROW(runTask(std::move(lost)), zuno::TimeoutError);

    EXPECT_EQ(send(*annConn, "lost-reply").seq(), 1);
    EXPECT_EQ(service.countByClientMsgId(chat, "lost-reply"), 1);

    // A refusal before the commit stores nothing.
    service.setFault(v1::Envelope::kSendMessage, {Reply::error(v1::ERROR_CODE_RATE_LIMITED, "slow down"), 1});
    EXPECT_EQ(refusalOf(annConn->sendMessage(chat, "refused", "x", std::nullopt, {}, v1::MESSAGE_KIND_TEXT))->code,
              v1::ERROR_CODE_RATE_LIMITED);
    // Nothing is stored under the id, so the same id can be sent again. The single fault has been
    // used up by then, and the message gets number 2, the next one after the first.
    EXPECT_EQ(service.countByClientMsgId(chat, "refused"), 0);
    EXPECT_EQ(send(*annConn, "refused").seq(), 2);
}

TEST_F(MessagingTest, AnEditChangesTheSendersOwnMessageAndEveryMemberHearsOfIt) {
    send(*annConn, QStringLiteral("edit-me"), "first");
    // Separates the edit time from the sending time, so the check on edited_at cannot pass with
    // the original time.
    clock->advance(3000);
    v1::Entity bold;
    bold.set_type("bold");
    bold.set_offset(0);
    // Offset 0 and length 4 cover "seco" in the new text "second", so the entity lies within the
    // text it comes with.
    bold.set_length(4);
    // The edit goes over Ann's second connection although the first one sent the message: the
    // right to edit belongs to the account and not to the connection.
    const v1::MessageUpdated updated =
        runTask(annOther->editMessage(chat, 1, QStringLiteral("second"), {bold}));
    EXPECT_EQ(updated.message().text(), "second");
    EXPECT_EQ(updated.message().entities_size(), 1);
    EXPECT_EQ(updated.message().edited_at().seconds(), clock->now().toSecsSinceEpoch());
    EXPECT_EQ(service.messages(chat)[0].text(), "second");
    for (PushLog* log : {&annPushes, &bobPushes})
        ASSERT_TRUE(waitUntil([&] { return log->updates(v1::UPDATE_KIND_MESSAGE_UPDATED).size() == 1; }));
    // The push carries the new text itself, so Bob can show the edit without asking for the
    // message again.
    EXPECT_EQ(bobPushes.updates(v1::UPDATE_KIND_MESSAGE_UPDATED)[0].message().text(), "second");

    struct Row {
        ZunoConnection* by;
        qint64 chatId, seq;
        const char* text;
        v1::ErrorCode code;
    };
    // Holds Bob alone, to separate a chat Ann cannot enter from one that does not exist.
    const qint64 theirs = service.addChat(v1::CHAT_TYPE_GROUP, {bob.account().id()}, "their group");
    // The chat holds a single message, with number 1, so number 2 is a missing message in a valid
    // chat. The empty text names Ann's own message, which leaves the text as the one reason to
    // refuse.
    const Row rows[] = {
        {bobConn.get(), chat, 1, "not yours", v1::ERROR_CODE_FORBIDDEN},
        {annConn.get(), chat, 2, "no such seq", v1::ERROR_CODE_NOT_FOUND},
        {annConn.get(), chat, 1, "", v1::ERROR_CODE_BAD_REQUEST},
        {annConn.get(), theirs, 1, "not a member", v1::ERROR_CODE_FORBIDDEN},
        {annConn.get(), 424242, 1, "no chat", v1::ERROR_CODE_NOT_FOUND},
    };
    for (const Row& row : rows) {
        const auto refusal = refusalOf(row.by->editMessage(row.chatId, row.seq, QString::fromUtf8(row.text), {}));
        ASSERT_TRUE(refusal) << row.text;
        EXPECT_EQ(refusal->code, row.code) << row.text;
    }
    // The text of the accepted edit is still there after five refused ones.
    EXPECT_EQ(service.messages(chat)[0].text(), "second");
}

TEST_F(MessagingTest, AMessageFromAnotherUserReachesALongPollConnectionToo) {
    // The second argument selects long polling. The connection joins Ann's existing session, so it
    // should get the same pushes as her two socket connections.
    auto lp = std::make_unique<ZunoConnection>(service.wsUrl(), true);
    runTask(lp->connect());
    runTask(lp->tokenAuth(QString::fromStdString(ann.access_token())));
    PushLog lpPushes;
    lpPushes.listen(*lp);

    // Posts on Bob's behalf inside the service, with no request from his connection. What arrives
    // here was therefore pushed because Ann is a member.
    const v1::Message posted = service.postMessage(chat, bob.account().id(), "from bob");
    ASSERT_TRUE(waitUntil([&] { return lpPushes.newMessageSeqs().size() == 1; }));
    EXPECT_EQ(lpPushes.got.back().new_message().message().text(), "from bob");
    EXPECT_EQ(posted.seq(), 1);
    runTask(lp->close());
    // Ann had three connections, and closing this one leaves the two from the set-up. The service
    // learns of the close a little later than the client, hence the wait.
    EXPECT_TRUE(waitUntil([&] { return service.signedInConnections(ann.account().id()) == 2; }));
}

TEST_F(MessagingTest, HistoryPagesBackwardsAndListsChatsWithTheirPeer) {
    for (int i = 1; i <= 5; ++i)
        service.postMessage(chat, bob.account().id(), QStringLiteral("m%1").arg(i));
    ZunoConnection::HistoryOptions page;
    page.limit = 2;
    // The bound is exclusive. Of messages 1 to 5, those before 5 are 1 to 4, and a limit of 2
    // keeps the newest two of them, 3 and 4, returned oldest first.
    page.beforeSeq = 5;
    const v1::MessagePage older = runTask(annConn->history(chat, page));
    ASSERT_EQ(older.messages_size(), 2);
    EXPECT_EQ(older.messages(0).seq(), 3);
    EXPECT_EQ(older.messages(1).text(), "m4");
    // This is the newest number in the chat and not the last one on the page, so a client can see
    // how far the page is from the end.
    EXPECT_EQ(older.last_seq(), 5);

    const v1::ChatList list = runTask(annConn->listChats());
    ASSERT_EQ(list.items_size(), 1);
    EXPECT_EQ(list.items(0).chat().last_seq(), 5);
    EXPECT_EQ(list.items(0).counterparty().id(), bob.account().id());

    // Opening the chat with bob again finds this one.
    const v1::PrivateChatInfo info = runTask(annConn->openPrivateChat("bob"));
    EXPECT_EQ(info.chat().id(), chat);
    EXPECT_FALSE(info.created());
}

// ---- sync and read states ----

TEST_F(MessagingTest, SyncPagesTheUpdateLogToAnEmptyLastPage) {
    // Small enough that the eight updates below need three pages, with the last of them only
    // partly filled.
    service.setSyncPageSize(3);
    for (int i = 1; i <= 7; ++i)
        service.postMessage(chat, bob.account().id(), QStringLiteral("m%1").arg(i));
    // The chat's arrival, then seven messages.
    ASSERT_EQ(service.lastUpdateId(ann.account().id()), 8);

    struct Page {
        qint64 cursor;
        std::vector<qint64> ids;
        qint64 next;
        bool more;
    };
    // Each page starts after its cursor: 3 gives 4, 5 and 6, and more remains because the log ends
    // at 8. Cursor 6 gives 7 and 8 and already says there is no more. An up-to-date cursor gets an
    // empty page and its own value back, while one past the end is answered with 8.
    const std::vector<Page> pages = {
        {0, {1, 2, 3}, 3, true},
        {3, {4, 5, 6}, 6, true},
        {6, {7, 8}, 8, false},
        {8, {}, 8, false},
        {50, {}, 8, false}, // a cursor beyond the log (the client keeps its own)
    };
    for (const Page& p : pages) {
        const v1::UpdateBatch batch = runTask(annConn->sync(p.cursor));
        std::vector<qint64> ids;
        for (const auto& u : batch.updates())
            ids.push_back(u.update_id());
        EXPECT_EQ(ids, p.ids) << "cursor " << p.cursor;
        EXPECT_EQ(batch.next_cursor(), p.next) << "cursor " << p.cursor;
        // The field must be sent even when it is false, so that a client can tell a last page from
        // an answer that says nothing about it.
        EXPECT_TRUE(batch.has_has_more());
        EXPECT_EQ(batch.has_more(), p.more) << "cursor " << p.cursor;
    }
    // The updates carry what is needed to show them: the new chat comes with the other person's
    // account, and a new message with its text.
    const v1::UpdateBatch first = runTask(annConn->sync(0));
    EXPECT_EQ(first.updates(0).kind(), v1::UPDATE_KIND_CHAT_ADDED);
    EXPECT_EQ(first.updates(0).counterparty().id(), bob.account().id());
    EXPECT_EQ(first.updates(1).kind(), v1::UPDATE_KIND_MESSAGE_NEW);
    EXPECT_EQ(first.updates(1).message().text(), "m1");
    ASSERT_EQ(first.presence_size(), 1);
    EXPECT_EQ(first.presence(0).account_id(), bob.account().id());
    EXPECT_TRUE(first.presence(0).online());

    // Presence is worked out when a page is asked for. The wait matters because the service
    // notices the closed socket later than the client; without it the page could still show Bob
    // online.
    runTask(bobConn->close());
    ASSERT_TRUE(waitUntil([&] { return service.signedInConnections(bob.account().id()) == 0; }));
    EXPECT_FALSE(runTask(annConn->sync(8)).presence(0).online());
}

// Each page names whoever shares a chat with the account when it is asked for:
// someone who joins shows from the next page on, someone who leaves is gone from it.
TEST_F(MessagingTest, SyncPresenceFollowsWhoSharesAChatBetweenPages) {
    // One update per page keeps later pages outstanding while the membership changes in between.
    service.setSyncPageSize(1);
    // Collects ids alone and ignores whether they are online. Dave, who has no connection in this
    // test, must be listed all the same.
    const auto presentIn = [&](qint64 cursor) {
        const v1::UpdateBatch page = runTask(annConn->sync(cursor));
        std::set<qint64> ids;
        for (const auto& p : page.presence())
            ids.insert(p.account_id());
        return ids;
    };
    const qint64 bobId = bob.account().id();
    const qint64 carolId = accountId(QStringLiteral("carol"));
    const qint64 daveId = accountId(QStringLiteral("dave"));
    EXPECT_EQ(presentIn(0), (std::set<qint64>{bobId}));

    auto carolConn = open();
    runTask(carolConn->tokenAuth(service.signIn(carolId).accessToken));
    const qint64 group = service.addChat(v1::CHAT_TYPE_GROUP, {ann.account().id(), carolId}, QStringLiteral("g"));
    EXPECT_EQ(presentIn(1), (std::set<qint64>{bobId, carolId}));
    service.addMember(group, daveId);
    EXPECT_EQ(presentIn(1), (std::set<qint64>{bobId, carolId, daveId}));
    // A chat between people Ann already knows, but without her in it. It must neither add anyone
    // to her page nor list anyone twice in a way that alters the set.
    service.addChat(v1::CHAT_TYPE_GROUP, {bobId, daveId}, QStringLiteral("not Ann's"));
    EXPECT_EQ(presentIn(2), (std::set<qint64>{bobId, carolId, daveId}));

    runTask(carolConn->leaveGroup(group));
    // The same cursor as two lines of checks earlier, so the missing id is due to Carol having
    // left the group and not to another place in the log. Bob stays through the private chat and
    // Dave through the group.
    EXPECT_EQ(presentIn(2), (std::set<qint64>{bobId, daveId}));
}

TEST_F(MessagingTest, ThoseWhoShareAChatHearAnAccountComeAndGoAsItsFirstAndLastConnectionDo) {
    const qint64 bobId = bob.account().id();
    // Picks out Bob's presence events in order of arrival. Comparing the whole list, and not just
    // the latest state, exposes surplus events as well as missing ones.
    const auto heard = [&](const PushLog& log) {
        std::vector<bool> states;
        for (const auto& e : log.got)
            if (e.has_presence_event() && e.presence_event().account_id() == bobId)
                states.push_back(e.presence_event().online());
        return states;
    };
    // Bob was already online before the chat existed, so Ann's logs hold no event for him yet.
    // This second connection must not announce him either.
    auto bobSecond = tokenSignedIn(bob);
    runTask(bobConn->close());
    // Waits until the service has counted the first connection out. The second close is then
    // clearly the last one, and an event sent too early would appear as an extra entry in the list
    // below.
    ASSERT_TRUE(waitUntil([&] { return service.signedInConnections(bobId) == 1; }));
    runTask(bobSecond->close());
    ASSERT_TRUE(waitUntil([&] { return heard(annPushes) == std::vector<bool>{false}; }))
        << "only the last connection takes Bob offline";
    EXPECT_EQ(heard(annOtherPushes), std::vector<bool>{false}) << "every connection of Ann hears it";

    // Goes from no connection to one, which is the change that announces him again. Ann's list
    // then reads offline, online.
    auto bobBack = tokenSignedIn(bob);
    ASSERT_TRUE(waitUntil([&] { return heard(annPushes) == std::vector<bool>{false, true}; }));
    EXPECT_TRUE(bobPushes.got.empty() || heard(bobPushes).empty()) << "nobody hears of themselves";
}

TEST_F(MessagingTest, ReadMarksOnlyRiseAndTellTheOtherMember) {
    for (int i = 1; i <= 3; ++i)
        service.postMessage(chat, bob.account().id(), QStringLiteral("m%1").arg(i));
    // Taken after the messages have been posted, so that whatever is added to Bob's log from here
    // on comes from Ann's read marks.
    const qint64 before = service.lastUpdateId(bob.account().id());

    struct Mark {
        qint64 delivered, read;
        qint64 ackDelivered, ackRead;
        bool announced;
    };
    // A mark is capped at the newest message, here 3, and then raised but not lowered. So 2/2
    // after 3/0 gives 3/2, and 10/10 gives 3/3. The final 1/1 changes neither value, so Bob is
    // told nothing. That makes three announcements out of four requests.
    const std::vector<Mark> marks = {
        {3, 0, 3, 0, true},
        {2, 2, 3, 2, true},   // delivered never goes back
        {10, 10, 3, 3, true}, // nothing beyond the newest message
        {1, 1, 3, 3, false},  // lower marks change nothing
    };
    int announced = 0;
    for (const Mark& m : marks) {
        const v1::UpdateReadStateAck ack = runTask(annConn->updateReadState(chat, m.delivered, m.read));
        EXPECT_EQ(ack.delivered_seq(), m.ackDelivered) << m.delivered << "/" << m.read;
        EXPECT_EQ(ack.read_seq(), m.ackRead) << m.delivered << "/" << m.read;
        announced += m.announced;
    }
    ASSERT_TRUE(waitUntil([&] { return int(bobPushes.updates(v1::UPDATE_KIND_READ_STATE).size()) == announced; }));
    const v1::Update last = bobPushes.updates(v1::UPDATE_KIND_READ_STATE).back();
    EXPECT_EQ(last.kind(), v1::UPDATE_KIND_READ_STATE);
    EXPECT_EQ(last.read_state().account_id(), ann.account().id());
    EXPECT_EQ(last.read_state().read_seq(), 3);
    // With three announcements the last update is number before + 3: each one takes exactly one
    // place in Bob's log. The check below, on the log itself, shows that nothing was added without
    // being pushed.
    EXPECT_EQ(last.update_id(), before + announced);
    EXPECT_EQ(service.lastUpdateId(bob.account().id()), before + announced);
    EXPECT_EQ(service.readState(chat, ann.account().id())->delivered_seq(), 3);

    // Not a member: refused.
    const qint64 carl = accountId("carl");
    const qint64 theirs = service.addChat(v1::CHAT_TYPE_GROUP, {bob.account().id(), carl}, "g");
    EXPECT_EQ(refusalOf(annConn->updateReadState(theirs, 1, 1))->code, v1::ERROR_CODE_FORBIDDEN);
}

TEST_F(MessagingTest, AJoiningMemberGetsTheChatAndTheOthersAreTold) {
    // Starts without Ann, so her arrival is a separate event that Bob can be told about.
    const qint64 group = service.addChat(v1::CHAT_TYPE_GROUP, {bob.account().id()}, "team");
    service.addMember(group, ann.account().id());
    // Ann's count is two because the private chat from the set-up was announced to her as well;
    // the group is the later of the two, which is why back() is read below. The two logs fill over
    // separate connections, so both conditions are awaited together.
    ASSERT_TRUE(waitUntil([&] {
        return annPushes.updates(v1::UPDATE_KIND_CHAT_ADDED).size() == 2
               && bobPushes.updates(v1::UPDATE_KIND_MEMBER_ADDED).size() == 1;
    }));
    const v1::Update added = annPushes.updates(v1::UPDATE_KIND_CHAT_ADDED).back();
    EXPECT_EQ(added.chat().id(), group);
    // The count already includes Ann, so the chat she receives describes the state after she
    // joined.
    EXPECT_EQ(added.chat().member_count(), 2);
    const v1::Update joined = bobPushes.updates(v1::UPDATE_KIND_MEMBER_ADDED).back();
    // The update brings both the membership and the account, so a member who has not met Ann
    // before can show her by name.
    EXPECT_EQ(joined.member().account_id(), ann.account().id());
    EXPECT_EQ(joined.account().username(), "ann");
}

// ---- the dispatcher ----

// Envelopes over a bare WebSocket, so any body case goes out as it is.
class RawClient {
public:
    // Opens the socket and returns once it is connected; the hello is left to the caller. A failed
    // wait is recorded with EXPECT, since a constructor cannot use the ASSERT macros, which return
    // from the function. Messages that do not parse as an envelope are dropped.
    explicit RawClient(const QUrl& url) {
        QObject::connect(&_socket, &QWebSocket::binaryMessageReceived, [this](const QByteArray& bytes) {
            v1::Envelope e;
            if (e.ParseFromArray(bytes.constData(), int(bytes.size())))
                _got.push_back(e);
        });
        _socket.open(url);
        EXPECT_TRUE(waitUntil([&] { return _socket.state() == QAbstractSocket::ConnectedState; }));
    }
    // The reply to the request; an empty envelope when none came.
    v1::Envelope call(v1::Envelope request) {
        // Ids start at 1, so an envelope without a request id, which reads as 0, cannot be taken
        // for a reply. The request was passed by value, so the caller's envelope keeps its own id.
        request.set_request_id(++_lastId);
        _socket.sendBinaryMessage(QByteArray::fromStdString(request.SerializeAsString()));
        // Searches again on every call and keeps no iterator, because messages that arrive during
        // the wait can make the vector reallocate. Pushes may be mixed in with the replies, so the
        // match goes by id and not by position.
        const auto reply = [&] {
            return std::find_if(_got.begin(), _got.end(), [&](const v1::Envelope& e) { return e.request_id() == _lastId; });
        };
        if (!waitUntil([&] { return reply() != _got.end(); }))
            return {};
        return *reply();
    }

private:
    QWebSocket _socket;
    std::vector<v1::Envelope> _got;
    quint64 _lastId = 0;
};

// Tests the table by itself, without sockets or a service. The rows pin the order of the checks,
// as each early refusal must hide the later ones and keep the handler from running.
TEST(RequestTable, ChecksTheHelloAndTheSignInBeforeTheHandlerAndRefusesUnknownKinds) {
    RequestTable table;
    // Records which handlers ran, so a row can tell a refusal by the table from one by the
    // handler; the code alone would not show the difference.
    std::vector<v1::Envelope::BodyCase> ran;
    const auto answer = [&](auto&, const v1::Envelope& request, v1::Envelope& reply) {
        ran.push_back(request.body_case());
        reply.mutable_ok();
    };
    table.add(v1::Envelope::kHello, answer, RequestTable::Access::anyone);
    table.add(v1::Envelope::kHeartbeat, answer, RequestTable::Access::anyone);
    // Without an access argument a kind requires a sign-in, so forgetting the argument makes a
    // request stricter and not more open.
    table.add(v1::Envelope::kSync, answer);
    // Notes that it ran and then refuses, so the table has to pass a handler's exception on to the
    // caller unchanged.
    table.add(v1::Envelope::kListChats, [&](auto&, const v1::Envelope& request, v1::Envelope&) {
        ran.push_back(request.body_case());
        throw testsupport::ServiceError{v1::ERROR_CODE_FORBIDDEN, QStringLiteral("no")};
    });

    struct Row {
        const char* what;
        bool greeted;
        // 0 stands for signed out; the 7 used below is just some account.
        qint64 accountId;
        v1::Envelope::BodyCase kind;
        bool handlerRuns;
        std::optional<v1::ErrorCode> refused; // nothing: the handler's answer comes back
    };
    // A real kind of the protocol that is not added to this table.
    const auto unknown = v1::Envelope::kCreateGroup;
    // The unregistered kind shows the order best. Before the hello it is a bad request, signed out
    // it is unauthorized, and only once signed in does the caller learn that it is not
    // implemented.
    const std::vector<Row> rows = {
        {"the hello itself", false, 0, v1::Envelope::kHello, true, std::nullopt},
        {"an open kind before the hello", false, 0, v1::Envelope::kHeartbeat, false, v1::ERROR_CODE_BAD_REQUEST},
        {"an unknown kind before the hello", false, 0, unknown, false, v1::ERROR_CODE_BAD_REQUEST},
        {"an open kind, signed out", true, 0, v1::Envelope::kHeartbeat, true, std::nullopt},
        {"a signed-in kind, signed out", true, 0, v1::Envelope::kSync, false, v1::ERROR_CODE_UNAUTHORIZED},
        {"a signed-in kind, signed in", true, 7, v1::Envelope::kSync, true, std::nullopt},
        {"an unknown kind, signed out", true, 0, unknown, false, v1::ERROR_CODE_UNAUTHORIZED},
        {"an unknown kind, signed in", true, 7, unknown, false, v1::ERROR_CODE_NOT_IMPLEMENTED},
        {"no body at all", true, 7, v1::Envelope::BODY_NOT_SET, false, v1::ERROR_CODE_NOT_IMPLEMENTED},
        {"the handler's own refusal", true, 7, v1::Envelope::kListChats, true, v1::ERROR_CODE_FORBIDDEN},
    };
    for (const Row& row : rows) {
        ran.clear();
        RequestTable::Client client;
        client.greeted = row.greeted;
        client.accountId = row.accountId;
        v1::Envelope request;
        // In protobuf a oneof case has the number of its field, so the descriptor finds the field
        // from the case. Asking for the mutable message selects that case even though nothing is
        // filled in. BODY_NOT_SET has no field, so that request stays empty.
        if (row.kind != v1::Envelope::BODY_NOT_SET) {
            // Any member of that case will do: set it through reflection.
            const auto* field = request.GetDescriptor()->FindFieldByNumber(int(row.kind));
            ASSERT_TRUE(field) << row.what;
            request.GetReflection()->MutableMessage(&request, field);
        }
        ASSERT_EQ(request.body_case(), row.kind) << row.what;
        try {
            const v1::Envelope reply = table.dispatch(client, request);
            // Reached when dispatch returned normally, so a row that expected a refusal has to
            // fail at this point.
            EXPECT_FALSE(row.refused) << row.what;
            EXPECT_TRUE(reply.has_ok()) << row.what;
        } catch (const testsupport::ServiceError& e) {
            ASSERT_TRUE(row.refused) << row.what << ": " << e.message.toStdString();
            EXPECT_EQ(e.code, *row.refused) << row.what;
        }
        // Comparing the whole list also catches a handler that ran twice, or the wrong one.
        EXPECT_EQ(ran, row.handlerRuns ? std::vector{row.kind} : std::vector<v1::Envelope::BodyCase>{}) << row.what;
    }

    // A second handler for a kind, or a null one, is a programming mistake and is reported when
    // the table is built, not when a request arrives. The last check shows that the rejected kind
    // was not registered.
    EXPECT_THROW(table.add(v1::Envelope::kSync, answer), std::logic_error) << "one handler per kind";
    EXPECT_THROW(table.add(v1::Envelope::kLogin, nullptr), std::logic_error);
    EXPECT_FALSE(table.handles(v1::Envelope::kLogin));
}

// Every kind each module registers reaches its handler over the wire, and kinds of the
// domains without a module are refused as not implemented.
TEST_F(ServiceTest, EachModuleAnswersItsKindsAndTheRestAreNotImplemented) {
    const qint64 ann = accountId("ann");
    const qint64 bob = accountId("bob");
    const qint64 chat = service.addChat(v1::CHAT_TYPE_PRIVATE, {ann, bob});
    // The token rows use up these tokens: the refresh replaces them, and ending the other sessions
    // retires the session. Those rows therefore have to stay in their present order, with the
    // revocation after them.
    const auto other = service.signIn(ann); // a second sign-in, for the session requests
    // An emoji set that Ann owns, shared by the rows that add to, rename, publish, install and
    // uninstall it. They run from top to bottom against the same set.
    const qint64 cats = service.addEmojiSet(ann, QStringLiteral("Cats"), {{QStringLiteral("file-1"), QStringLiteral("cat")}});
    service.setConferenceAdmission(true); // else running conferences are not answered
    using Fill = std::function<void(v1::Envelope&)>;
    // One request and the kind of reply it must get. For many kinds a refusal is enough, since a
    // specific one can come only from the handler; it proves that the request got there without
    // building up the state for a full success.
    struct Row {
        const char* module;
        Fill fill;
        v1::Envelope::BodyCase answer;
        // Left at its default for rows that expect an ordinary answer. The error code read from a
        // reply without an error is this same value, so one comparison serves both sorts of row.
        v1::ErrorCode refused = v1::ERROR_CODE_UNSPECIFIED;
    };
    using B = v1::Envelope;
    // The rows share one service, so what one leaves behind is there for the next: a contact is
    // added before it is removed, and a user blocked before being unblocked.
    const std::vector<Row> rows = {
        {"handshake", [](B& e) { e.mutable_heartbeat(); }, B::kHeartbeatAck},
        {"accounts",
         [](B& e) {
             // The name has to be unused, as the registration is meant to succeed. It is sent on a
             // connection already signed in as Ann, which is one reason why rows do not share
             // connections.
             auto* r = e.mutable_register_();
             r->set_email("carl@example.com");
             r->set_username("carl");
             r->set_password(kPassword.toStdString());
             r->set_display_name("Carl");
         },
         B::kAuthResult},
        {"accounts",
         [](B& e) {
             e.mutable_login()->set_nickname("ann");
             e.mutable_login()->set_password(kPassword.toStdString());
         },
         B::kAuthResult},
        {"accounts", [&](B& e) { e.mutable_token_auth()->set_access_token(other.accessToken.toStdString()); }, B::kAuthResult},
        {"accounts", [&](B& e) { e.mutable_token_refresh()->set_refresh_token(other.refreshToken.toStdString()); },
         B::kAuthResult},
        {"accounts", [](B& e) { e.mutable_list_sessions(); }, B::kListSessionsResult},
        {"accounts", [](B& e) { e.mutable_revoke_session()->set_session_id("sess-unknown"); }, B::kError,
         v1::ERROR_CODE_NOT_FOUND},
        {"accounts", [](B& e) { e.mutable_revoke_other_sessions(); }, B::kOk},
        {"chats", [](B& e) { e.mutable_list_chats(); }, B::kChatList},
        {"chats", [](B& e) { e.mutable_get_or_create_private_chat()->set_peer_username("bob"); }, B::kPrivateChatInfo},
        {"chats", [](B& e) { e.mutable_get_or_create_favorites(); }, B::kFavoritesChat},
        {"chats",
         [&](B& e) {
             e.mutable_send_message()->set_chat_id(chat);
             e.mutable_send_message()->set_text("hi");
         },
         B::kMessageAccepted},
        {"chats", [&](B& e) { e.mutable_get_messages()->set_chat_id(chat); }, B::kMessagePage},
        {"chats", [](B& e) { e.mutable_sync(); }, B::kUpdateBatch},
        {"chats", [&](B& e) { e.mutable_update_read_state()->set_chat_id(chat); }, B::kUpdateReadStateAck},
        {"messages",
         [&](B& e) {
             // Number 99 is far beyond what the rows put into this chat, so the chat is found and
             // the message is what is missing. The delete and reaction rows work the same way.
             e.mutable_edit_message()->set_chat_id(chat);
             e.mutable_edit_message()->set_seq(99);
         },
         B::kError, v1::ERROR_CODE_NOT_FOUND},
        {"messages",
         [&](B& e) {
             e.mutable_delete_message()->set_chat_id(chat);
             e.mutable_delete_message()->set_seq(99);
         },
         B::kError, v1::ERROR_CODE_NOT_FOUND},
        {"messages",
         [&](B& e) {
             e.mutable_set_reaction()->set_chat_id(chat);
             e.mutable_set_reaction()->set_seq(99);
         },
         B::kError, v1::ERROR_CODE_NOT_FOUND},
        {"calls", [](B& e) { e.mutable_call_ice_config_request(); }, B::kCallIceConfig},
        {"calls", [](B& e) { e.mutable_call_join()->set_call_id(424242); }, B::kError, v1::ERROR_CODE_NOT_FOUND},
        {"calls", [](B& e) { e.mutable_call_invite()->set_call_id(424242); }, B::kError, v1::ERROR_CODE_NOT_FOUND},
        {"calls", [&](B& e) { e.mutable_call_start_selected()->set_chat_id(chat); }, B::kError,
         v1::ERROR_CODE_BAD_REQUEST},
        {"conferences", [&](B& e) { e.mutable_active_conference_request()->set_chat_id(chat); },
         B::kActiveConference},
        {"conferences", [](B& e) { e.mutable_conference_link_create()->set_call_id(404); }, B::kError,
         v1::ERROR_CODE_NOT_FOUND},
        {"conferences", [](B& e) { e.mutable_conference_link_revoke()->set_call_id(404); }, B::kError,
         v1::ERROR_CODE_NOT_FOUND},
        {"conferences", [](B& e) { e.mutable_conference_link_preview()->set_token("none"); }, B::kError,
         v1::ERROR_CODE_NOT_FOUND},
        {"conferences",
         [&](B& e) {
             // No call has this id. The refusal concerns the call, although the account named
             // beside it does exist.
             e.mutable_conference_kick()->set_call_id(404);
             e.mutable_conference_kick()->set_account_id(bob);
         },
         B::kError, v1::ERROR_CODE_NOT_FOUND},
        {"conferences", [](B& e) { e.mutable_conference_admission()->set_call_id(404); }, B::kError,
         v1::ERROR_CODE_NOT_FOUND},
        {"auto-delete",
         [&](B& e) {
             e.mutable_set_chat_auto_delete()->set_chat_id(chat);
             e.mutable_set_chat_auto_delete()->set_seconds(86400);
         },
         B::kOk},
        {"emoji sets", [](B& e) { e.mutable_create_emoji_set()->set_name("Dogs"); }, B::kEmojiSetEvent},
        {"emoji sets",
         [&](B& e) {
             e.mutable_add_emoji()->set_set_id(cats);
             e.mutable_add_emoji()->set_file_id("file-2");
             e.mutable_add_emoji()->set_name("kitten");
         },
         B::kEmojiSetEvent},
        {"emoji sets",
         [&](B& e) {
             // The set exists and belongs to Ann; the emoji id is what cannot be found.
             e.mutable_delete_emoji()->set_set_id(cats);
             e.mutable_delete_emoji()->set_emoji_id(999999);
         },
         B::kError, v1::ERROR_CODE_NOT_FOUND},
        {"emoji sets",
         [&](B& e) {
             e.mutable_rename_emoji_set()->set_set_id(cats);
             e.mutable_rename_emoji_set()->set_name("Kittens");
         },
         B::kOk},
        {"emoji sets", [&](B& e) { e.mutable_publish_emoji_set()->set_set_id(cats); }, B::kEmojiSetEvent},
        {"emoji sets", [&](B& e) { e.mutable_install_emoji_set()->set_set_id(cats); }, B::kEmojiSetEvent},
        {"emoji sets", [&](B& e) { e.mutable_uninstall_emoji_set()->set_set_id(cats); }, B::kOk},
        {"emoji sets", [](B& e) { e.mutable_list_emoji_sets()->set_scope("installed"); }, B::kEmojiSetList},
        {"emoji sets", [](B& e) { e.mutable_get_emoji_set()->set_install_token("zuno-default"); }, B::kEmojiSetEvent},
        {"members", [&](B& e) { e.mutable_get_chat_members()->set_chat_id(chat); }, B::kMemberList},
        {"media", [](B& e) { e.mutable_get_file()->set_file_id("nobody-has-it"); }, B::kError,
         v1::ERROR_CODE_NOT_FOUND},
        {"reports", [](B& e) { e.mutable_diag_event()->set_event("x"); }, B::kOk},
        {"reports", [](B& e) { e.mutable_crash_report()->set_stack("x"); }, B::kOk},
        {"call history", [](B& e) { e.mutable_list_calls()->set_limit(200); }, B::kCallHistory},
        {"notifications",
         [&](B& e) {
             e.mutable_set_chat_mute()->set_chat_id(chat);
             e.mutable_set_chat_mute()->set_muted_until_unix(-1);
         },
         B::kOk},
        {"notifications", [](B& e) { e.mutable_get_notification_prefs(); }, B::kGetNotificationPrefsResult},
        {"notifications", [](B& e) { e.mutable_set_notification_prefs(); }, B::kOk},
        {"notifications", [](B& e) { e.mutable_list_chat_notify_rules(); }, B::kChatNotifyRuleList},
        {"notifications", [&](B& e) { e.mutable_set_chat_notify_rule()->set_chat_id(chat); }, B::kOk},
        {"contacts", [](B& e) { e.mutable_list_contacts(); }, B::kContactList},
        {"contacts", [](B& e) { e.mutable_add_contact()->set_username("bob"); }, B::kContactAdded},
        {"contacts", [&](B& e) { e.mutable_remove_contact()->set_account_id(bob); }, B::kContactRemoved},
        {"contacts", [](B& e) { e.mutable_block_user()->set_username("bob"); }, B::kOk},
        {"contacts", [](B& e) { e.mutable_unblock_user()->set_username("bob"); }, B::kOk},
        {"contacts", [](B& e) { e.mutable_get_blocked(); }, B::kAccountList},
        {"contacts", [](B& e) { e.mutable_search_accounts()->set_query("bo"); }, B::kAccountSearchResult},
        {"contacts", [](B& e) { e.mutable_get_profile_by_username()->set_username("bob"); }, B::kProfileByUsername},
        {"profile", [](B& e) { e.mutable_get_account_settings(); }, B::kGetAccountSettingsResult},
        {"profile", [](B& e) { e.mutable_set_account_settings()->mutable_settings()->set_auto_session_days(30); },
         B::kOk},
        {"profile", [](B& e) { e.mutable_update_profile()->set_display_name("Ann"); }, B::kProfileUpdated},
        {"profile", [](B& e) { e.mutable_qr_login_preview()->set_token("t"); }, B::kError, v1::ERROR_CODE_NOT_FOUND},
        {"profile", [](B& e) { e.mutable_qr_login_confirm()->set_token("t"); }, B::kError, v1::ERROR_CODE_NOT_FOUND},
        // Polls, task lists and locations: the creating requests answer, the others name a missing message.
        {"polls",
         [&](B& e) {
             // Has a question and two options because this row expects the poll to be created. The
             // other poll rows name no message and are refused.
             auto* r = e.mutable_create_poll();
             r->set_chat_id(chat);
             r->set_question("Q?");
             r->add_options("a");
             r->add_options("b");
         },
         B::kPollResultsEvent},
        {"polls", [&](B& e) { e.mutable_poll_vote()->set_chat_id(chat); }, B::kError, v1::ERROR_CODE_NOT_FOUND},
        {"polls", [&](B& e) { e.mutable_poll_add_option()->set_chat_id(chat); }, B::kError, v1::ERROR_CODE_NOT_FOUND},
        {"polls", [&](B& e) { e.mutable_get_poll()->set_chat_id(chat); }, B::kError, v1::ERROR_CODE_NOT_FOUND},
        {"task lists",
         [&](B& e) {
             e.mutable_create_task_list()->set_chat_id(chat);
             e.mutable_create_task_list()->set_title("T");
         },
         B::kTaskListEvent},
        {"task lists", [&](B& e) { e.mutable_get_task_list()->set_chat_id(chat); }, B::kError, v1::ERROR_CODE_NOT_FOUND},
        {"task lists", [&](B& e) { e.mutable_add_task()->set_chat_id(chat); }, B::kError, v1::ERROR_CODE_NOT_FOUND},
        {"task lists", [&](B& e) { e.mutable_update_task()->set_chat_id(chat); }, B::kError, v1::ERROR_CODE_NOT_FOUND},
        {"task lists", [&](B& e) { e.mutable_set_task_done()->set_chat_id(chat); }, B::kError, v1::ERROR_CODE_NOT_FOUND},
        {"task lists", [&](B& e) { e.mutable_delete_task()->set_chat_id(chat); }, B::kError, v1::ERROR_CODE_NOT_FOUND},
        {"task lists", [&](B& e) { e.mutable_close_task_list()->set_chat_id(chat); }, B::kError,
         v1::ERROR_CODE_NOT_FOUND},
        {"task lists", [&](B& e) { e.mutable_get_task_history()->set_chat_id(chat); }, B::kError,
         v1::ERROR_CODE_NOT_FOUND},
        {"locations", [&](B& e) { e.mutable_send_location()->set_chat_id(chat); }, B::kLocationEvent},
        {"locations",
         [&](B& e) {
             e.mutable_start_live_location()->set_chat_id(chat);
             // 900 seconds is a quarter of an hour. The rows that update, stop or read a location
             // do not name this one, so they find nothing.
             e.mutable_start_live_location()->set_duration_seconds(900);
         },
         B::kLocationEvent},
        {"locations", [&](B& e) { e.mutable_update_live_location()->set_chat_id(chat); }, B::kError,
         v1::ERROR_CODE_NOT_FOUND},
        {"locations", [&](B& e) { e.mutable_stop_live_location()->set_chat_id(chat); }, B::kError,
         v1::ERROR_CODE_NOT_FOUND},
        {"locations", [&](B& e) { e.mutable_get_location()->set_chat_id(chat); }, B::kError, v1::ERROR_CODE_NOT_FOUND},
        {"channels", [](B& e) { e.mutable_join_channel()->set_username("nobody"); }, B::kError,
         v1::ERROR_CODE_NOT_FOUND},
        {"channels", [](B& e) { e.mutable_preview_channel()->set_username("nobody"); }, B::kError,
         v1::ERROR_CODE_NOT_FOUND},
        {"channels", [](B& e) { e.mutable_search_channels()->set_query("news"); }, B::kSearchChannelsResult},
        // A private chat is no channel.
        {"channels", [&](B& e) { e.mutable_link_discussion()->set_chat_id(chat); }, B::kError,
         v1::ERROR_CODE_BAD_REQUEST},
        {"channels", [&](B& e) { e.mutable_schedule_post()->set_chat_id(chat); }, B::kError, v1::ERROR_CODE_BAD_REQUEST},
        {"channels", [&](B& e) { e.mutable_list_scheduled_posts()->set_chat_id(chat); }, B::kError,
         v1::ERROR_CODE_BAD_REQUEST},
        {"channels", [&](B& e) { e.mutable_cancel_scheduled_post()->set_chat_id(chat); }, B::kError,
         v1::ERROR_CODE_BAD_REQUEST},
        {"channels", [&](B& e) { e.mutable_suggest_post()->set_chat_id(chat); }, B::kError, v1::ERROR_CODE_BAD_REQUEST},
        {"channels", [&](B& e) { e.mutable_list_suggested_posts()->set_chat_id(chat); }, B::kError,
         v1::ERROR_CODE_BAD_REQUEST},
        {"channels", [&](B& e) { e.mutable_decide_suggested_post()->set_chat_id(chat); }, B::kError,
         v1::ERROR_CODE_BAD_REQUEST},
        {"channels", [&](B& e) { e.mutable_get_admin_log()->set_chat_id(chat); }, B::kError, v1::ERROR_CODE_BAD_REQUEST},
        {"channels", [&](B& e) { e.mutable_channel_stats()->set_chat_id(chat); }, B::kError, v1::ERROR_CODE_BAD_REQUEST},
        {"communities", [](B& e) { e.mutable_create_group()->set_title("G"); }, B::kGroupInfo},
        {"communities", [](B& e) { e.mutable_create_channel()->set_title("C"); }, B::kChannelInfo},
        // A private chat is neither a group nor a channel.
        {"communities", [&](B& e) { e.mutable_update_group()->set_chat_id(chat); }, B::kError, v1::ERROR_CODE_BAD_REQUEST},
        {"communities", [&](B& e) { e.mutable_delete_group()->set_chat_id(chat); }, B::kError, v1::ERROR_CODE_BAD_REQUEST},
        {"communities", [&](B& e) { e.mutable_leave_group()->set_chat_id(chat); }, B::kError, v1::ERROR_CODE_BAD_REQUEST},
        {"communities", [&](B& e) { e.mutable_add_member()->set_chat_id(chat); }, B::kError, v1::ERROR_CODE_BAD_REQUEST},
        {"communities", [&](B& e) { e.mutable_remove_member()->set_chat_id(chat); }, B::kError, v1::ERROR_CODE_BAD_REQUEST},
        {"communities", [&](B& e) { e.mutable_set_member_rights()->set_chat_id(chat); }, B::kError, v1::ERROR_CODE_BAD_REQUEST},
        {"communities", [&](B& e) { e.mutable_set_channel_member_role()->set_chat_id(chat); }, B::kError, v1::ERROR_CODE_BAD_REQUEST},
        {"communities", [&](B& e) { e.mutable_set_channel_ban()->set_chat_id(chat); }, B::kError, v1::ERROR_CODE_BAD_REQUEST},
        {"communities", [&](B& e) { e.mutable_set_group_ban()->set_chat_id(chat); }, B::kError, v1::ERROR_CODE_BAD_REQUEST},
        {"communities", [&](B& e) { e.mutable_list_channel_bans()->set_chat_id(chat); }, B::kError, v1::ERROR_CODE_BAD_REQUEST},
        {"communities", [&](B& e) { e.mutable_list_group_bans()->set_chat_id(chat); }, B::kError, v1::ERROR_CODE_BAD_REQUEST},
        {"communities", [&](B& e) { e.mutable_list_join_requests()->set_chat_id(chat); }, B::kError, v1::ERROR_CODE_BAD_REQUEST},
        {"communities", [&](B& e) { e.mutable_decide_join_request()->set_chat_id(chat); }, B::kError, v1::ERROR_CODE_BAD_REQUEST},
        {"communities", [&](B& e) { e.mutable_create_invite()->set_chat_id(chat); }, B::kError, v1::ERROR_CODE_BAD_REQUEST},
        {"communities", [&](B& e) { e.mutable_list_invites()->set_chat_id(chat); }, B::kError, v1::ERROR_CODE_BAD_REQUEST},
        {"communities", [&](B& e) { e.mutable_revoke_invite()->set_chat_id(chat); }, B::kError, v1::ERROR_CODE_BAD_REQUEST},
        {"communities", [&](B& e) { e.mutable_owner_transfer_offer()->set_chat_id(chat); }, B::kError, v1::ERROR_CODE_BAD_REQUEST},
        {"invitations", [](B& e) { e.mutable_get_invite_preview()->set_token("x"); }, B::kError, v1::ERROR_CODE_NOT_FOUND},
        {"invitations", [](B& e) { e.mutable_join_by_invite()->set_token("x"); }, B::kError, v1::ERROR_CODE_NOT_FOUND},
        {"invitations", [&](B& e) { e.mutable_owner_transfer_respond()->set_chat_id(chat); }, B::kError,
         v1::ERROR_CODE_NOT_FOUND},
        {"chat folders", [](B& e) { e.mutable_get_chat_tabs(); }, B::kChatTabsResult},
        {"chat folders", [](B& e) { e.mutable_set_chat_tabs()->set_expected_version(0); }, B::kChatTabsResult},
        {"drafts", [&](B& e) { e.mutable_get_composer_draft()->set_chat_id(chat); }, B::kComposerDraftResult},
        // Neither a draft nor a removal.
        {"drafts", [&](B& e) { e.mutable_set_composer_draft()->set_chat_id(chat); }, B::kError,
         v1::ERROR_CODE_BAD_REQUEST},
        {"media store", [&](B& e) { e.mutable_upload_file()->set_chat_id(chat); }, B::kError, v1::ERROR_CODE_BAD_REQUEST},
        {"media store", [](B& e) { e.mutable_verified_media()->set_file_id("nobody-has-it"); }, B::kError,
         v1::ERROR_CODE_NOT_FOUND},
        {"media store", [](B& e) { e.mutable_media_upload_status_request()->set_file_id("nobody-has-it"); }, B::kError,
         v1::ERROR_CODE_NOT_FOUND},
        {"media store", [](B& e) { e.mutable_complete_media_upload()->set_file_id("nobody-has-it"); }, B::kError,
         v1::ERROR_CODE_NOT_FOUND},
        {"media store", [](B& e) { e.mutable_abort_media_upload()->set_resume_key("none"); }, B::kOk},
        // Pins name a message of the chat; typing only tells the others.
        {"pins", [&](B& e) { e.mutable_pin_message()->set_chat_id(chat); }, B::kError, v1::ERROR_CODE_NOT_FOUND},
        {"pins", [&](B& e) { e.mutable_unpin_message()->set_chat_id(chat); }, B::kOk},
        {"typing", [&](B& e) { e.mutable_typing()->set_chat_id(chat); }, B::kOk},
        // A press names a bot's button; the chat has no message at all.
        {"bots", [&](B& e) { e.mutable_callback_query()->set_chat_id(chat); }, B::kError, v1::ERROR_CODE_NOT_FOUND},
        // The bots one owns: none yet, a bot needs a valid name, and only one's own gets a new token.
        {"owned bots", [](B& e) { e.mutable_my_bots(); }, B::kMyBotsResult},
        {"owned bots", [](B& e) { e.mutable_create_bot(); }, B::kError, v1::ERROR_CODE_BAD_REQUEST},
        {"owned bots", [](B& e) { e.mutable_revoke_bot_token()->set_bot_id(1); }, B::kError, v1::ERROR_CODE_NOT_FOUND},
        {"audio", [&](B& e) { e.mutable_get_audio_messages()->set_chat_id(chat); }, B::kAudioMessagePage},
        // Subscribers are added to channels only.
        {"channel admin", [&](B& e) { e.mutable_add_channel_subscriber()->set_chat_id(chat); }, B::kError,
         v1::ERROR_CODE_BAD_REQUEST},
        // A call needs an offer; the rest name a call of one's own.
        {"calls", [&](B& e) { e.mutable_call_start()->set_chat_id(chat); }, B::kError, v1::ERROR_CODE_BAD_REQUEST},
        {"calls", [](B& e) { e.mutable_call_accept()->set_call_id(999); }, B::kError, v1::ERROR_CODE_NOT_FOUND},
        {"calls", [](B& e) { e.mutable_call_end()->set_call_id(999); }, B::kError, v1::ERROR_CODE_NOT_FOUND},
        {"calls", [](B& e) { e.mutable_call_ice()->set_call_id(999); }, B::kError, v1::ERROR_CODE_NOT_FOUND},
        {"calls", [](B& e) { e.mutable_call_renegotiate()->set_call_id(999); }, B::kError, v1::ERROR_CODE_NOT_FOUND},
        {"calls", [](B& e) { e.mutable_call_media_state()->set_call_id(999); }, B::kError, v1::ERROR_CODE_NOT_FOUND},
        {"calls", [](B& e) { e.mutable_call_state()->set_call_id(999); }, B::kError, v1::ERROR_CODE_NOT_FOUND},
    };
    // Gathers the kinds that were really answered, to be compared with the kinds the service says
    // it handles.
    std::set<B::BodyCase> answered;
    for (const Row& row : rows) {
        // A new connection and a new session for every row. Some rows sign the connection in again
        // or end other sessions, and that must not spill over into the rows after them.
        RawClient c(service.wsUrl());
        B hello;
        hello.mutable_hello()->set_protocol_version(1);
        // The hello has to come first, as requests before it are refused. The test stops if it
        // fails, since the rows would then all report the same misleading error.
        ASSERT_TRUE(c.call(hello).has_hello_ack()) << row.module;
        B signIn;
        signIn.mutable_token_auth()->set_access_token(service.signIn(ann).accessToken.toStdString());
        ASSERT_TRUE(c.call(signIn).has_auth_result()) << row.module;

        B request;
        row.fill(request);
        const B reply = c.call(request);
        // Names the kind by its number, because several rows share a module name and would
        // otherwise be hard to tell apart in a failure.
        const std::string what = std::string(row.module) + ", body case " + std::to_string(int(request.body_case()));
        EXPECT_EQ(reply.body_case(), row.answer) << what << ": " << reply.ShortDebugString();
        EXPECT_EQ(reply.error().code(), row.refused) << what;
        // A row that expects "not implemented" would show that no handler exists, so its kind does
        // not count as answered.
        if (row.refused != v1::ERROR_CODE_NOT_IMPLEMENTED)
            answered.insert(request.body_case());
    }
    // The hello is part of each row's preparation and has no row of its own, but it is a
    // registered kind and has to be counted.
    answered.insert(B::kHello);
    // A kind added to a module without a row here fails this.
    const auto kinds = service.requestKinds();
    // The comparison works both ways: it also fails if a row's kind is answered but is not among
    // those the service lists. Using sets removes the order, and the repeats where one kind has
    // several rows.
    EXPECT_EQ(std::set<B::BodyCase>(kinds.begin(), kinds.end()), answered);
}

} // namespace
