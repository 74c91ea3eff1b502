// Profiles reached from the home: a profile link opens the user's profile on
// the root navigator, and its Message button opens the chat above it.
#include "shell/zuno_app.h"

#include "calls/call_service.h"
#include "kit/navigator.h"
#include "screens/account/user_profile_screen.h"
#include "screens/home/home_shell.h"
#include "screens/home/people_hooks.h"
#include "shell/background_bridge.h"
#include "shell/chat_route.h"
#include "shell/theme_controller.h"
#include "shell_fixture.h"

#include <QTest>

namespace {

using namespace zuno;
using testsupport::processQueuedEvents;
using testsupport::waitUntil;

class NoUpdates final : public UpdateOffers {
public:
    QCoro::Task<std::optional<UpdateManifest>> start() override { co_return std::nullopt; }
    QCoro::Task<std::optional<UpdateManifest>> onResume() override { co_return std::nullopt; }
    QCoro::Task<std::optional<UpdateTarget>> resolveTarget(UpdateManifest) override { co_return std::nullopt; }
    void markOffered(const QString&) override {}
    void skip(const QString&) override {}
    QCoro::Task<> showUpdateDialog(QWidget*, UpdateManifest, UpdateTarget, std::function<void()>) override { co_return; }
};

class ProfileLinksTest : public shelltest::ShellFixture {
protected:
    void SetUp() override {
        session = newSession();
        calls = std::make_unique<CallService>(*session);
    }
    void TearDown() override {
        app.reset();
        calls.reset();
        session->dispose();
    }
    ThemeController theme;
    NoUpdates updates;
    std::unique_ptr<ZunoSession> session;
    std::unique_ptr<CallService> calls;
    std::unique_ptr<ZunoApp> app;
};

TEST_F(ProfileLinksTest, AProfileLinkOpensTheProfileAndMessageOpensTheChatAboveIt) {
    signIn(*session);
    app = std::make_unique<ZunoApp>(*session, theme, *calls, updates);
    app->resize(800, 600);
    app->show();
    processQueuedEvents();
    ASSERT_TRUE(qobject_cast<HomeShell*>(app->homePage()));
    ASSERT_TRUE(BackgroundBridge::hooks().onProfileLink);
    BackgroundBridge::hooks().onProfileLink(QStringLiteral("@anna"));
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<UserProfileScreen*>(app->navigator().top()) != nullptr; }));
    auto* profile = static_cast<UserProfileScreen*>(app->navigator().top());
    EXPECT_EQ(profile->account().id(), anna);
    auto opening = profile->openChat();
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<ChatRoute*>(app->navigator().top()) != nullptr; }));
    testsupport::runTask(std::move(opening));
    EXPECT_EQ(app->navigator().depth(), 3);
}

TEST_F(ProfileLinksTest, TheRootViewFillsTheProfileHooksAndTakesThemBackWhenItGoes) {
    signIn(*session);
    app = std::make_unique<ZunoApp>(*session, theme, *calls, updates);
    EXPECT_TRUE(PeopleHooks::I().openUserProfile);
    EXPECT_TRUE(HomeShellHooks::I().openProfileByUsername);
    app.reset();
    EXPECT_FALSE(PeopleHooks::I().openUserProfile);
    EXPECT_FALSE(HomeShellHooks::I().openProfileByUsername);
}

} // namespace
