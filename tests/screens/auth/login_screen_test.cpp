// The login screen driven offscreen with keys and clicks, against a real
// session and the loopback service.
#include "screens/auth/login_screen.h"

#include "kit/buttons.h"
#include "kit/fields.h"
#include "kit/navigator.h"
#include "core/secure_store.h"
#include "kit/theme.h"
#include "l10n/l10n.h"
#include "screens/auth/login_rules.h"
#include "screens/auth/qr_login_screen.h"
#include "screens/auth/register_screen.h"
#include "store/auth_draft.h"
#include "store/dev_server.h"
#include "store/secure_vault.h"
#include "session/session.h"
#include "store/prefs_store.h"

#include "devserver/loopback_service.h"
#include "support/render_png.h"
#include "support/run_task.h"
#include "support/scoped_env.h"
#include "support/scoped_locale.h"

#include <QAbstractScrollArea>
#include <QDir>
#include <QFile>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <tuple>

using namespace zuno;
using testsupport::LoopbackService;
using testsupport::Reply;
using testsupport::runTask;
using testsupport::waitUntil;

namespace {

// Drives a real login screen with key presses and mouse clicks and checks three places: the
// widgets, the requests the loopback service recorded, and the drafts and preferences left behind.
// The fixture builds a session on an in-memory secret store and shows a navigator; a test then
// usually saves a server override, opens the screen, fills it and submits. Drafts live in a
// process-wide object, so they are cleared before and after each fixture test. Delayed answers
// need the manual clock to be advanced, while network traffic is waited for. Two tests outside the
// fixture check the server choice as a plain function.
const QString kPassword = QStringLiteral("Correct-horse1");

// A restarted process: nothing in memory, only what the preferences kept.
void forgetDraftsInMemory() {
    // The fields are emptied directly, which leaves the preferences alone, so the next screen can
    // find only what was written there.
    AuthDraft& d = AuthDraft::I();
    d.registerEmail.clear();
    d.registerNickname.clear();
    d.registerPassword.clear();
    d.loginIdentifier.clear();
    d.loginPassword.clear();
}

// Holds one service, session and navigator for each test. The screen itself is not built in SetUp,
// because tests first decide which server override, fault or stored sign-in it should meet.
class LoginScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The global vault is set before the session is built, so both the session and code that
        // goes through the global instance work on the same in-memory secrets.
        SecureVault::setInstance(&vault);
        kit::applyTheme(kit::buildTheme(kit::Brightness::light, QColor(kit::colors::defaultAccent), false));
        AuthDraft::I().clear();
        bob = service.addAccount({.username = QStringLiteral("bob"), .email = QStringLiteral("a@b.c"),
                                  .password = kPassword, .displayName = QStringLiteral("Bob")});
        // Store and session get the same vault. A test that writes a sign-in through another store
        // on this vault can therefore have the session restore it.
        session = std::make_unique<ZunoSession>(std::make_unique<PrefsZunoStore>(vault), vault);
        nav = std::make_unique<kit::Navigator>();
        nav->resize(1280, 720);
        nav->show();
    }
    void TearDown() override {
        // The screen was built on a reference to the session, so the navigator goes first with its
        // pages. The session is disposed and destroyed only when no page can still call it.
        nav.reset();
        if (session)
            session->dispose();
        session.reset();
        AuthDraft::I().clear();
        // The vault is a member of the fixture and dies after TearDown, so the global pointer must
        // be reset before that or it would dangle.
        SecureVault::setInstance(nullptr);
    }

    // The screen as the root view shows it: the only page.
    void open() {
        // Can be called several times in one test: each call makes a fresh screen, which reads the
        // drafts and the server choice as they are at that moment, and the pointer follows the
        // newest one.
        screen = new LoginScreen(*session);
        nav->setRoot(screen);
        // Lets the pending show and focus events be delivered before the test looks at the screen.
        QApplication::processEvents();
    }
    // Call it before open(), so that the new screen already chooses the loopback service.
    void useLoopbackOverride() { DevServerOverride::save(service.wsUrl().toString()); }

    template <typename T>
    T* child(const char* name) const {
        // A missing widget is reported with its name but the test goes on, and a null pointer is
        // returned to the caller.
        T* w = screen->findChild<T*>(QString::fromLatin1(name));
        EXPECT_TRUE(w) << name;
        return w;
    }
    kit::TextField* identifier() const { return child<kit::TextField>("loginIdentifier"); }
    kit::TextField* password() const { return child<kit::TextField>("loginPassword"); }
    kit::Button* submit() const { return child<kit::Button>("loginSubmit"); }
    QLabel* errorLine() const { return child<QLabel>("loginError"); }
    std::optional<QString> errorShown() const {
        // The visibility is asked relative to the screen, so it does not depend on the window. A
        // hidden line gives nullopt, which keeps "no error" apart from an error with empty text.
        return errorLine()->isVisibleTo(screen) ? std::optional<QString>(errorLine()->text()) : std::nullopt;
    }

    void typeInto(kit::TextField* field, const QString& text) {
        // The old text is removed first, then the new one goes in as single key events, so the
        // handlers run for each character as for a user. An empty text just empties the field.
        field->editor()->clear();
        QTest::keyClicks(field->editor(), text);
    }
    void fill(const QString& id, const QString& pw) {
        typeInto(identifier(), id);
        typeInto(password(), pw);
    }
    std::vector<v1::LoginRequest> logins() {
        std::vector<v1::LoginRequest> out;
        // The service's log holds every kind of envelope and grows during the whole test. Only the
        // logins are copied out, in order of arrival, including those that were answered with an
        // error.
        for (const auto& r : service.endpoint().received())
            if (r.envelope.body_case() == v1::Envelope::kLogin)
                out.push_back(r.envelope.login());
        return out;
    }
    // Submits and waits until the attempt has ended one way or the other.
    void submitAndSettle() {
        QTest::mouseClick(submit(), Qt::LeftButton);
        // Two conditions are needed: a failed attempt ends the busy state, but a successful one
        // leaves the screen busy and only the account shows it. When a check stops the submit, the
        // screen is not busy and the wait ends at once. The ASSERT leaves only this helper, not
        // the calling test.
        ASSERT_TRUE(waitUntil([&] { return !screen->isBusy() || session->account().has_value(); }));
    }

    // Members are built in this order and destroyed in reverse. The clock, home and preferences
    // are replaced before anything that could use them is built, and the secret store exists
    // before the vault that points to it.
    testsupport::ScopedManualClock clock;
    testsupport::ScopedHome home;
    testsupport::ScopedPreferences prefs;
    core::MemorySecureStore secrets;
    SecureVault vault{&secrets};
    LoopbackService service;
    qint64 bob = 0;
    std::unique_ptr<ZunoSession> session;
    std::unique_ptr<kit::Navigator> nav;
    // Becomes null by itself when the page is deleted, for example when a second open() replaces
    // the root.
    QPointer<LoginScreen> screen;
};

} // namespace

