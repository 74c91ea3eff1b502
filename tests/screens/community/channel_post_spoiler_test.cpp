// A channel post's spoilers in the chat's feed: a tap on the hidden text
// reveals it as in an ordinary bubble, and it stays revealed.
#include "community_fixture.h"

#include "models/message_feed_model.h"
#include "screens/conversation/feed_view.h"
#include "screens/conversation/message_feed.h"
#include "ui/channel_post_layout.h"
#include "ui/special_bubble_layout.h"

#include "support/render_png.h"

#include <QSignalSpy>

using namespace communitytest;

namespace {

class ChannelPostSpoilerTest : public CommunityFixture {
protected:
    zuno::FeedView* view() const { return feed->findChild<zuno::FeedView*>(); }
    int lastRow() const { return feed->model().rowCount() - 1; }
    // A point of the last post, in the viewport, whose tap reveals its spoilers.
    std::optional<QPoint> spoilerPoint() const {
        const zuno::BlockLayout& layout = view()->blockLayout(lastRow());
        const auto top = view()->rowTop(lastRow());
        if (!layout.special || !top)
            return std::nullopt;
        for (qreal y = layout.bubble.top(); y < layout.bubble.bottom(); y += 3)
            for (qreal x = layout.bubble.left(); x < layout.bubble.right(); x += 3)
                if (const auto tap = zuno::feedTapAt(layout, QPointF(x, y));
                    tap && tap->value == QLatin1String(zuno::kPostSpoilersTap))
                    return QPointF(x, y + *top).toPoint();
        return std::nullopt;
    }
    void settle() {
        testsupport::spin(std::chrono::milliseconds(20));
        testsupport::processQueuedEvents();
    }

    zuno::MessageFeed* feed = nullptr;
};

TEST_F(ChannelPostSpoilerTest, ATapOnAHiddenSpoilerRevealsItAndItStaysRevealed) {
    const qint64 channel = service.addChat(v1::CHAT_TYPE_CHANNEL, {bob, anna}, QStringLiteral("Daily News"));
    service.postMessage(channel, bob, QStringLiteral("Before"));
    const v1::Message post = service.postMessage(channel, bob, QStringLiteral("The winner is Anna, congratulations"));
    service.editMessage(channel, post.seq(), [](v1::Message& m) {
        auto* e = m.add_entities();
        e->set_type("spoiler");
        e->set_offset(14);
        e->set_length(4);
    });
    signIn("anna");
    testsupport::runTask(session->loadHistory(channel, post.seq() + 1));
    openWindow(800, 600);
    feed = new zuno::MessageFeed(*session, channel);
    push(feed);
    settle();
    view()->jumpToEnd();
    settle();
    ASSERT_TRUE(view()->blockLayout(lastRow()).special) << "drawn as a channel post";
    const auto at = spoilerPoint();
    ASSERT_TRUE(at) << "the hidden spoiler takes a tap";
    testsupport::renderPngSizes(nav.get(), QStringLiteral("channel_post_spoiler_hidden"));

    QSignalSpy revealed(view(), &zuno::FeedView::spoilersRevealed);
    QTest::mouseClick(view()->viewport(), Qt::LeftButton, {}, *at);
    settle();
    ASSERT_EQ(revealed.size(), 1);
    EXPECT_EQ(revealed.front().front().value<std::vector<qint64>>(), std::vector<qint64>{post.seq()});
    EXPECT_FALSE(spoilerPoint()) << "nothing is hidden any more";
    testsupport::renderPngSizes(nav.get(), QStringLiteral("channel_post_spoiler_revealed"));

    // Laid out again (a theme or session change), the post keeps its spoiler shown.
    view()->relayoutAll();
    settle();
    EXPECT_FALSE(spoilerPoint());

    // An edit of the post hides its spoilers again, as for any message.
    service.editMessage(channel, post.seq(), [](v1::Message& m) { m.set_text("The winner is Anna, well done"); });
    testsupport::runTask(session->loadHistory(channel, post.seq() + 1));
    ASSERT_TRUE(testsupport::waitUntil([&] {
        settle();
        return spoilerPoint().has_value();
    }));
}

} // namespace
