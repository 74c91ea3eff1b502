// The signed-in user's own account over a real socket: what each action sends,
// what it makes of the reply, and replies that come too late to apply.
#include "sync_test_peer.h"

#include "core/errors.h"
#include "protocol/api_error.h"

#include "support/scoped_env.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>

namespace zuno {
namespace {

using namespace std::chrono_literals;
using namespace synctest;
using testsupport::failureText;
using testsupport::LoopbackServer;
using testsupport::Reply;
using Peer = SyncTestPeer;
using B = v1::Envelope;

// The rig and the signed-in account share this id, and the server's profile replies use it too.
constexpr qint64 kMe = 1;

// Signs a session in against a loopback server that records every request, then refuses or answers
// it. A test sets refusals, settings or replyDelay before it acts, and reads what was sent from
// requests.
class AccountActionsTest : public ::testing::Test {
protected:
    AccountActionsTest() {
        server.setFallbackHandler([this](const LoopbackServer::Request& r) {
            // The greeting is answered but not recorded, so requests holds nothing but what the
            // actions sent.
            if (r.envelope.has_hello())
                return Reply::helloAck();
            requests.push_back(r.envelope);
            // A refused request has already been recorded at this point, and its error goes back
            // at once: replyDelay applies only to ordinary answers.
            if (auto failing = refusals.find(r.envelope.body_case()); failing != refusals.end())
                return Reply::error(v1::ERROR_CODE_CONFLICT, failing->second);
            Reply reply = answer(r.envelope);
            return reply.delayed(replyDelay);
        });
        rig.adopt(server.wsUrl());
        // The sign-in result is built by hand and adopted directly, so no sign-in request reaches
        // the server and requests starts empty. The session id given here is the one that
        // listSessions and revokeOtherSessions must send back.
        v1::AuthResult signedIn;
        signedIn.mutable_account()->set_id(kMe);
        signedIn.mutable_account()->set_username("me");
        signedIn.mutable_account()->set_display_name("Me Myself");
        signedIn.set_session_id("sess-here");
        s._private().signIn.adopt(signedIn, server.wsUrl().toString(), QStringLiteral("epoch"));
    }

    // Plays the server for the requests whose actions need data in return. All others get a plain
    // acknowledgement from the default branch.
    Reply answer(const v1::Envelope& request) {
        v1::Envelope reply;
        switch (request.body_case()) {
        case B::kListSessions: {
            auto* session = reply.mutable_list_sessions_result()->add_sessions();
            session->set_session_id("sess-here");
            session->set_current(true);
            reply.mutable_list_sessions_result()->add_sessions()->set_session_id("sess-other");
            return Reply::with(reply);
        }
        // The settings are copied with their unset fields still unset, which lets a test tell a
        // missing value from a zero.
        case B::kGetAccountSettings:
            *reply.mutable_get_account_settings_result()->mutable_settings() = settings;
            return Reply::with(reply);
        case B::kUpdateProfile: {
            // The server's view: the request applied to the account.
            auto* account = reply.mutable_profile_updated()->mutable_account();
            account->set_id(kMe);
            account->set_display_name(request.update_profile().display_name());
            account->set_privacy(request.update_profile().privacy());
            // A request without a new user name keeps "me", the name from the sign-in; a new name
            // is taken over as sent.
            account->set_username(request.update_profile().has_new_username() ? request.update_profile().new_username()
                                                                               : "me");
            return Reply::with(reply);
        }
        case B::kSearchAccounts:
            reply.mutable_account_search_result()->add_accounts()->set_id(7);
            reply.mutable_account_search_result()->set_query_too_short(false);
            return Reply::with(reply);
        case B::kGetProfileByUsername:
            reply.mutable_profile_by_username()->mutable_account()->set_id(7);
            return Reply::with(reply);
        case B::kQrLoginPreview:
            reply.mutable_qr_login_preview_result()->set_device_model("ThinkPad");
            return Reply::with(reply);
        default:
            return Reply::ok();
        }
    }

    // Needs at least one recorded request, since back() on an empty vector is undefined. The
    // reference is good only until the next request, which may move the vector's storage.
    const v1::Envelope& last() const { return requests.back(); }

