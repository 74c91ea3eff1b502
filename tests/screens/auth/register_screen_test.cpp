// The registration screen driven offscreen with keys and clicks, against a real
// session and the loopback service.
#include "screens/auth/register_screen.h"
#include "store/prefs_store.h"

#include "kit/buttons.h"
#include "kit/clamped_label.h"
#include "kit/fields.h"
#include "kit/icons.h"
#include "kit/navigator.h"
#include "core/secure_store.h"
#include "kit/theme.h"
#include "l10n/l10n.h"
#include "store/auth_draft.h"
#include "store/dev_server.h"
#include "session/friendly_error.h"
#include "store/secure_vault.h"
#include "session/session.h"
#include "domain/validation.h"

#include "support/print_to.h"
#include "devserver/loopback_service.h"
#include "support/render_png.h"
#include "support/run_task.h"
#include "support/scoped_locale.h"
#include "support/scoped_env.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

using namespace zuno;
using testsupport::LoopbackService;
using testsupport::runTask;
using testsupport::waitUntil;

namespace {

const QString kPassword = QStringLiteral("Correct-horse1");

using testsupport::ScopedHome;

// Each test gets a loopback service, a real session and a navigator with the registration screen
// already open on an empty root. Input goes through key and mouse events; results are read from
// the widgets, the session, the saved drafts and the envelopes the service received. Tests that
// need another screen call open() again.
class RegisterScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The vault instance and the server override are global state, so they are set before the
        // session and the screen exist. Clearing the draft matters too: a new screen fills its
        // fields from it.
        SecureVault::setInstance(&vault);
        kit::applyTheme(kit::buildTheme(kit::Brightness::light, QColor(kit::colors::defaultAccent), false));
        AuthDraft::I().clear();
        DevServerOverride::save(service.wsUrl().toString());
        session = std::make_unique<ZunoSession>(std::make_unique<PrefsZunoStore>(vault), vault);
        nav = std::make_unique<kit::Navigator>();
        nav->resize(1280, 720);
        nav->setRoot(new QWidget);
        nav->show();
        open();
    }
    void TearDown() override {
        // The navigator goes first because the screen was built with a reference to the session.
        // The vault instance is unset last, before the vault member itself is destroyed.
        nav.reset();
        if (session)
            session->dispose();
        session.reset();
        AuthDraft::I().clear();
        SecureVault::setInstance(nullptr);
    }

    // Pushes a new screen on top of whatever is current and replaces the stored task, so
    // takeResult() refers to the latest screen. Drafts and locale must be set up before the call,
    // as the constructor may already use them.
    void open() {
        screen = new RegisterScreen(*session);
        result.emplace(nav->push<QString>(screen));
        QApplication::processEvents();
    }
    // A screen counts as closed as soon as it is no longer current, even if the widget still
    // exists; the QPointer covers the case where it has been deleted already.
    bool closed() const { return screen.isNull() || !nav->isCurrent(screen); }
    // Usable once per open(), because the task is moved out and the member emptied. The returned
    // optional is empty when the screen closed without an identifier to sign in with.
    std::optional<QString> takeResult() {
        auto task = std::move(*result);
        result.reset();
        return runTask(std::move(task));
    }

    // A missing widget is reported by name, but null is still returned: ASSERT macros cannot be
    // used in a function that returns a value.
    template <typename T>
    T* child(const char* name) const {
        T* w = screen->findChild<T*>(QString::fromLatin1(name));
        EXPECT_TRUE(w) << name;
        return w;
    }
    kit::TextField* field(const char* name) const { return child<kit::TextField>(name); }
    kit::Button* submit() const { return child<kit::Button>("registerSubmit"); }
    kit::ClampedLabel* errorLine() const { return child<kit::ClampedLabel>("registerError"); }
    kit::Button* signInOffer() const { return child<kit::Button>("registerSignInWithThese"); }
    // isVisibleTo() asks about visibility relative to the screen, so the answer does not depend on
    // whether the window itself is showing.
    bool shown(const char* name) const { return child<QWidget>(name)->isVisibleTo(screen); }

    // Keys are added to the text already there, not put in its place. Tests use this to build a
    // value in steps, for example "anna@" and then "example.com".
    void type(const char* fieldName, const QString& text) { QTest::keyClicks(field(fieldName)->editor(), text); }
    void fill(const QString& email, const QString& nickname, const QString& password = kPassword) {
        type("registerEmail", email);
        type("registerNickname", nickname);
        type("registerPassword", password);
    }
    // The service also records other envelopes, such as the hello, so the registrations have to be
    // picked out. Each comparison adds 0 or 1.
    int registerRequests() {
        int n = 0;
        for (const auto& r : service.endpoint().received())
            n += r.envelope.body_case() == v1::Envelope::kRegister;
        return n;
    }
    // Points into the received record instead of copying it, and is null if no registration
    // arrived. Callers need to check it before reading.
    const v1::RegisterRequest* lastRegister() {
        const v1::RegisterRequest* last = nullptr;
        for (const auto& r : service.endpoint().received())
            if (r.envelope.body_case() == v1::Envelope::kRegister)
                last = &r.envelope.register_();
        return last;
    }
    void addAnna() {
        service.addAccount({.username = QStringLiteral("anna"), .email = QStringLiteral("anna@example.com"),
                            .password = kPassword, .displayName = QStringLiteral("Anna")});
    }

    // Members are destroyed in reverse order, so the clock, the home, the preferences and the
    // service outlive the session and the navigator. The vault takes the address of secrets, which
    // therefore has to be declared before it.
    testsupport::ScopedManualClock clock;
    ScopedHome home;
    testsupport::ScopedPreferences prefs;
    core::MemorySecureStore secrets;
    SecureVault vault{&secrets};
    LoopbackService service;
    std::unique_ptr<ZunoSession> session;
    std::unique_ptr<kit::Navigator> nav;
    QPointer<RegisterScreen> screen;
    // The outer optional tells whether a task is waiting to be taken; the inner one is what the
    // screen returned.
    std::optional<QCoro::Task<std::optional<QString>>> result;
};

} // namespace