TEST_F(LoginScreenTest, TheIdentifierGoesAsNicknameOrEmail) {
    useLoopbackOverride();
    open();
    // Exactly one of email and nickname is filled in each row; the other must arrive empty.
    struct Case {
        QString typed;
        std::string email;
        std::string nickname;
    };
    const Case cases[] = {
        {QStringLiteral("@Bob"), "", "bob"},
        {QStringLiteral("BOB"), "", "bob"},
        {QStringLiteral(" a@b.c "), "a@b.c", ""},
        {QStringLiteral("  A@B.c"), "A@B.c", ""}, // an address keeps its letter case
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        // The log keeps the logins of earlier rows, so each row is measured against its own start:
        // the first expects 0 + 1, the fourth 3 + 1.
        const size_t before = logins().size();
        // A wrong password on purpose: a success would leave the screen busy and the remaining
        // rows could not be typed.
        fill(c.typed, QStringLiteral("wrong-password"));
        submitAndSettle();
        // The list is kept in a variable because the next lines hold a reference into it; a
        // reference into the temporary result would dangle.
        const auto sentSoFar = logins();
        ASSERT_EQ(sentSoFar.size(), before + 1);
        const v1::LoginRequest& sent = sentSoFar.back();
        EXPECT_EQ(sent.email(), c.email);
        EXPECT_EQ(sent.nickname(), c.nickname);
        EXPECT_EQ(sent.password(), "wrong-password");
        EXPECT_EQ(errorShown(), L::loginCredentialsError());
        // The cleaned-up form is only for the request. The field still shows the text as typed,
        // spaces and capitals included.
        EXPECT_EQ(identifier()->text(), c.typed) << "the fields keep their contents";
        EXPECT_TRUE(submit()->isEnabled());
        EXPECT_FALSE(session->account());
    }
}

