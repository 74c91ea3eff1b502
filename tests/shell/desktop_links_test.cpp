// zuno:// links from outside the app: which incoming call each one becomes, how
// the desktop's native side holds one until the app asks and hands on one that
// comes while it listens, and a second launch handing its link to the first
// over a private session bus.
#include "shell/desktop_links.h"

#include "shell/background_bridge.h"

#include "support/private_dbus.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

using namespace zuno;
using namespace Qt::StringLiterals;
using testsupport::runTask;
using testsupport::waitUntil;

namespace {

TEST(IncomingLinkOf, EachLinkOfTheServiceBecomesItsCallAndAnythingElseNothing) {
    struct Row {
        const char* text;
        std::optional<IncomingLink> expected;
        int line;
    };
    const auto text = [](const char* method, const char* key, const char* pending, const char* value) {
        return IncomingLink{QString::fromLatin1(method), QVariantMap{{QString::fromLatin1(key), QString::fromLatin1(value)}},
                            QString::fromLatin1(pending), QString::fromLatin1(value)};
    };
    const Row rows[] = {
        {"zuno://join/Ab_c-1", text("inviteLink", "token", "takePendingInvite", "Ab_c-1"), __LINE__},
        {"  ZUNO://JOIN/tok \n", text("inviteLink", "token", "takePendingInvite", "tok"), __LINE__},
        {"https://zuno.chat/join/tok", text("inviteLink", "token", "takePendingInvite", "tok"), __LINE__},
        {"zuno://u/anna", text("profileLink", "username", "takePendingProfileUsername", "anna"), __LINE__},
        {"https://web.zuno.chat/u/Anna", text("profileLink", "username", "takePendingProfileUsername", "anna"), __LINE__},
        {"zuno://set/party", text("emojiSetLink", "token", "takePendingEmojiSetToken", "party"), __LINE__},
        {"zuno://login/qr-token-0123456789", text("loginLink", "token", "takePendingLoginToken", "qr-token-0123456789"),
         __LINE__},
        {"zuno://login/short", std::nullopt, __LINE__},
        {"zuno://call/room1", IncomingLink{u"conferenceLink"_s, {}, u"takePendingConference"_s, u"zuno://call/room1"_s},
         __LINE__},
        {"zuno://u/x", std::nullopt, __LINE__},
        {"https://example.com/join/tok", std::nullopt, __LINE__},
        {"--server", std::nullopt, __LINE__},
        {"", std::nullopt, __LINE__},
    };
    for (const Row& r : rows)
        EXPECT_EQ(incomingLinkOf(QString::fromUtf8(r.text)), r.expected) << "line " << r.line;
    EXPECT_EQ(linkArgument({u"--server"_s, u"ws://127.0.0.1:8765/ws"_s, u"zuno://join/tok"_s}), u"zuno://join/tok"_s);
    EXPECT_EQ(linkArgument({u"--fcm-bg"_s}), std::nullopt);
}

class DesktopNativeSideTest : public ::testing::Test {
protected:
    DesktopNativeSideTest() {
        BackgroundBridge::resetForTests();
        BackgroundBridge::setChannel(&native);
        BackgroundBridge::wire();
    }
    ~DesktopNativeSideTest() override { BackgroundBridge::resetForTests(); }
    DesktopNativeSide native;
};

TEST_F(DesktopNativeSideTest, ALinkBeforeAnyoneListensWaitsToBeTakenOnce) {
    native.deliver(u"zuno://join/early"_s);
    native.deliver(u"https://example.com/"_s);
    EXPECT_EQ(runTask(BackgroundBridge::takePendingInvite()), u"early"_s);
    EXPECT_EQ(runTask(BackgroundBridge::takePendingInvite()), std::nullopt) << "taken once";
    EXPECT_EQ(runTask(BackgroundBridge::takePendingProfileUsername()), std::nullopt);
    // The rest of the native services are not there, as on a platform without them.
    EXPECT_FALSE(runTask(BackgroundBridge::openAppSettings()));
    EXPECT_TRUE(runTask(BackgroundBridge::canUseFullScreenIntent()));
}

TEST_F(DesktopNativeSideTest, ALinkWhileTheAppListensGoesStraightToIt) {
    QStringList heard;
    int conferences = 0;
    BackgroundBridge::hooks().onInviteLink = [&](const QString& token) { heard << u"invite "_s + token; };
    BackgroundBridge::hooks().onProfileLink = [&](const QString& name) { heard << u"profile "_s + name; };
    BackgroundBridge::hooks().onConferenceLink = [&] { ++conferences; };
    native.deliver(u"zuno://join/now"_s);
    native.deliver(u"zuno://u/anna"_s);
    native.deliver(u"zuno://call/room1"_s);
    ASSERT_TRUE(waitUntil([&] { return heard.size() == 2 && conferences == 1; }));
    EXPECT_EQ(heard, (QStringList{u"invite now"_s, u"profile anna"_s}));
    EXPECT_EQ(runTask(BackgroundBridge::takePendingInvite()), std::nullopt) << "nothing left behind";
    EXPECT_EQ(runTask(BackgroundBridge::takePendingConference()), u"zuno://call/room1"_s)
        << "the chat list takes the call's link when it hears of it";
}

TEST(SingleInstance, TheSecondLaunchHandsItsLinkToTheFirst) {
    testsupport::PrivateDbus bus;
    if (bus.address().isEmpty())
        GTEST_SKIP() << "no dbus-daemon: " << bus.error().toStdString();
    QStringList received;
    SingleInstance first(bus.connect(u"first"_s), [&](const QString& link) { received << link; });
    EXPECT_FALSE(SingleInstance::forward(bus.connect(u"early"_s), u"zuno://join/tok"_s)) << "nobody holds the name yet";
    ASSERT_TRUE(first.claim());

    const QDBusConnection secondBus = bus.connect(u"second"_s);
    SingleInstance second(secondBus, [&](const QString& link) { received << u"second: "_s + link; });
    EXPECT_FALSE(second.claim()) << "the name is taken";
    EXPECT_TRUE(SingleInstance::forward(secondBus, u"zuno://join/tok"_s));
    ASSERT_TRUE(waitUntil([&] { return !received.isEmpty(); }));
    EXPECT_EQ(received, QStringList{u"zuno://join/tok"_s});
}

} // namespace