TEST_F(RegisterScreenTest, FieldsValidateAsTheyAreTyped) {
    auto* email = field("registerEmail");
    auto* nickname = field("registerNickname");
    EXPECT_EQ(email->errorText(), std::nullopt);
    EXPECT_EQ(nickname->errorText(), std::nullopt);
    EXPECT_EQ(nickname->supportLabel()->text(), L::regUsernameHint());
    EXPECT_FALSE(submit()->isEnabled());

    type("registerEmail", QStringLiteral("anna@"));
    EXPECT_EQ(email->errorText(), emailError(QStringLiteral("anna@")));
    type("registerEmail", QStringLiteral("example.com"));
    EXPECT_EQ(email->errorText(), std::nullopt);

    // "1a" breaks two rules, the length and the leading letter, and the length is the one
    // reported. Two backspaces then empty the field, which brings it back to its untouched state.
    type("registerNickname", QStringLiteral("1a"));
    EXPECT_EQ(nickname->errorText(), L::atLeast3Characters());
    QTest::keyClick(nickname->editor(), Qt::Key_Backspace);
    QTest::keyClick(nickname->editor(), Qt::Key_Backspace);
    EXPECT_EQ(nickname->errorText(), std::nullopt) << "an emptied field shows no error";
    // A leading @ and capitals are accepted here, because the nickname is normalized before it is
    // checked.
    type("registerNickname", QStringLiteral("@Anna"));
    EXPECT_EQ(nickname->errorText(), std::nullopt);

    // The checklist follows the password; the button waits for all five.
    auto metRows = [&] {
        // Returns one letter per checklist row, "y" for met and "n" for unmet, and checks along
        // the way that the icon and the accessible name agree with the row's property.
        QStringList met;
        for (int i = 0; i < 5; ++i) {
            // The temporary byte array lives until the end of this statement, which is long enough
            // for child() to use the raw pointer.
            auto* row = child<QWidget>(QStringLiteral("registerCheck%1").arg(i).toLatin1().constData());
            const bool ok = row->property("met").toBool();
            EXPECT_EQ(row->findChild<kit::IconView*>()->name(),
                      ok ? QStringLiteral("check_circle_outline") : QStringLiteral("radio_button_unchecked"));
            EXPECT_TRUE(row->accessibleName().endsWith(ok ? L::regRequirementMet() : L::regRequirementUnmet()));
            met << (ok ? QStringLiteral("y") : QStringLiteral("n"));
        }
        return met.join(QString());
    };
    EXPECT_EQ(metRows(), QStringLiteral("nnnnn"));
    type("registerPassword", QStringLiteral("abc"));
    // "abc" satisfies just the third row, lower case. The first row is the length, which stays
    // unmet below at 3 + 8 = 11 characters and turns with the twelfth.
    EXPECT_EQ(metRows(), QStringLiteral("nnynn"));
    type("registerPassword", QStringLiteral("D1!efghi")); // 11 code points, every class
    EXPECT_EQ(metRows(), QStringLiteral("nyyyy"));
    EXPECT_FALSE(submit()->isEnabled());
    QTest::keyClick(field("registerPassword")->editor(), Qt::Key_Return);
    EXPECT_EQ(registerRequests(), 0) << "Enter with an invalid form sends nothing";

    type("registerPassword", QStringLiteral("#"));
    EXPECT_EQ(metRows(), QStringLiteral("yyyyy"));
    EXPECT_TRUE(submit()->isEnabled());
}

