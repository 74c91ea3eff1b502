// Location bubbles in the feed against the development server: a location the
// session does not hold yet is fetched once, my live one stops from its bubble,
// and the bubble turns to "Live sharing ended".
#include "chat_screen_fixture.h"

#include "devserver/loopback_maps.h"
#include "l10n/l10n.h"
#include "models/message_feed_model.h"
#include "screens/conversation/feed_view.h"
#include "screens/conversation/message_feed.h"
#include "session/location/geo_address_resolver.h"
#include "store/dev_server.h"
#include "ui/bubbles/location_bubble_layout.h"
#include "ui/bubbles/special_bubble_layout.h"

#include <QTest>

namespace chatscreentest {
namespace {

using namespace zuno;
using testsupport::runTask;
using testsupport::waitUntil;

// Puts a location into a group, from Ann's session or from Bob's client, and reads the outcome
// from the bubble's layout, Ann's session and the server's request counts. The layout of the
// newest row answers what a point of the card would trigger, so a test can check an action before
// clicking it and again after the state has changed. The group exists before Ann signs in, because
// the constructor makes it.
class LocationFeedTest : public ChatScreenFixture {
protected:
    // The address cache and the server override outlive a single test, so the cache is emptied
    // here and the destructor drops the override; an address left in the cache could spare the
    // /reverse request that is counted below.
    LocationFeedTest() {
        GeoAddressResolver::clearCache();
        DevServerOverride::setForProcess(service.wsUrl().toString());
        group = service.addChat(v1::CHAT_TYPE_GROUP, {ann, bob}, QStringLiteral("Walk"));
    }
    ~LocationFeedTest() override { DevServerOverride::setForProcess(std::nullopt); }

    FeedView* view() { return screen->feed()->findChild<FeedView*>(); }
    const BlockLayout& last() {
        view()->jumpToEnd();
        settle();
        return view()->blockLayout(screen->feed()->model().rowCount() - 1);
    }
    v1::GeoPoint point() const {
        v1::GeoPoint p;
        p.set_latitude(55.7558);
        p.set_longitude(37.6173);
        p.set_accuracy_m(8);
        return p;
    }
    // What a tap at a point of the newest item's card (card coordinates) asks for.
    std::optional<FeedTap> tapAt(QPointF inCard) {
        // Card point {50, 50} becomes (left + 50, top + 50) of the bubble. An empty result means
        // either no action at that point or no special layout, so the tests assert layout.special
        // first.
        const BlockLayout& layout = last();
        return layout.special ? layout.special->tapAt(layout.bubble.topLeft() + inCard) : std::nullopt;
    }

    testsupport::LoopbackMaps maps{service.endpoint()};
    qint64 group = 0;
};

TEST_F(LocationFeedTest, MyLiveLocationStopsFromItsBubble) {
    signInAnn();
    const qint64 seq = runTask(session->startLiveLocation(group, point(), 1800)).seq();
    ASSERT_TRUE(waitUntil([&] { return !session->messagesOf(group).empty(); }));
    open(group);
    settle();
    const BlockLayout& layout = last();
    ASSERT_TRUE(layout.special);
    EXPECT_GT(layout.bubble.height(), 170) << "the map and the text under it";
    const QRectF card = layout.bubble;
    const auto stop = tapAt({card.width() - 30, 170 + 22});
    ASSERT_TRUE(stop);
    EXPECT_EQ(stop->value, QLatin1String(kLocationStopAction));
    EXPECT_EQ(stop->seq, seq);
    // Layout coordinates start at the row's top, so the click adds rowTop(): with the card's top
    // at 4 and the row at 100, y is 4 + 192 + 100 = 296.
    const auto top = view()->rowTop(screen->feed()->model().rowCount() - 1);
    ASSERT_TRUE(top);
    QTest::mouseClick(view()->viewport(), Qt::LeftButton, {},
                      (card.topLeft() + QPointF(card.width() - 30, 170 + 22)).toPoint() + QPoint(0, *top));
    ASSERT_TRUE(waitUntil([&] { return count(B::kStopLiveLocation) == 1; }));
    ASSERT_TRUE(waitUntil([&] {
        const auto* snap = session->locationOf(group, seq);
        return snap && snap->stopped();
    }));
    settle();
    EXPECT_FALSE(tapAt({card.width() - 30, 170 + 22})) << "no Stop once it ended";
    EXPECT_EQ(tapAt({50, 50})->value, QLatin1String(kLocationOpenAction));
    // The address came from the development server once.
    EXPECT_EQ(service.endpoint().httpRequestsTo("/reverse").size(), 1u);
}

TEST_F(LocationFeedTest, AnotherMembersLocationIsFetchedOnceAndHasNoStop) {
    auto bobClient = peerClient("bob");
    const qint64 seq = runTask(bobClient->sendLocation(group, point())).seq();
    signInAnn(group, 1);
    open(group);
    settle();
    ASSERT_TRUE(waitUntil([&] { return session->locationOf(group, seq) != nullptr; }));
    settle();
    const BlockLayout& layout = last();
    ASSERT_TRUE(layout.special);
    EXPECT_GT(layout.bubble.height(), 170);
    EXPECT_FALSE(tapAt({layout.bubble.width() - 30, 170 + 22}));
    // Zero passes too; the wait above has already shown that the session holds the location, so
    // this rules out only a repeated request.
    EXPECT_LE(count(B::kGetLocation), 1);
}

} // namespace
} // namespace chatscreentest
