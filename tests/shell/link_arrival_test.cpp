// Links reach their destination wherever and whenever they arrive: one handed
// over before the window is up waits until it is, one that comes while the
// passcode cover is in front waits until it is unlocked, and one that comes
// while a chat is open opens over the chat.
#include "kit/animations.h"
#include "kit/navigator.h"
#include "kit/snack_bar.h"
#include "l10n/l10n.h"
#include "l10n/language.h"
#include "models/theme_controller.h"
#include "protocol/connection.h"
#include "screens/account/user_profile_screen.h"
#include "screens/community/community_preview_screen.h"
#include "shell/chat_route.h"
#include "native_links_fixture.h"
#include "store/prefs_store.h"

#include <QLabel>


using namespace zuno;
using testsupport::processQueuedEvents;
using testsupport::waitUntil;

namespace {

class LinkArrivalTest : public shelltest::NativeLinksFixture {
protected:
    // Anna's group and the token of an invitation she made to it.
    QString annasInvite() {
        return NativeLinksFixture::annasInvite(service.addChat(v1::CHAT_TYPE_GROUP, {anna}, QStringLiteral("Walks")));
    }
    QWidget* top() const { return app->navigator().top(); }
    bool previewOnTop() const { return qobject_cast<CommunityPreviewScreen*>(top()) != nullptr; }
};

TEST_F(LinkArrivalTest, ALinkHandedOverBeforeTheWindowIsUpOpensOnceItIs) {
    native.pending[QStringLiteral("takePendingInvite")] = annasInvite();
    signIn(*session);
    createApp();
    app->resize(1280, 720);
    processQueuedEvents();
    EXPECT_FALSE(previewOnTop()) << "nothing opens in a window nobody sees yet";
    EXPECT_EQ(native.pending.size(), 1u) << "and it is not taken to be dropped";

    app->show();
    ASSERT_TRUE(waitUntil([&] { return previewOnTop(); }));
}

TEST_F(LinkArrivalTest, ALinkBehindThePasscodeCoverOpensOnceUnlocked) {
    pin.set(true, true, false); // on and locked
    native.pending[QStringLiteral("takePendingInvite")] = annasInvite();
    signIn(*session);
    show({1280, 720});
    ASSERT_TRUE(app->coverShown());
    ASSERT_TRUE(BackgroundBridge::hooks().onProfileLink);
    BackgroundBridge::hooks().onProfileLink(QStringLiteral("anna"));
    processQueuedEvents();
    EXPECT_EQ(app->navigator().depth(), 1) << "nothing opens behind the cover";

    pin.unlock();
    // Both open, each over the page in front.
    ASSERT_TRUE(waitUntil([&] { return app->navigator().depth() == 3; }));
    EXPECT_TRUE(previewOnTop() || qobject_cast<UserProfileScreen*>(top()));
    EXPECT_FALSE(app->coverShown());
}

TEST_F(LinkArrivalTest, ALinkWhileAChatIsOpenOpensOverTheChat) {
    const qint64 chat = service.addChat(v1::CHAT_TYPE_PRIVATE, {bob, anna});
    signIn(*session);
    show({1280, 720});
    ASSERT_TRUE(waitUntil([&] { return session->chatTitle(chat).has_value(); }));
    app->openChat(chat);
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<ChatRoute*>(top()) != nullptr; }));

    struct Row {
        const char* what;
        std::function<void()> arrive;
        std::function<bool()> opened;
    };
    const QString token = annasInvite();
    const Row rows[] = {
        {"an invitation", [&] { BackgroundBridge::hooks().onInviteLink(token); }, [&] { return previewOnTop(); }},
        {"a profile", [&] { BackgroundBridge::hooks().onProfileLink(QStringLiteral("anna")); },
         [&] { return qobject_cast<UserProfileScreen*>(top()) != nullptr; }},
    };
    for (const Row& row : rows) {
        ASSERT_TRUE(qobject_cast<ChatRoute*>(top())) << row.what;
        row.arrive();
        ASSERT_TRUE(waitUntil(row.opened)) << row.what << " did not open over the chat";
        EXPECT_EQ(app->navigator().depth(), 3) << row.what;
        app->navigator().pop();
    }
}

// Without a secure store the signed-in home says once that the sign-in is kept
// for this run only, as soon as it can be seen.
TEST_F(LinkArrivalTest, TheHomeSaysOnceThatTheSignInIsNotRemembered) {
    signIn(*session);
    secrets.setAvailable(false);
    SecureVault fresh{&secrets};
    SecureVault::setInstance(&fresh);
    createApp();
    processQueuedEvents();
    kit::SnackBarHost* snacks = kit::SnackBarHost::of(app.get());
    EXPECT_NE(snacks->currentText(), L::signInNotRemembered()) << "not before the window is up";
    app->show();
    ASSERT_TRUE(waitUntil([&] { return snacks->currentText() == L::signInNotRemembered(); }));

    // A home built again (a new language) does not say it a second time.
    snacks->hideCurrent();
    setLocale(QStringLiteral("ru"));
    processQueuedEvents();
    EXPECT_NE(snacks->currentText(), L::signInNotRemembered());
    setLocale(QStringLiteral("en"));
    app.reset();
    SecureVault::setInstance(&vault);
}

// A start whose secure store does not answer keeps the stored sign-in and says
// so on the sign-in screen; signed in again, the home says it is not remembered.
TEST_F(LinkArrivalTest, TheSignInScreenSaysTheStoredSignInIsKeptWhenItCannotBeOpened) {
    signIn(*session);
    app.reset();
    calls.reset();
    session->dispose();
    secrets.setAvailable(false);
    SecureVault unreachable{&secrets};
    SecureVault::setInstance(&unreachable);
    session = std::make_unique<ZunoSession>(std::make_unique<PrefsZunoStore>(unreachable), unreachable);
    calls = std::make_unique<CallService>(*session);
    testsupport::runTask(session->restore());
    show({1280, 720});
    auto* notice = app->homePage()->findChild<QLabel*>(QStringLiteral("loginStoredSignInOutOfReach"));
    ASSERT_TRUE(notice);
    EXPECT_TRUE(notice->isVisible());
    EXPECT_EQ(notice->text(), L::storedSignInOutOfReach());

    const auto renderAll = [&](const QString& page) {
        if (qEnvironmentVariableIsEmpty("ZUNO_RENDER_DIR"))
            return;
        for (const ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
            theme.set(mode);
            for (const QString& lang : {QStringLiteral("en"), QStringLiteral("ru")}) {
                LocaleNotifier::apply(lang);
                for (const QSize size : {QSize(1280, 720), QSize(800, 600)}) {
                    ASSERT_TRUE(testsupport::waitForAnimations());
                    testsupport::renderPng(app.get(),
                                           QStringLiteral("%1_%2_%3_%4x%5")
                                               .arg(page, themeModeName(mode), lang)
                                               .arg(size.width())
                                               .arg(size.height()),
                                           size.width(), size.height());
                }
            }
        }
        LocaleNotifier::apply(QStringLiteral("en"));
    };
    renderAll(QStringLiteral("login_kept"));
    signIn(*session);
    ASSERT_TRUE(waitUntil([&] { return kit::SnackBarHost::of(app.get())->currentText() == L::signInNotRemembered(); }));
    renderAll(QStringLiteral("home_not_remembered"));
    app.reset();
    SecureVault::setInstance(&vault);
}

} // namespace