TEST_F(LoginScreenTest, ChecksTheIdentifierBeforeThePassword) {
    useLoopbackOverride();
    open();
    QTest::mouseClick(submit(), Qt::LeftButton);
    EXPECT_EQ(identifier()->errorText(), L::enterAnEmailOrNickname());
    EXPECT_EQ(errorShown(), std::nullopt) << "only the identifier error for a blank form";

    // Without an @ the text is held to the nickname rules, so a leading digit is the error;
    // "a@b@c" below is judged as an email instead.
    typeInto(identifier(), QStringLiteral("1bob"));
    EXPECT_EQ(identifier()->errorText(), std::nullopt) << "typing clears the field's error at once";
    QTest::mouseClick(submit(), Qt::LeftButton);
    EXPECT_EQ(identifier()->errorText(), L::mustStartWithALetter());
    typeInto(identifier(), QStringLiteral("a@b@c"));
    QTest::mouseClick(submit(), Qt::LeftButton);
    EXPECT_EQ(identifier()->errorText(), L::invalidEmail());

    typeInto(identifier(), QStringLiteral("bob"));
    // Return in the password field submits like the button. The identifier is valid now, so the
    // check reaches the empty password for the first time.
    QTest::keyClick(password()->editor(), Qt::Key_Return);
    EXPECT_EQ(identifier()->errorText(), std::nullopt);
    // The missing password is reported in the form's common error line, not on the field as
    // identifier errors are. That is why typing clears the one at once and leaves the other.
    EXPECT_EQ(errorShown(), L::enterThePassword());
    typeInto(password(), QStringLiteral("x"));
    EXPECT_EQ(errorShown(), L::enterThePassword()) << "editing the password keeps the line until the next submit";
    EXPECT_TRUE(logins().empty()) << "nothing is sent while a check fails";
}

TEST_F(LoginScreenTest, OtherFailuresShowTheFriendlyText) {
    useLoopbackOverride();
    // The server's own text, "db down", must not reach the user: the expected line is the same
    // translated one that a missing server gives below.
    service.setFault(v1::Envelope::kLogin, {Reply::error(v1::ERROR_CODE_INTERNAL, QStringLiteral("db down")), 1});
    open();
    fill(QStringLiteral("bob"), kPassword);
    submitAndSettle();
    EXPECT_EQ(errorShown(), L::errServiceUnavailable());

    // No server at all.
    service.endpoint().stopListening();
    // The fields kept their contents after the first failure, so the same form is simply sent
    // again, now with nobody listening.
    submitAndSettle();
    EXPECT_EQ(errorShown(), L::errServiceUnavailable());
}

TEST_F(LoginScreenTest, WhileBusyEveryControlIsDisabled) {
    useLoopbackOverride();
    // The delay runs on the manual clock, so the busy state cannot end by itself while the
    // controls are being checked. It lasts until the test advances the 300 ms.
    service.setFault(v1::Envelope::kLogin,
                     {Reply::error(v1::ERROR_CODE_UNAUTHORIZED, QStringLiteral("no")).delayed(std::chrono::milliseconds(300)), 1});
    open();
    fill(QStringLiteral("bob"), QStringLiteral("nope"));
    QTest::mouseClick(submit(), Qt::LeftButton);
    // Checked without any wait: the click itself must switch the screen to busy, or a quick second
    // click could start another attempt.
    ASSERT_TRUE(screen->isBusy());
    EXPECT_TRUE(submit()->isBusy());
    // The controls are of several types, so they are looked up as plain widgets by name.
    for (const char* name : {"loginIdentifier", "loginPassword", "loginPasswordEye", "loginForgot", "loginSubmit",
                             "loginCreate", "loginByQr"})
        EXPECT_FALSE(child<QWidget>(name)->isEnabled()) << name;
    QTest::mouseClick(submit(), Qt::LeftButton); // a second press does nothing
    // Waits for the request to reach the server first. Advancing the clock earlier could let the
    // time pass before the delayed answer had been scheduled.
    ASSERT_TRUE(waitUntil([&] { return logins().size() == 1; }));
    EXPECT_TRUE(screen->isBusy()) << "the answer is 300 ms away";
    clock->advance(300);
    ASSERT_TRUE(waitUntil([&] { return !screen->isBusy(); }));
    // Counted once more after the answer, when a request from the second press would have had time
    // to show up.
    EXPECT_EQ(logins().size(), 1u);
    EXPECT_FALSE(submit()->isBusy());
    EXPECT_TRUE(child<QWidget>("loginByQr")->isEnabled());
}