TEST_F(RegisterScreenTest, EnterOnAWeakPasswordSaysWhyInTheChecklistsWords) {
    for (const char* language : {"en", "ru"}) {
        SCOPED_TRACE(language);
        testsupport::ScopedLocale locale(QString::fromLatin1(language));
        AuthDraft::I().clear();
        open();
        // 12 characters with lower case and a digit, so the length row is met and two rows are
        // left. The message must name exactly those two, in checklist order.
        fill(QStringLiteral("anna@example.com"), QStringLiteral("anna"), QStringLiteral("abcdefghijk1"));
        auto* password = field("registerPassword");
        EXPECT_EQ(password->errorText(), std::nullopt);
        QTest::keyClick(password->editor(), Qt::Key_Return);
        EXPECT_EQ(registerRequests(), 0);
        EXPECT_EQ(password->errorText(), L::hasAnUppercaseLetter() + QStringLiteral(" · ") + L::hasASpecialCharacter());
        EXPECT_TRUE(password->editor()->hasFocus());
        // Typing takes it away again; the checklist goes on saying what is met.
        type("registerPassword", QStringLiteral("X"));
        EXPECT_EQ(password->errorText(), std::nullopt);

        // An invalid e-mail address comes first: the caret goes there.
        field("registerEmail")->editor()->clear();
        type("registerEmail", QStringLiteral("anna@"));
        password->editor()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(password->editor(), Qt::Key_Return);
        EXPECT_TRUE(field("registerEmail")->editor()->hasFocus());
        // Uncovers the screen that SetUp opened. The next pass pushes its own, built under the
        // other locale and with cleared drafts.
        nav->pop();
        QApplication::processEvents();
    }
}

