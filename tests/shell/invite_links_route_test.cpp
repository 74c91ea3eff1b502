// Invite links reach the community's preview in invite mode in the real app:
// one handed over at start and one arriving while it runs; the preview's
// button joins and the joined chat takes its place.
#include "kit/animations.h"
#include "kit/buttons.h"
#include "kit/navigator.h"
#include "protocol/connection.h"
#include "screens/community/community_preview_screen.h"
#include "screens/conversation/chat_screen.h"
#include "native_links_fixture.h"

#include <QTest>


using namespace zuno;
using testsupport::processQueuedEvents;
using testsupport::waitUntil;

namespace {

class InviteLinksRouteTest : public shelltest::NativeLinksFixture {
protected:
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