TEST_F(LoginScreenTest, ASuccessfulSignInClearsTheDrafts) {
    useLoopbackOverride();
    open();
    fill(QStringLiteral("@Bob"), kPassword);
    // The draft keeps the text as typed, not the "bob" that is sent, so a reopened form shows what
    // the user wrote.
    EXPECT_EQ(AuthDraft::I().loginIdentifier, u"@Bob");
    EXPECT_EQ(prefs.prefs().getString(QString::fromLatin1(AuthDraft::kLoginIdentifierKey)), u"@Bob");
    EXPECT_EQ(AuthDraft::I().loginPassword, kPassword);
    // The password's draft is in memory while no such key exists in the preferences, even before
    // any sign-in.
    EXPECT_FALSE(prefs.prefs().getString(QStringLiteral("auth_draft_login_password")));

    QTest::keyClick(password()->editor(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return session->account().has_value(); }));
    EXPECT_EQ(session->account()->id(), bob);
    // A wait of its own, because the account may appear in the session before the screen has
    // handled the result and emptied the drafts.
    ASSERT_TRUE(waitUntil([&] { return AuthDraft::I().loginIdentifier.isEmpty(); }));
    EXPECT_TRUE(AuthDraft::I().loginPassword.isEmpty());
    EXPECT_TRUE(password()->editor()->text().isEmpty()) << "the typed password does not outlive the sign-in";
    EXPECT_FALSE(prefs.prefs().contains(QString::fromLatin1(AuthDraft::kLoginIdentifierKey)));
    EXPECT_TRUE(screen->isBusy()) << "the root view takes the screen away; until then it stays busy";
    // No password anywhere in the preferences file.
    for (const QString& key : prefs.prefs().keys())
        EXPECT_FALSE(prefs.prefs().getString(key).value_or(QString()).contains(kPassword)) << key.toStdString();
}

// Every preferences write syncs the file to disk: the password, kept in memory only,
// costs none, keystroke by keystroke, nor when it is emptied after the sign-in; the
// identifier is written once, as it is typed.
TEST_F(LoginScreenTest, ThePasswordNeverRewritesThePreferencesFile) {
    useLoopbackOverride();
    open();
    typeInto(identifier(), QStringLiteral("@Bob"));
    // Each write puts a new file in the old one's place.
    const QByteArray path = QFile::encodeName(QDir(prefs.dir()).filePath(QStringLiteral("prefs.ini")));
    // Identifies one state of the file by its inode and its modification and change times. A
    // replaced file normally has another inode; since the system may reuse a freed number, the
    // times are compared too, down to the nanosecond.
    const auto version = [&] {
        struct stat st{};
        EXPECT_EQ(::stat(path.constData(), &st), 0);
        return std::tuple(st.st_ino, st.st_mtim.tv_sec, st.st_mtim.tv_nsec, st.st_ctim.tv_sec, st.st_ctim.tv_nsec);
    };
    // Taken after the identifier was typed, so its own write is already included and any
    // difference later comes from the password.
    const auto typed = version();

    typeInto(password(), kPassword);
    EXPECT_EQ(version(), typed);
    EXPECT_EQ(AuthDraft::I().loginPassword, kPassword);

    QTest::keyClick(password()->editor(), Qt::Key_Return);
    // The file is not compared after this point: a successful sign-in removes the identifier's
    // key, and that is a write of its own.
    ASSERT_TRUE(waitUntil([&] { return AuthDraft::I().loginIdentifier.isEmpty(); }));
    EXPECT_TRUE(password()->editor()->text().isEmpty());
    EXPECT_FALSE(prefs.prefs().contains(QString::fromLatin1(AuthDraft::kLoginIdentifierKey)));
}

