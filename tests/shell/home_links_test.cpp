/*
 * Runs the home shell's link handling against a scripted native channel and routes that record
 * what they are asked to open. A link enters either as a reply to a method call on the channel or
 * through a hook called directly on BackgroundBridge, and leaves as an entry in the routes' step
 * list, which the tests compare. The bridge's hooks and channel are shared static state, so the
 * fixture resets them before and after each test. Completers hold a route open, which lets a test
 * see what runs before and after it ends.
 */
#include "shell/home_links.h"

#include "core/completer.h"
#include "core/preferences.h"
#include "kit/snack_bar.h"
#include "l10n/l10n.h"
#include "models/chat_list_fixture.h"
#include "screens/home/chat_list_screen.h"
#include "screens/home/home_shell.h"
#include "shell/background_bridge.h"
#include "shell/method_channel.h"

#include "support/recording_routes.h"
#include "support/scoped_locale.h"
#include "support/tab_stand_ins.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using namespace zuno;
using testsupport::processQueuedEvents;
using testsupport::waitUntil;

// A native side that holds one pending link of each kind it is given.
class PendingLinks final : public MethodChannel {
public:
    std::map<QString, QString> pending;
    QStringList calls;

    // Each value is handed out once: the entry is erased as it is taken, so a second call for the
    // same method gets the empty ok reply. The value is copied first because erasing invalidates
    // the iterator.
    QCoro::Task<ChannelReply> invokeMethod(QString method, QVariant) override {
        calls << method;
        if (const auto it = pending.find(method); it != pending.end()) {
            const QString value = it->second;
            pending.erase(it);
            co_return ChannelReply::ok(value);
        }
        co_return ChannelReply::ok();
    }
};

// The links' routes, each held open until the test lets it go.
class HeldLinkRoutes final : public testsupport::RecordingRoutes {
public:
    QCoro::Task<> openProfileByUsername(QWidget* from, QString username) override {
        steps << QStringLiteral("profile ") + username;
        contexts.push_back(from);
        co_await profileDone.wait();
    }
    QCoro::Task<bool> confirmQrLogin(QWidget*, QString token) override {
        steps << QStringLiteral("login ") + token;
        // The second step is recorded only after the answer arrives, so its place in the list
        // shows whether a later link waited for the sign-in.
        const bool confirmed = co_await loginAnswer.wait();
        steps << QStringLiteral("login done");
        co_return confirmed;
    }
    QCoro::Task<> offerEmojiSetInstall(QWidget*, QString token) override {
        steps << QStringLiteral("emoji ") + token;
        co_return;
    }

    QStringList steps;
    std::vector<QWidget*> contexts;
    core::Completer<bool> profileDone;
    core::Completer<bool> loginAnswer;
};

class HomeLinksTest : public chatlisttest::ChatListFixture {
protected:
    HomeLinksTest() {
        BackgroundBridge::resetForTests();
        BackgroundBridge::setChannel(&native);
    }
    // Runs before the members are destroyed, so the bridge is reset while the channel it was given
    // still exists.
    ~HomeLinksTest() override { BackgroundBridge::resetForTests(); }
    std::unique_ptr<HomeShell> makeShell() {
        auto shell = std::make_unique<HomeShell>(*session, testsupport::standInTabs());
        // The recording routes are attached before the links, so a link handled at start already
        // finds them.
        routes.attachTo(shell.get());
        shell->resize(800, 600);
        shell->show();
        attachHomeLinks(shell.get());
        return shell;
    }

    testsupport::ScopedLocale english{QStringLiteral("en")};
    PendingLinks native;
    HeldLinkRoutes routes; // outlives the shells
    // Must stay declared after routes, because members are initialised in declaration order and
    // this one refers into it.
    QStringList& steps = routes.steps;
};

TEST_F(HomeLinksTest, PendingLinksRunInOrderAndTheSignInIsWaitedForBeforeTheEmojiSet) {
    signIn();
    // Values are looked up by method name, so the order written here does not decide the order of
    // the steps.
    native.pending = {{QStringLiteral("takePendingProfileUsername"), QStringLiteral("anna")},
                      {QStringLiteral("takePendingLoginToken"), QStringLiteral("login-token")},
                      {QStringLiteral("takePendingEmojiSetToken"), QStringLiteral("emoji-token")}};
    auto shell = makeShell();
    ASSERT_TRUE(waitUntil([&] { return steps.size() == 2; }));
    // The lookup still runs; the sign-in started without waiting for it, the offer waits.
    EXPECT_EQ(steps, (QStringList{QStringLiteral("profile anna"), QStringLiteral("login login-token")}));
    // Gives an offer that failed to wait the chance to show up as a third step.
    processQueuedEvents();
    EXPECT_EQ(steps.size(), 2);

    routes.loginAnswer.complete(true);
    ASSERT_TRUE(waitUntil([&] { return steps.size() == 4; }));
    EXPECT_EQ(steps.mid(2), (QStringList{QStringLiteral("login done"), QStringLiteral("emoji emoji-token")}));
    EXPECT_EQ(kit::SnackBarHost::of(shell.get())->currentText(), L::hubQrConfirmed());
    // The native side was told the interface is ready, and asked for the chat list's links too.
    EXPECT_TRUE(native.calls.contains(QStringLiteral("ready")));
    EXPECT_TRUE(native.calls.contains(QStringLiteral("takePendingInvite")));
    EXPECT_TRUE(native.calls.contains(QStringLiteral("takePendingConference")));
    routes.profileDone.complete(true);
}

TEST_F(HomeLinksTest, ClosingAnOlderShellLeavesTheNewerShellsHooks) {
    signIn();
    routes.profileDone.complete(true); // no lookup waits here
    const std::vector<QWidget*>& contexts = routes.contexts;
    auto older = makeShell();
    auto newer = makeShell();
    processQueuedEvents();
    older.reset();
    ASSERT_TRUE(BackgroundBridge::hooks().onProfileLink);
    BackgroundBridge::hooks().onProfileLink(QStringLiteral("anna"));
    // No events are processed after the hook call, so the route must be reached within it. One
    // entry also shows that the closed shell did not answer too.
    ASSERT_EQ(contexts.size(), 1u);
    EXPECT_EQ(contexts[0], newer.get());

    newer.reset();
    auto& hooks = BackgroundBridge::hooks();
    EXPECT_FALSE(hooks.onProfileLink);
    EXPECT_FALSE(hooks.onLoginLink);
    EXPECT_FALSE(hooks.onEmojiSetLink);
    EXPECT_FALSE(hooks.onInviteLink);
    EXPECT_FALSE(hooks.onConferenceLink);
}

TEST_F(HomeLinksTest, TheBackgroundPromptIsMarkedDoneOnTheFirstStartAndNeverShownHere) {
    signIn();
    auto first = makeShell();
    ASSERT_TRUE(waitUntil([&] { return core::Preferences::I().getBool(QStringLiteral("bg_prompt_done")) == true; }));
    processQueuedEvents();
    EXPECT_FALSE(first->findChild<QWidget*>(QStringLiteral("chatsBgDialog")));
    const int asked = int(native.calls.count(QStringLiteral("ensureNotificationPermission")));
    EXPECT_EQ(asked, 1);
    first.reset();
    auto second = makeShell();
    processQueuedEvents();
    // Both shells share one channel, so a count still at 1 means the second start asked for
    // nothing.
    EXPECT_EQ(native.calls.count(QStringLiteral("ensureNotificationPermission")), asked);
}

} // namespace