    testsupport::ScopedManualClock clock; // the server's reply delays wait for it
    LoopbackServer server;
    // The order of these members matters: the reference below is bound to the rig's session, so
    // the rig must be built first.
    SessionRig rig{kMe};
    ZunoSession& s = *rig.session;
    std::vector<v1::Envelope> requests;
    // Maps a kind of request to the error text it is refused with. Kinds that are not listed are
    // answered normally.
    std::map<B::BodyCase, QString> refusals;
    v1::AccountSettings settings;
    std::chrono::milliseconds replyDelay{0};
};

// Each case pairs an action with a check of the envelope it produced. The loop at the end runs the
// action first and then hands the check the request just recorded.
TEST_F(AccountActionsTest, EachActionSendsItsOneRequestWithItsFields) {
    struct Case {
        const char* name;
        std::function<void()> run;
        std::function<void(const v1::Envelope&)> check;
    };
    const std::vector<Case> cases = {
        {"listSessions", [&] { EXPECT_EQ(runTask(s.listSessions()).size(), 2); },
         [](const v1::Envelope& e) { EXPECT_EQ(e.list_sessions().current_session_id(), "sess-here"); }},
        {"revokeSession", [&] { runTask(s.revokeSession(QStringLiteral("sess-other"))); },
         [](const v1::Envelope& e) { EXPECT_EQ(e.revoke_session().session_id(), "sess-other"); }},
        {"revokeOtherSessions", [&] { runTask(s.revokeOtherSessions()); },
         [](const v1::Envelope& e) { EXPECT_EQ(e.revoke_other_sessions().keep_session_id(), "sess-here"); }},
        {"accountSettings", [&] { runTask(s.accountSettings()); },
         [](const v1::Envelope& e) { EXPECT_TRUE(e.has_get_account_settings()); }},
        {"setAutoSessionDays", [&] { runTask(s.setAutoSessionDays(30)); },
         [](const v1::Envelope& e) {
             // Only the setting being changed may be present. Sending the other one as well, even
             // as zero, would read as a change to it; the next case checks the same the other way
             // round.
             const auto& sent = e.set_account_settings().settings();
             EXPECT_EQ(sent.auto_session_days(), 30u);
             EXPECT_FALSE(sent.has_auto_delete_private_after());
         }},
        {"setAutoDeletePrivateAfter", [&] { runTask(s.setAutoDeletePrivateAfter(3600)); },
         [](const v1::Envelope& e) {
             const auto& sent = e.set_account_settings().settings();
             EXPECT_EQ(sent.auto_delete_private_after(), 3600u);
             EXPECT_FALSE(sent.has_auto_session_days());
         }},
        {"setAutoDeletePrivateAfter(0)", [&] { runTask(s.setAutoDeletePrivateAfter(0u)); },
         [](const v1::Envelope& e) {
             // Off said as 0 is sent: only that makes the server drop an old period.
             const auto& sent = e.set_account_settings().settings();
             // Both the presence and the value are checked, because an absent field also reads as
             // 0 and the value alone would prove nothing.
             EXPECT_TRUE(sent.has_auto_delete_private_after());
             EXPECT_EQ(sent.auto_delete_private_after(), 0u);
         }},
        {"setAutoDeletePrivateAfter(none)", [&] { runTask(s.setAutoDeletePrivateAfter(std::nullopt)); },
         [](const v1::Envelope& e) {
             // No value still sends a request, but with the field left out. Together with the case
             // above this keeps "set to 0" and "not given" apart on the wire.
             EXPECT_TRUE(e.has_set_account_settings());
             EXPECT_FALSE(e.set_account_settings().settings().has_auto_delete_private_after());
         }},
        {"updateProfileEx",
         [&] {
             // Only two fields of the change are filled in. The avatar and privacy are left unset
             // and must be absent from the request, and the "@" typed before the user name must
             // not be sent.
             ProfileChange change;
             change.bio = QStringLiteral("about me");
             change.newUsername = QStringLiteral("@new_me");
             runTask(s.updateProfileEx(QStringLiteral("New Name"), change));
         },
         [](const v1::Envelope& e) {
             const auto& sent = e.update_profile();
             EXPECT_EQ(sent.display_name(), "New Name");
             EXPECT_EQ(sent.bio(), "about me");
             EXPECT_EQ(sent.new_username(), "new_me");
             EXPECT_FALSE(sent.has_avatar_file_id());
             EXPECT_FALSE(sent.has_privacy());
         }},
        {"searchAccounts", [&] { runTask(s.searchAccounts(QStringLiteral("bo"))); },
         [](const v1::Envelope& e) {
             EXPECT_EQ(e.search_accounts().query(), "bo");
             EXPECT_EQ(e.search_accounts().limit(), 20);
             // Leaving bots out is said by an absent field and not by an explicit false. The limit
             // of 20 comes from the session, as the caller gives none.
             EXPECT_FALSE(e.search_accounts().has_include_bots());
         }},
        {"searchAccounts(bots)", [&] { runTask(s.searchAccounts(QStringLiteral("bo"), true)); },
         [](const v1::Envelope& e) {
             EXPECT_EQ(e.search_accounts().limit(), 20);
             EXPECT_TRUE(e.search_accounts().include_bots());
         }},
        {"lookupProfile", [&] { EXPECT_EQ(runTask(s.lookupProfile(QStringLiteral("@bob"))).id(), 7); },
         [](const v1::Envelope& e) { EXPECT_EQ(e.get_profile_by_username().username(), "bob"); }},
        {"qrLoginConfirm", [&] { runTask(s.qrLoginConfirm(QStringLiteral("tok"))); },
         [](const v1::Envelope& e) { EXPECT_EQ(e.qr_login_confirm().token(), "tok"); }},
        {"qrLoginPreview",
         [&] { EXPECT_EQ(runTask(s.qrLoginPreview(QStringLiteral("tok"))).device_model(), "ThinkPad"); },
         [](const v1::Envelope& e) { EXPECT_EQ(e.qr_login_preview().token(), "tok"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t before = requests.size();
        c.run();
        // Requiring exactly one new request catches both an action that sends nothing and one that
        // sends twice. It also ensures that last() below belongs to this case and not to the one
        // before.
        ASSERT_EQ(requests.size(), before + 1);
        c.check(last());
    }
}

// A single "@" is removed, and only from the front: "@@bob" keeps its second one, and one in the
// middle or at the end stays. Looking up a profile and changing the user name are both checked, so
// the two must follow the same rule.
TEST_F(AccountActionsTest, OnlyOneLeadingAtLeavesAUserName) {
    const std::vector<std::pair<QString, std::string>> cases = {
        {QStringLiteral("@@bob"), "@bob"}, {QStringLiteral("bo@b"), "bo@b"}, {QStringLiteral("bob@"), "bob@"}};
    for (const auto& [typed, sent] : cases) {
        SCOPED_TRACE(typed.toStdString());
        runTask(s.lookupProfile(typed));
        EXPECT_EQ(last().get_profile_by_username().username(), sent);
        ProfileChange change;
        change.newUsername = typed;
        runTask(s.updateProfileEx(QStringLiteral("Me"), change));
        EXPECT_EQ(last().update_profile().new_username(), sent);
    }
}

// Takes the connection away and calls the actions one after another. Each must fail with the same
// "no connection" text, and the empty request list at the end shows that nothing was sent.
TEST_F(AccountActionsTest, OfflineEveryActionFailsWithNoConnectionAndSendsNothing) {
    auto offline = Peer::release(s);
    const QString noConnection = QStringLiteral("нет соединения");
    EXPECT_EQ(failureText(s.listSessions()), noConnection);
    EXPECT_EQ(failureText(s.revokeSession(QStringLiteral("x"))), noConnection);
    EXPECT_EQ(failureText(s.revokeOtherSessions()), noConnection);
    EXPECT_EQ(failureText(s.accountSettings()), noConnection);
    EXPECT_EQ(failureText(s.setAutoSessionDays(7)), noConnection);
    EXPECT_EQ(failureText(s.setAutoDeletePrivateAfter(60)), noConnection);
    EXPECT_EQ(failureText(s.updateProfileEx(QStringLiteral("Me"))), noConnection);
    EXPECT_EQ(failureText(s.setProfilePrivacy(8)), noConnection);
    EXPECT_EQ(failureText(s.searchAccounts(QStringLiteral("bob"))), noConnection);
    EXPECT_EQ(failureText(s.lookupProfile(QStringLiteral("bob"))), noConnection);
    EXPECT_EQ(failureText(s.qrLoginConfirm(QStringLiteral("t"))), noConnection);
    EXPECT_EQ(failureText(s.qrLoginPreview(QStringLiteral("t"))), noConnection);
    EXPECT_TRUE(requests.empty());
}

// Ending the other sessions means naming the one to keep, so it can't be done when the session
// doesn't know its own id.
TEST_F(AccountActionsTest, EndingOtherSessionsWithoutOwnSessionIdFailsFirst) {
    // Adopting a second result replaces the one from the fixture, this time without a session id.
    v1::AuthResult withoutSession;
    withoutSession.mutable_account()->set_id(kMe);
    s._private().signIn.adopt(withoutSession, server.wsUrl().toString(), QStringLiteral("epoch"));
    const QString unknown = QStringLiteral("сеанс не опознан — перезайдите в аккаунт");
    EXPECT_EQ(failureText(s.revokeOtherSessions()), unknown);
    // Offline, two reasons to fail apply at once. Getting the same text as before shows that the
    // session id is checked ahead of the connection.
    auto offline = Peer::release(s);
    EXPECT_EQ(failureText(s.revokeOtherSessions()), unknown) << "before the online check";
    EXPECT_TRUE(requests.empty());
}

// Checks that presence survives the way from the reply into optional fields: 90 comes back as 90,
// and a field not in the reply as no value.
TEST_F(AccountActionsTest, SettingsMissingFromTheReplyAreAbsentNotZero) {
    settings.set_auto_session_days(90);
    auto view = runTask(s.accountSettings());
    EXPECT_EQ(view.autoSessionDays, 90u);
    EXPECT_EQ(view.autoDeletePrivateAfter, std::nullopt);
    // Clearing drops the 90 as well as its presence. The second reply then carries only an
    // explicit 0, which must come back as 0 and not as no value.
    settings.Clear();
    settings.set_auto_delete_private_after(0);
    view = runTask(s.accountSettings());
    EXPECT_EQ(view.autoSessionDays, std::nullopt);
    EXPECT_EQ(view.autoDeletePrivateAfter, 0u);
}

// A profile update carries the display name along with whatever else changes, so changing only the
// privacy has to resend the current name. This server takes the name as sent, and a blank one
// would wipe it.
TEST_F(AccountActionsTest, PrivacyKeepsTheDisplayNameAndTheReplyBecomesTheAccount) {
    testsupport::processQueuedEvents(); // what the sign-in told
    QSignalSpy changed(&s, &ZunoSession::changed);
    runTask(s.setProfilePrivacy(8));
    const auto& sent = last().update_profile();
    EXPECT_EQ(sent.display_name(), "Me Myself");
    EXPECT_EQ(sent.privacy(), 8u);
    EXPECT_FALSE(sent.has_bio());
    EXPECT_FALSE(sent.has_new_username());
    ASSERT_TRUE(s.account());
    // The session takes its account from the reply, so the new privacy level is visible as soon as
    // the task ends, with exactly one change signalled for it.
    EXPECT_EQ(s.account()->privacy(), 8u);
    EXPECT_EQ(testsupport::settledCount(changed, 1), 1);
}

// The server's conflict error must come out of the task as a ZunoApiError, and neither the name
// nor the user name that was asked for may show in the account.
TEST_F(AccountActionsTest, ARefusedUpdateLeavesTheAccount) {
    refusals[B::kUpdateProfile] = QStringLiteral("username уже занят");
    ProfileChange change;
    change.newUsername = QStringLiteral("taken");
    EXPECT_THROW(runTask(s.updateProfileEx(QStringLiteral("Other"), change)), ZunoApiError);
    EXPECT_EQ(s.account()->display_name(), "Me Myself");
    EXPECT_EQ(s.account()->username(), "me");
}

TEST_F(AccountActionsTest, AProfileReplyAfterAnotherSignInIsNotApplied) {
    // The server holds its answer until the manual clock has moved 200 ms, which leaves a gap in
    // which the account can be changed.
    replyDelay = 200ms;
    auto updating = s.updateProfileEx(QStringLiteral("Late Name"));
    // The request must have reached the server before the account is switched; otherwise the reply
    // would not be one that belongs to the earlier sign-in.
    ASSERT_TRUE(waitUntil([&] { return requests.size() == 1; }));
    Peer::signIn(s, 99, "someone");
    // The spy is attached after the second sign-in, so it counts only what the late reply might
    // cause.
    QSignalSpy changed(&s, &ZunoSession::changed);
    clock->advance(200);
    // A reply that no longer applies is not an error for the caller: the task ends normally, and
    // account 99 stays as it was with no change signalled.
    EXPECT_NO_THROW(runTask(std::move(updating)));
    EXPECT_EQ(s.account()->id(), 99);
    EXPECT_EQ(s.account()->username(), "someone");
    EXPECT_EQ(testsupport::settledCount(changed, 0), 0);
}

} // namespace
} // namespace zuno