TEST_F(LoginScreenTest, ARestartBringsBackTheIdentifierButNotThePassword) {
    useLoopbackOverride();
    open();
    // Nothing is submitted here. The drafts are stored while typing, so leaving the form at any
    // point is enough to keep them.
    fill(QStringLiteral("bob"), QStringLiteral("typed-secret"));

    // A new screen in the same run gets both back.
    open();
    EXPECT_EQ(identifier()->text(), u"bob");
    EXPECT_EQ(password()->text(), u"typed-secret");

    // A new process over the same preferences: only the identifier.
    forgetDraftsInMemory();
    // The new screen has only the preferences to fill itself from, as the memory was emptied just
    // before.
    open();
    EXPECT_EQ(identifier()->text(), u"bob");
    EXPECT_TRUE(password()->text().isEmpty());
}

TEST_F(LoginScreenTest, ServerChoice) {
    open();
    // With neither an override nor a stored sign-in, the first built-in endpoint is chosen.
    EXPECT_EQ(screen->serverUrl(), ZunoSession::defaultEndpoints().first());
    useLoopbackOverride();
    // A new screen is opened after the override is saved, so its choice is made with the override
    // present.
    open();
    EXPECT_EQ(screen->serverUrl(), service.wsUrl().toString());

}

TEST(LoginServerChoice, PlainSchemesOnlyForThisMachine) {
    const QString builtIn = ZunoSession::defaultEndpoints().first();
    // The url is what the choice must report, even in a refused row; refused says whether a
    // refusal text comes with it.
    struct Row {
        std::optional<QString> devOverride;
        std::optional<QString> saved;
        QString url;
        bool refused;
    };
    const Row rows[] = {
        {std::nullopt, QStringLiteral("wss://saved.example/ws"), QStringLiteral("wss://saved.example/ws"), false},
        {QStringLiteral(" wss://dev.example/ws "), QStringLiteral("wss://saved.example/ws"), QStringLiteral("wss://dev.example/ws"), false},
        {QStringLiteral("https://dev.example"), std::nullopt, QStringLiteral("https://dev.example"), false},
        {std::nullopt, QString(), builtIn, false},
        {std::nullopt, std::nullopt, builtIn, false},
        {QStringLiteral("  "), std::nullopt, builtIn, false},
        // Plain schemes: loopback only, however it is spelt.
        {QStringLiteral("ws://127.0.0.1:1/ws"), std::nullopt, QStringLiteral("ws://127.0.0.1:1/ws"), false},
        {QStringLiteral("ws://127.8.9.10:1/ws"), std::nullopt, QStringLiteral("ws://127.8.9.10:1/ws"), false},
        {QStringLiteral("ws://[::1]:1/ws"), std::nullopt, QStringLiteral("ws://[::1]:1/ws"), false},
        {QStringLiteral("WS://LocalHost:1/ws"), std::nullopt, QStringLiteral("WS://LocalHost:1/ws"), false},
        {QStringLiteral("http://localhost:1"), std::nullopt, QStringLiteral("http://localhost:1"), false},
        {QStringLiteral("ws://dev:1/ws"), QStringLiteral("wss://saved.example/ws"), QStringLiteral("ws://dev:1/ws"), true},
        {QStringLiteral("ws://192.168.1.5:1/ws"), std::nullopt, QStringLiteral("ws://192.168.1.5:1/ws"), true},
        {QStringLiteral("http://dev.example"), std::nullopt, QStringLiteral("http://dev.example"), true},
        {QStringLiteral("ws://localhost.evil.example/ws"), std::nullopt, QStringLiteral("ws://localhost.evil.example/ws"), true},
        {QStringLiteral("ws://127.0.0.1.evil.example/ws"), std::nullopt, QStringLiteral("ws://127.0.0.1.evil.example/ws"), true},
        {QStringLiteral("ws://127.0.0.1@evil.example/ws"), std::nullopt, QStringLiteral("ws://127.0.0.1@evil.example/ws"), true},
        {QStringLiteral("ws://[::2]/ws"), std::nullopt, QStringLiteral("ws://[::2]/ws"), true},
        {std::nullopt, QStringLiteral("ws://saved.example/ws"), QStringLiteral("ws://saved.example/ws"), true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.url.toStdString());
        const LoginServer server = chooseLoginServer(row.devOverride, row.saved);
        EXPECT_EQ(server.url, row.url);
        EXPECT_EQ(server.refusal.has_value(), row.refused);
    }
}