TEST_F(RegisterScreenTest, PasswordEyeShowsAndHidesTheText) {
    auto* password = field("registerPassword");
    auto* eye = child<kit::IconButton>("registerPasswordToggle");
    type("registerPassword", QStringLiteral("secret"));
    // Six typed characters show as six mask characters, while the stored text is untouched; the
    // eye button changes the display alone.
    EXPECT_EQ(password->editor()->displayText(), QString(6, QChar(0x2022)));
    EXPECT_EQ(eye->toolTip(), L::regShowPassword());
    QTest::mouseClick(eye, Qt::LeftButton);
    EXPECT_EQ(password->editor()->displayText(), QStringLiteral("secret"));
    EXPECT_EQ(eye->toolTip(), L::regHidePassword());
    EXPECT_EQ(eye->iconName(), QStringLiteral("visibility_off"));
}

TEST_F(RegisterScreenTest, ARegistrationThatSucceedsSignsInAndCloses) {
    // The spaces, the @ and the capitals are there on purpose. Further down, the email is expected
    // trimmed with its case kept, and the nickname as "anna_b", without the @ and in lower case.
    fill(QStringLiteral("  Anna@Example.com "), QStringLiteral("@Anna_B"));
    QTest::keyClick(field("registerPassword")->editor(), Qt::Key_Return);
    // Checked before any events are waited for: the busy state has to be set within the key press
    // itself, so that a second press cannot start another request.
    EXPECT_TRUE(submit()->isBusy());
    EXPECT_FALSE(field("registerEmail")->isEnabled());

    ASSERT_TRUE(waitUntil([&] { return closed(); }));
    EXPECT_EQ(takeResult(), std::nullopt);
    ASSERT_TRUE(session->account());
    EXPECT_EQ(session->account()->username(), "anna_b");

    const auto* sent = lastRegister();
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->email(), "Anna@Example.com");
    EXPECT_EQ(sent->username(), "anna_b");
    // The form has no field for a display name, so the normalized nickname is sent as one.
    EXPECT_EQ(sent->display_name(), "anna_b");
    EXPECT_EQ(QString::fromStdString(sent->password()), kPassword);
    EXPECT_EQ(registerRequests(), 1);

    // Success removes the drafts from memory and the email from the preferences as well. Leaving
    // the screen in another way keeps them.
    EXPECT_TRUE(AuthDraft::I().registerEmail.isEmpty());
    EXPECT_TRUE(AuthDraft::I().registerPassword.isEmpty());
    EXPECT_FALSE(prefs.prefs().contains(QString::fromLatin1(AuthDraft::kRegisterEmailKey)));
}

// What the offer gives back to the sign-in form after each kind of "taken".
TEST_F(RegisterScreenTest, ATakenIdentifierShowsTheHintAndOffersToSignInWithIt) {
    addAnna();
    struct Row {
        const char* name;
        QString email, nickname;
        QString hint;
        QString identifier;
    };
    // Both rows type the identifier in a raw form, "@ANNA" and an email with spaces around it, but
    // expect the normalized value in the offer.
    const Row rows[] = {
        {"nickname", QStringLiteral("other@example.com"), QStringLiteral("@ANNA"),
         L::regTakenHint(L::thisNicknameIsAlreadyTaken()), QStringLiteral("anna")},
        {"email", QStringLiteral(" anna@example.com "), QStringLiteral("bella"),
         L::regTakenHint(L::thisEmailIsAlreadyRegistered()), QStringLiteral("anna@example.com")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fill(row.email, row.nickname);
        QTest::mouseClick(submit(), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return errorLine()->isVisibleTo(screen); }));
        EXPECT_EQ(errorLine()->text(), row.hint);
        EXPECT_TRUE(signInOffer()->isVisibleTo(screen));
        EXPECT_FALSE(submit()->isBusy());
        EXPECT_TRUE(submit()->isEnabled()) << "the user may correct the form and try again";
        EXPECT_FALSE(session->account());

        // The offer closes the screen at once, with no waiting. The identifier reaches the sign-in
        // form by two routes, as the result of the push and as the login draft, which is also
        // written to the preferences.
        QTest::mouseClick(signInOffer(), Qt::LeftButton);
        EXPECT_TRUE(closed());
        EXPECT_EQ(takeResult(), row.identifier);
        EXPECT_EQ(AuthDraft::I().loginIdentifier, row.identifier);
        EXPECT_EQ(prefs.prefs().getString(QString::fromLatin1(AuthDraft::kLoginIdentifierKey)), row.identifier);
        QApplication::processEvents();
        // fill() adds to existing text, so drafts left from this row would be restored by open()
        // and mixed with the next row's input.
        AuthDraft::I().clear();
        open();
    }
}

