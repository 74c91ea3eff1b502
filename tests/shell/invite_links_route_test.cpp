// Invite links reach the community's preview in invite mode in the real app:
// one handed over at start and one arriving while it runs; the preview's
// button joins and the joined chat takes its place.
#include "kit/animations.h"
#include "kit/buttons.h"
#include "kit/navigator.h"
#include "protocol/connection.h"
#include "screens/community/community_preview_screen.h"
#include "screens/conversation/chat_screen.h"
#include "shell/method_channel.h"
#include "shell_fixture.h"

#include <QTest>

#include <map>

using namespace zuno;
using testsupport::processQueuedEvents;
using testsupport::waitUntil;

namespace {

// A native side holding the links the test puts there, each handed over once.
class PendingLinks final : public MethodChannel {
public:
    QCoro::Task<ChannelReply> invokeMethod(QString method, QVariant) override {
        if (const auto it = pending.find(method); it != pending.end()) {
            const QString value = it->second;
            pending.erase(it);
            co_return ChannelReply::ok(value);
        }
        co_return ChannelReply::ok();
    }
    std::map<QString, QString> pending;
};

class InviteLinksRouteTest : public shelltest::AppFixture<> {
protected:
    void SetUp() override {
        kit::AnimationPolicy::setSource([] { return false; });
        BackgroundBridge::setChannel(&native);
        AppFixture::SetUp();
    }
    void TearDown() override {
        AppFixture::TearDown();
        kit::AnimationPolicy::setSource({});
    }
    // Anna's group and the token of an invitation she made to it.
    QString annasInvite(qint64 group) {
        ZunoConnection connection(service.wsUrl());
        testsupport::runTask(connection.connect());
        v1::DeviceInfo device;
        device.set_device_type("linux");
        testsupport::runTask(connection.login(device, std::nullopt, QStringLiteral("anna"), QStringLiteral("Correct-horse1")));
        return QString::fromStdString(testsupport::runTask(connection.createInvite(group)).token());
    }
    CommunityPreviewScreen* preview() const { return qobject_cast<CommunityPreviewScreen*>(app->navigator().top()); }
    // The preview by its token, loaded; its button joins and the chat opens in its place.
    void joinThroughPreview(qint64 group) {
        ASSERT_TRUE(waitUntil([&] { return preview() != nullptr; }));
        CommunityPreviewScreen* page = preview();
        EXPECT_FALSE(page->addressMode());
        ASSERT_TRUE(waitUntil([&] { return !page->loading(); }));
        EXPECT_EQ(page->title(), QStringLiteral("Walks"));
        EXPECT_FALSE(session->chatOf(group)) << "nothing joins before the button";
        QTest::mouseClick(page->mainButton(), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return app->topChatId() == group; }));
        EXPECT_EQ(preview(), nullptr);
        EXPECT_TRUE(session->chatOf(group));
    }

    PendingLinks native;
};

TEST_F(InviteLinksRouteTest, AnInviteHandedOverAtStartOpensItsPreview) {
    const qint64 group = service.addChat(v1::CHAT_TYPE_GROUP, {anna}, QStringLiteral("Walks"));
    native.pending[QStringLiteral("takePendingInvite")] = annasInvite(group);
    signIn(*session);
    show({1280, 720});
    joinThroughPreview(group);
}

TEST_F(InviteLinksRouteTest, AnInviteArrivingWhileTheAppRunsOpensItsPreview) {
    const qint64 group = service.addChat(v1::CHAT_TYPE_GROUP, {anna}, QStringLiteral("Walks"));
    signIn(*session);
    show({1280, 720});
    ASSERT_TRUE(waitUntil([] { return bool(BackgroundBridge::hooks().onInviteLink); }));
    BackgroundBridge::hooks().onInviteLink(annasInvite(group));
    joinThroughPreview(group);
}

} // namespace