TEST(LoginServerChoice, TheRefusalSaysWhatIsAllowedInBothLanguages) {
    testsupport::ScopedPreferences prefs;
    testsupport::ScopedLocale russian(QStringLiteral("ru"));
    // The refusal is kept as finished text, so the later change of language does not alter it.
    const auto ru = chooseLoginServer(QStringLiteral("ws://dev.example/ws"), std::nullopt).refusal;
    ASSERT_TRUE(ru);
    EXPECT_TRUE(ru->contains(u"шифрования") && ru->contains(u"127.0.0.0/8") && ru->contains(u"wss://")) << ru->toStdString();
    // The second locale is nested in the first and is undone first, so the language from before
    // the test comes back at the end.
    testsupport::ScopedLocale english(QStringLiteral("en"));
    const auto en = chooseLoginServer(QStringLiteral("ws://dev.example/ws"), std::nullopt).refusal;
    ASSERT_TRUE(en);
    EXPECT_TRUE(en->contains(u"Unencrypted") && en->contains(u"localhost") && en->contains(u"wss://")) << en->toStdString();
}

TEST_F(LoginScreenTest, APlainOverrideForAnotherHostGetsNoPassword) {
    // The checks below look for an English word in the message, so the language must be fixed
    // before the message is made.
    testsupport::ScopedLocale english(QStringLiteral("en"));
    // Uses the loopback service's port, so it is the host name that makes this address
    // unacceptable, not an odd port.
    DevServerOverride::save(QStringLiteral("ws://dev.example:%1/ws").arg(service.wsUrl().port()));
    open();
    fill(QStringLiteral("a@b.c"), kPassword);
    // The refusal ends the attempt without a request, so this returns with the screen idle instead
    // of waiting for an answer.
    submitAndSettle();
    EXPECT_FALSE(screen->isBusy());
    ASSERT_TRUE(errorShown());
    EXPECT_TRUE(errorShown()->contains(u"Unencrypted")) << errorShown()->toStdString();
    EXPECT_TRUE(logins().empty());
    EXPECT_FALSE(session->account());
}

TEST_F(LoginScreenTest, APasswordGoesToTheStoredServer) {
    // A stored sign-in whose tokens the server no longer takes: the session needs
    // a new sign-in, and the login screen must talk to that same server.
    SavedAuth stored;
    stored.urls = {service.wsUrl().toString()};
    stored.loginServer = stored.urls.first();
    // These tokens were not issued by the service. Restoring therefore keeps the server address
    // but yields no signed-in account, which is the state the login screen has to handle.
    stored.access = QStringLiteral("stale-access");
    stored.refresh = QStringLiteral("stale-refresh");
    stored.accountId = bob;
    stored.username = QStringLiteral("bob");
    {
        // A second store on the fixture's vault writes the sign-in and is gone before the session
        // reads it, as if an earlier run had left it.
        PrefsZunoStore store(vault);
        runTask(store.saveAuth(stored));
    }
    runTask(session->restore());
    ASSERT_EQ(session->savedServerUrl(), service.wsUrl().toString());
    open();
    // No override is saved in this test, so the address can only come from the stored sign-in.
    EXPECT_EQ(screen->serverUrl(), service.wsUrl().toString());
    fill(QStringLiteral("a@b.c"), kPassword);
    QTest::mouseClick(submit(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !logins().empty(); }));
    EXPECT_EQ(logins().front().email(), "a@b.c");
    // The emptied draft shows that the sign-in went through to its end, so teardown does not cut
    // into it.
    ASSERT_TRUE(waitUntil([&] { return AuthDraft::I().loginIdentifier.isEmpty(); }));
}

TEST_F(LoginScreenTest, TheRegistrationScreenCanHandBackAnIdentifier) {
    useLoopbackOverride();
    open();
    typeInto(password(), QStringLiteral("kept"));
    QTest::mouseClick(child<QWidget>("loginCreate"), Qt::LeftButton);
    ASSERT_TRUE(qobject_cast<RegisterScreen*>(nav->top()));
    // Meanwhile the developer points the app elsewhere; back on the login screen it counts.
    DevServerOverride::save(QStringLiteral("ws://127.0.0.1:1/ws"));
    // The value given to pop() is the page's result. The login screen may pick it up only after
    // pop() has returned, hence the wait.
    nav->pop(QStringLiteral("anna"));
    ASSERT_TRUE(waitUntil([&] { return identifier()->text() == u"anna"; }));
    EXPECT_EQ(password()->text(), u"kept");
    // The identifier handed back must land in the draft and the preferences just as typed text
    // does, or a reopened screen would show the old one.
    EXPECT_EQ(AuthDraft::I().loginIdentifier, u"anna");
    EXPECT_EQ(prefs.prefs().getString(QString::fromLatin1(AuthDraft::kLoginIdentifierKey)), u"anna");
    EXPECT_EQ(screen->serverUrl(), u"ws://127.0.0.1:1/ws");

    // A plain back changes nothing in the form.
    QTest::mouseClick(child<QWidget>("loginCreate"), Qt::LeftButton);
    // Without a result the form must stay as it was. Events are processed before the check so that
    // a late change would be seen.
    nav->pop();
    QApplication::processEvents();
    EXPECT_EQ(identifier()->text(), u"anna");
}