TEST_F(RegisterScreenTest, AnyEditWithdrawsTheFailureAndTheOffer) {
    addAnna();
    fill(QStringLiteral("other@example.com"), QStringLiteral("anna"));
    QTest::mouseClick(submit(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return signInOffer()->isVisibleTo(screen); }));
    // The edit is made in the password, not in the nickname that caused the conflict, to show that
    // the failure does not depend on which field changes.
    type("registerPassword", QStringLiteral("x"));
    EXPECT_FALSE(errorLine()->isVisibleTo(screen));
    EXPECT_FALSE(signInOffer()->isVisibleTo(screen));
}

TEST_F(RegisterScreenTest, OtherFailuresShowTheFriendlyText) {
    // The fault carries its own message, yet the screen is expected to show the localized text for
    // an internal error instead of the server's words.
    service.setFault(v1::Envelope::kRegister,
                     {.reply = testsupport::Reply::error(v1::ERROR_CODE_INTERNAL, QStringLiteral("сбой")), .times = 1});
    fill(QStringLiteral("anna@example.com"), QStringLiteral("anna"));
    QTest::mouseClick(submit(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return errorLine()->isVisibleTo(screen); }));
    EXPECT_EQ(errorLine()->text(), L::errServiceUnavailable());
    EXPECT_FALSE(signInOffer()->isVisibleTo(screen));
    EXPECT_TRUE(submit()->isEnabled());
}

TEST_F(RegisterScreenTest, APlainOverrideForAnotherHostGetsNoPassword) {
    // The assertion looks for an English word, so the locale is fixed.
    testsupport::ScopedLocale english(QStringLiteral("en"));
    // Saved after the screen was opened, which means the override is read when the form is
    // submitted. The port belongs to the loopback service, but the host does not.
    DevServerOverride::save(QStringLiteral("ws://dev.example:%1/ws").arg(service.wsUrl().port()));
    fill(QStringLiteral("anna@example.com"), QStringLiteral("anna"));
    QTest::mouseClick(submit(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return errorLine()->isVisibleTo(screen); }));
    EXPECT_TRUE(errorLine()->text().contains(u"Unencrypted")) << errorLine()->text().toStdString();
    EXPECT_EQ(registerRequests(), 0);
    // Not even a hello may arrive: the address is refused before a connection to the service is
    // made.
    EXPECT_TRUE(service.endpoint().received().empty());
    EXPECT_TRUE(submit()->isEnabled());
}

