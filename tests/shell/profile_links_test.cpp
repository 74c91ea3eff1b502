// Profiles reached from the home: a profile link opens the user's profile on
// the root navigator, and its Message button opens the chat above it.
#include "shell/zuno_app.h"

#include "calls/call_service.h"
#include "kit/navigator.h"
#include "screens/account/user_profile_screen.h"
#include "screens/home/home_shell.h"
#include "screens/routes.h"
#include "shell/background_bridge.h"
#include "shell/chat_route.h"
#include "models/theme_controller.h"
#include "shell_fixture.h"

#include <QScopeGuard>
#include <QTest>
#include <QVBoxLayout>

namespace {

using namespace zuno;
using testsupport::processQueuedEvents;
using testsupport::waitUntil;

// Adds nothing to the shared fixture and only gives these tests a suite of their own.
class ProfileLinksTest : public shelltest::AppFixture<> {};

TEST_F(ProfileLinksTest, AProfileLinkOpensTheProfileAndMessageOpensTheChatAboveIt) {
    signIn(*session);
    show();
    ASSERT_TRUE(qobject_cast<HomeShell*>(app->homePage()));
    ASSERT_TRUE(BackgroundBridge::hooks().onProfileLink);
    BackgroundBridge::hooks().onProfileLink(QStringLiteral("@anna"));
    // The hook returns before the profile is on the navigator, so the test polls for it; the
    // static_cast below relies on this check.
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<UserProfileScreen*>(app->navigator().top()) != nullptr; }));
    auto* profile = static_cast<UserProfileScreen*>(app->navigator().top());
    EXPECT_EQ(profile->account().id(), anna);
    // Held instead of awaited, so the test can see the chat route appear first; runTask() then
    // finishes the task before the test ends.
    auto opening = profile->openChat();
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<ChatRoute*>(app->navigator().top()) != nullptr; }));
    testsupport::runTask(std::move(opening));
    // Home, profile and chat: the chat is pushed above the profile and does not replace it.
    EXPECT_EQ(app->navigator().depth(), 3);
}

TEST_F(ProfileLinksTest, SheetsOverTheWholeWindowReachTheSameRoutesAsThePages) {
    signIn(*session);
    createApp();
    // The desktop window holds the view; sheets and dialogs are laid over the window.
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(app.get());
    // The layout made the view a child of `window`, while `app` owns it as well. The guard is
    // declared after the window, so it runs first and detaches the view; otherwise both would
    // delete it.
    const auto release = qScopeGuard([&] { app->setParent(nullptr); });
    window.resize(800, 600);
    window.show();
    auto* shell = qobject_cast<HomeShell*>(app->homePage());
    ASSERT_TRUE(shell);
    Routes* routes = Routes::of(shell);
    ASSERT_NE(routes, nullptr);
    auto* overWindow = new QWidget(&window);
    // This widget is a sibling of the view, so its parents never lead through the view, yet the
    // lookup finds the same routes. A window without the app gives null.
    EXPECT_EQ(Routes::of(overWindow), routes);
    QWidget elsewhere;
    EXPECT_EQ(Routes::of(&elsewhere), nullptr);
}

} // namespace