TEST_F(LoginScreenTest, TheQrAndRecoveryButtonsOpenTheirPages) {
    useLoopbackOverride();
    open();
    QTest::mouseClick(child<QWidget>("loginByQr"), Qt::LeftButton);
    auto* qr = qobject_cast<QrLoginScreen*>(nav->top());
    ASSERT_TRUE(qr);
    // The override is removed while the QR page is on top, so the built-in address can appear
    // below only if the login screen chooses its server again on return.
    DevServerOverride::save(std::nullopt);
    nav->pop();
    ASSERT_TRUE(waitUntil([&] { return screen->serverUrl() == ZunoSession::defaultEndpoints().first(); }));

    QTest::mouseClick(child<QWidget>("loginForgot"), Qt::LeftButton);
    EXPECT_NE(nav->top(), screen.data());
    EXPECT_EQ(nav->top()->objectName().isEmpty(), false);
    nav->pop();
    EXPECT_EQ(nav->top(), screen.data());
}

TEST_F(LoginScreenTest, PasswordEye) {
    open();
    auto* eye = child<kit::IconButton>("loginPasswordEye");
    typeInto(password(), QStringLiteral("abc"));
    // displayText() is what the field paints: three bullets (U+2022) for "abc", while text() would
    // return the letters in both states.
    EXPECT_EQ(password()->editor()->displayText(), QString(3, QChar(0x2022)));
    EXPECT_EQ(eye->toolTip(), L::regShowPassword());
    QTest::mouseClick(eye, Qt::LeftButton);
    EXPECT_EQ(password()->editor()->displayText(), u"abc");
    // The tooltip names what the next press will do, so it changes together with the display.
    EXPECT_EQ(eye->toolTip(), L::regHidePassword());
}

TEST_F(LoginScreenTest, TheCaretGoesToTheFieldToFix) {
    useLoopbackOverride();
    open();
    EXPECT_TRUE(identifier()->editor()->hasFocus()) << "a screen opens with the caret in its first field";

    // A wrong password: back in the password field, ready to be typed over.
    fill(QStringLiteral("bob"), QStringLiteral("wrong-password"));
    QTest::keyClick(password()->editor(), Qt::Key_Return);
    ASSERT_TRUE(screen->isBusy());
    ASSERT_TRUE(waitUntil([&] { return !screen->isBusy(); }));
    EXPECT_EQ(errorShown(), L::loginCredentialsError());
    EXPECT_TRUE(password()->editor()->hasFocus());
    // The whole text is selected, so the first key typed replaces the rejected password.
    EXPECT_EQ(password()->editor()->selectedText(), QStringLiteral("wrong-password"));

    // Any other failure gives the focus back where it was when the form was disabled.
    service.setFault(v1::Envelope::kLogin, {Reply::error(v1::ERROR_CODE_INTERNAL, QStringLiteral("db down")), 1});
    identifier()->editor()->setFocus(Qt::TabFocusReason);
    // Return in the identifier field only moves the focus on; the form is sent by the Return in
    // the password field below.
    QTest::keyClick(identifier()->editor(), Qt::Key_Return); // moves on to the password
    ASSERT_TRUE(password()->editor()->hasFocus());
    QTest::keyClick(password()->editor(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !screen->isBusy(); }));
    EXPECT_EQ(errorShown(), L::errServiceUnavailable());
    EXPECT_TRUE(password()->editor()->hasFocus());

    // An error on the identifier takes the caret there; a missing password to the password.
    typeInto(identifier(), QString());
    // The submit comes from the password field, so the focus has to jump back over it to the empty
    // identifier.
    QTest::keyClick(password()->editor(), Qt::Key_Return);
    EXPECT_EQ(identifier()->errorText(), L::enterAnEmailOrNickname());
    EXPECT_TRUE(identifier()->editor()->hasFocus());
    typeInto(identifier(), QStringLiteral("bob"));
    typeInto(password(), QString());
    QTest::keyClick(identifier()->editor(), Qt::Key_Tab);
    QTest::mouseClick(submit(), Qt::LeftButton);
    EXPECT_EQ(errorShown(), L::enterThePassword());
    EXPECT_TRUE(password()->editor()->hasFocus());
}