// The slow notice at 8 s, the screen's own limit at 30 s, and no second
// registration beside the first while that one still runs.
TEST_F(RegisterScreenTest, ASlowRegistrationKeepsTheButtonDisabledUntilItSettles) {
    // The handshake takes 14 s of app time; the registration is never answered.
    service.endpoint().setHandler(v1::Envelope::kHello, [this](const testsupport::LoopbackServer::Request&) {
        // Runs while the handshake is being answered and moves the time from 9 s to 23 s. The
        // delay is needed because a request is given up 15 s after it is sent. Sent at 0 s, it
        // would end at 15 s, before the screen's limit; sent at 23 s, it is still running at 30 s.
        clock->advance(14'000);
        return testsupport::Reply::helloAck();
    });
    service.setFault(v1::Envelope::kRegister, {.reply = testsupport::Reply::silence()});
    fill(QStringLiteral("anna@example.com"), QStringLiteral("anna"));
    QTest::mouseClick(submit(), Qt::LeftButton);

    // Time counts from the click: 7.9 s is just below the 8 s limit for the notice, and the next
    // step goes past it to 9 s.
    clock->advance(7'900);
    EXPECT_FALSE(shown("registerSlow"));
    clock->advance(1'100); // 9 s
    EXPECT_TRUE(shown("registerSlow"));
    EXPECT_EQ(child<kit::ClampedLabel>("registerSlow")->text(), L::regSlow());
    EXPECT_TRUE(submit()->isBusy());
    EXPECT_FALSE(submit()->isEnabled());
    testsupport::renderPng(nav.get(), QStringLiteral("register_slow_light"));

    ASSERT_TRUE(waitUntil([&] { return registerRequests() == 1; })); // sent at 23 s
    clock->advance(7'000);                                           // 30 s
    EXPECT_EQ(errorLine()->text(), L::regTimeout());
    EXPECT_TRUE(errorLine()->isVisibleTo(screen));
    EXPECT_FALSE(shown("registerSlow"));
    EXPECT_FALSE(submit()->isBusy());
    EXPECT_TRUE(field("registerEmail")->isEnabled());
    EXPECT_FALSE(submit()->isEnabled()) << "the first registration is still running";
    testsupport::renderPng(nav.get(), QStringLiteral("register_timeout_light"));

    // Both ways to submit are tried while the first request is open. The form itself is valid,
    // also with the nickname "anna_b" typed next, so the block comes from the running request.
    QTest::keyClick(field("registerPassword")->editor(), Qt::Key_Return);
    QTest::mouseClick(submit(), Qt::LeftButton);
    type("registerNickname", QStringLiteral("_b"));
    EXPECT_EQ(errorLine()->text(), L::regTimeout()) << "an edit keeps the notice while the request runs";
    EXPECT_FALSE(submit()->isEnabled());
    EXPECT_FALSE(submit()->isBusy()) << "a second registration would show busy at once";
    EXPECT_EQ(registerRequests(), 1);

    // The connection gives the request up at 38 s: now the user may try again.
    clock->advance(8'000);
    // The end of the old request unlocks the button and replaces the timeout notice with that
    // request's own failure.
    ASSERT_TRUE(waitUntil([&] { return submit()->isEnabled(); }));
    EXPECT_EQ(errorLine()->text(), L::errServiceUnavailable());
    EXPECT_FALSE(closed());
}

TEST_F(RegisterScreenTest, ClosesWhenTheSessionSignsInAnotherWay) {
    addAnna();
    type("registerEmail", QStringLiteral("someone@example.com"));
    // Signs in through the session directly, past the screen, which must notice the new account by
    // itself and close without a result.
    runTask(session->authenticate(QStringLiteral("anna@example.com"), kPassword, service.wsUrl().toString()));
    ASSERT_TRUE(waitUntil([&] { return closed(); }));
    EXPECT_EQ(takeResult(), std::nullopt);
    // The screen did not complete a registration of its own, so what was typed stays in the draft.
    EXPECT_EQ(AuthDraft::I().registerEmail, QStringLiteral("someone@example.com"));
}

TEST_F(RegisterScreenTest, BackReturnsNothingAndTheDraftsStay) {
    // "half" is far too weak to submit. Drafts are kept whether or not the form is valid.
    fill(QStringLiteral("anna@example.com"), QStringLiteral("anna"), QStringLiteral("half"));
    QTest::mouseClick(child<QWidget>("appBarBack"), Qt::LeftButton);
    EXPECT_TRUE(closed());
    EXPECT_EQ(takeResult(), std::nullopt);
    EXPECT_EQ(prefs.prefs().getString(QString::fromLatin1(AuthDraft::kRegisterEmailKey)),
              QStringLiteral("anna@example.com"));
    EXPECT_EQ(prefs.prefs().getString(QString::fromLatin1(AuthDraft::kRegisterNicknameKey)), QStringLiteral("anna"));

    // A new screen in the same run brings all three back; the password only from memory.
    QApplication::processEvents();
    // The draft object is not cleared in between, so it still holds the password. The preferences
    // are checked above for the email and the nickname.
    open();
    EXPECT_EQ(field("registerEmail")->text(), QStringLiteral("anna@example.com"));
    EXPECT_EQ(field("registerNickname")->text(), QStringLiteral("anna"));
    EXPECT_EQ(field("registerPassword")->text(), QStringLiteral("half"));
}

namespace {

// Uses WithParamInterface because the base fixture already derives from testing::Test;
// TestWithParam would bring in that base a second time.
struct RegisterScreenLook : RegisterScreenTest, ::testing::WithParamInterface<kit::Brightness> {
    void SetUp() override {
        RegisterScreenTest::SetUp();
        // The base SetUp applies the light theme and opens the screen, so this one has to come
        // afterwards. In the dark run, the open screen therefore goes through a theme change.
        kit::applyTheme(kit::buildTheme(GetParam(), QColor(kit::colors::defaultAccent), false));
    }
    void TearDown() override {
        // The widgets are destroyed first, then the light theme is restored for the tests that
        // follow.
        RegisterScreenTest::TearDown();
        kit::applyTheme(kit::buildTheme(kit::Brightness::light, QColor(kit::colors::defaultAccent), false));
    }
    QString suffix() const { return GetParam() == kit::Brightness::light ? QStringLiteral("light") : QStringLiteral("dark"); }
};

} // namespace

// For looking at (ZUNO_RENDER_DIR=…): the form while typing, and after a taken nickname.
TEST_P(RegisterScreenLook, RendersInBothLanguagesAndSizes) {
    for (const char* language : {"en", "ru"}) {
        testsupport::ScopedLocale locale(QString::fromLatin1(language));
        AuthDraft::I().clear();
        open();
        const QString name = suffix() + QLatin1Char('_') + QString::fromLatin1(language);
        testsupport::renderPngSizes(nav.get(), QStringLiteral("register_empty_") + name);
        // "Secret1" has 7 characters and no special one, so Enter sends nothing and the
        // weak-password message appears in the picture.
        fill(QStringLiteral("anna@example.org"), QStringLiteral("anna"), QStringLiteral("Secret1"));
        QTest::keyClick(field("registerPassword")->editor(), Qt::Key_Return);
        testsupport::renderPngSizes(nav.get(), QStringLiteral("register_weak_password_") + name);
        // Keyboard focus on the back arrow.
        field("registerEmail")->editor()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(field("registerEmail")->editor(), Qt::Key_Backtab);
        testsupport::renderPngSizes(nav.get(), QStringLiteral("register_focus_back_") + name);
        nav->pop();
        QApplication::processEvents();
    }
}

TEST_P(RegisterScreenLook, Renders) {
    testsupport::renderPng(nav.get(), QStringLiteral("register_empty_") + suffix());
    fill(QStringLiteral("anna@"), QStringLiteral("an"), QStringLiteral("Secret1"));
    testsupport::renderPng(nav.get(), QStringLiteral("register_typing_") + suffix());

    // The existing account uses another email domain, so the nickname is what collides and the
    // picture shows that hint with its offer.
    addAnna();
    QTest::keyClicks(field("registerEmail")->editor(), QStringLiteral("example.org"));
    QTest::keyClicks(field("registerNickname")->editor(), QStringLiteral("na"));
    QTest::keyClicks(field("registerPassword")->editor(), QStringLiteral("-horse!"));
    ASSERT_TRUE(submit()->isEnabled());
    QTest::mouseClick(submit(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return signInOffer()->isVisibleTo(screen); }));
    testsupport::renderPng(nav.get(), QStringLiteral("register_taken_") + suffix());
}

INSTANTIATE_TEST_SUITE_P(Brightness, RegisterScreenLook, ::testing::Values(kit::Brightness::light, kit::Brightness::dark));