TEST_F(LoginScreenTest, ReturnOnTheFocusedSignInButtonSignsIn) {
    useLoopbackOverride();
    open();
    fill(QStringLiteral("bob"), kPassword);
    submit()->setFocus(Qt::TabFocusReason);
    // The key goes to the button itself, so this covers a path that neither a click nor Return in
    // a field takes. One recorded login shows that the key triggers it once.
    QTest::keyClick(submit(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return session->account().has_value(); }));
    EXPECT_EQ(logins().size(), 1u);
}

TEST_F(LoginScreenTest, TabGoesFromControlToControl) {
    open();
    // Every Tab stop is a control of the form: the scrolling column is none.
    QWidget* start = QApplication::focusWidget();
    ASSERT_TRUE(start);
    QWidget* w = start;
    // Twelve steps are an upper limit: if the focus never returned to the start, the loop would
    // end and the last check would fail instead of the test hanging.
    for (int i = 0; i < 12; ++i) {
        // Each Tab is sent to the widget that has the focus now, since the next stop is found from
        // there.
        QTest::keyClick(w, Qt::Key_Tab);
        w = QApplication::focusWidget();
        ASSERT_TRUE(w);
        EXPECT_FALSE(qobject_cast<QAbstractScrollArea*>(w)) << w->metaObject()->className();
        if (w == start)
            break;
    }
    EXPECT_EQ(w, start) << "the chain comes round";
}

TEST_F(LoginScreenTest, Render) {
    // For looking at (ZUNO_RENDER_DIR=…): both themes and languages, both window
    // sizes, a failed sign-in, a field error and the keyboard focus on a button.
    for (const char* language : {"en", "ru"}) {
        testsupport::ScopedLocale locale(QString::fromLatin1(language));
        for (kit::Brightness b : {kit::Brightness::light, kit::Brightness::dark}) {
            kit::applyTheme(kit::buildTheme(b, QColor(kit::colors::defaultAccent), false));
            useLoopbackOverride();
            // The previous pass left its typed password in the drafts, and a new screen would fill
            // itself from them, so the "empty" picture needs them cleared first.
            AuthDraft::I().clear();
            open();
            // Gives names such as "light_en" or "dark_ru", so the four passes do not overwrite
            // each other's pictures.
            const QString suffix = QStringLiteral("%1_%2").arg(b == kit::Brightness::light ? "light" : "dark", language);
            testsupport::renderPngSizes(nav.get(), QStringLiteral("login_screen_empty_") + suffix);
            fill(QStringLiteral("bob"), QStringLiteral("wrong-password"));
            submitAndSettle();
            testsupport::renderPngSizes(nav.get(), QStringLiteral("login_screen_error_") + suffix);
            // Emptying the identifier makes the next submit stop at the field check, which gives
            // the field error without another request.
            typeInto(identifier(), QString());
            QTest::mouseClick(submit(), Qt::LeftButton);
            testsupport::renderPngSizes(nav.get(), QStringLiteral("login_screen_field_error_") + suffix);
            EXPECT_EQ(identifier()->errorText(), L::enterAnEmailOrNickname());
            // Keyboard focus on the sign-in button, then on the text button under it.
            password()->editor()->setFocus(Qt::TabFocusReason);
            QTest::keyClick(password()->editor(), Qt::Key_Tab); // the eye
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab); // "forgot"
            testsupport::renderPngSizes(nav.get(), QStringLiteral("login_screen_focus_forgot_") + suffix);
            // One more Tab leads from "forgot" to the sign-in button, so the order of these key
            // presses depends on the form's tab order.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            testsupport::renderPngSizes(nav.get(), QStringLiteral("login_screen_focus_submit_") + suffix);
        }
    }
}
