// The map viewer: zoom steps and the ruler by tables, the links it opens, the
// card of a live location of mine with its recipients, following a moving
// point until the user pans, stopping, and a location that is not there.
#include "map_viewer_fixture.h"

#include "screens/compose/map_viewer_widgets.h"
#include "ui/map/map_view.h"

#include "kit/buttons.h"
#include "l10n/l10n.h"
#include "support/scoped_locale.h"

#include <QLabel>
#include <QSignalSpy>

#include <cmath>

namespace mapviewertest {
namespace {

using namespace zuno;
using testsupport::processQueuedEvents;
using testsupport::runTask;
using testsupport::waitUntil;
using Body = v1::Envelope;

// Checks the map viewer from its plain rules up to the whole screen. The rule tests need no
// session and compare zoom steps, ruler positions, links and recipient names with expected values.
// The screen tests sign Bob in, share or send a location on the loopback service, and open the
// viewer on that message's seq, or on a seq that does not exist. Changes reach the page through
// the session, the test clock and user input, so tests wait for a condition or drain queued events
// before reading labels that depend on them.
TEST(MapViewerRules, ZoomSteps) {
    // A step goes to the next whole level in its direction, not a full level further: 15.3 becomes
    // 16 going up and 15 going down. Results stay within 13 to 17, so 12 is lifted to 13 even when
    // stepping down. Only the sign of the direction counts: 5 steps once, and 0 acts as down.
    const struct {
        int direction;
        double from, to;
    } cases[] = {
        {1, 15, 16}, {1, 15.3, 16}, {-1, 15.3, 15}, {-1, 13.6, 13}, {1, 17, 17}, {1, 13.4, 14},
        {-1, 13.4, 13}, {-1, 13, 13}, {-1, 12, 13}, {5, 16.5, 17}, {0, 16, 15},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(mapviewer::nextStepZoom(c.direction, c.from), c.to) << c.direction << " from " << c.from;
}

TEST(MapViewerRules, TheRulerRunsFrom17AtTheTopTo13AtTheBottom) {
    // The scale keeps 6 pixels free at each end, so a ruler 160 high runs from 6 to 154. Positions
    // beyond the ends are held at 17 or 13.
    EXPECT_DOUBLE_EQ(ZoomRuler::zoomFor(6, 160), 17);
    EXPECT_DOUBLE_EQ(ZoomRuler::zoomFor(0, 160), 17);
    EXPECT_DOUBLE_EQ(ZoomRuler::zoomFor(154, 160), 13);
    EXPECT_DOUBLE_EQ(ZoomRuler::zoomFor(400, 160), 13);
    EXPECT_DOUBLE_EQ(ZoomRuler::zoomFor(80, 160), 15);
    // (43 - 6) / 148 is a quarter of the way down, and a quarter of the four levels taken from 17
    // gives 16.
    EXPECT_NEAR(ZoomRuler::zoomFor(43, 160), 16, 1e-9) << "not snapped: continuous";
    // The fraction runs the other way from the pixels: 0 is the lowest zoom, 1 the highest, and 20
    // is held at 1.
    EXPECT_DOUBLE_EQ(ZoomRuler::fraction(13), 0);
    EXPECT_DOUBLE_EQ(ZoomRuler::fraction(20), 1);
    EXPECT_DOUBLE_EQ(ZoomRuler::fraction(15), 0.5);
}

TEST(MapViewerRules, Links) {
    EXPECT_EQ(mapviewer::geoLink(55.7558, 37.6173, QStringLiteral("Red Square")).toString(QUrl::FullyEncoded),
              QStringLiteral("geo:55.755800,37.617300?q=55.755800,37.617300(Red%20Square)"));
    // Round brackets enclose the label in a geo link, and & separates query items. Both must be
    // escaped inside the label or the link would be cut short.
    EXPECT_EQ(mapviewer::geoLink(1, 2, QStringLiteral("a&b(c)")).toString(QUrl::FullyEncoded),
              QStringLiteral("geo:1.000000,2.000000?q=1.000000,2.000000(a%26b%28c%29)"));
    // The web link needs a whole level, so 15.5 is rounded to 16. Its coordinates are written as
    // short as they allow, with at least one decimal, unlike the fixed six of the geo link.
    EXPECT_EQ(mapviewer::webMapLink(QUrl(QStringLiteral("https://www.openstreetmap.org/")), 55.7558, 37.0, 15.5)
                  .toString(QUrl::FullyEncoded),
              QStringLiteral("https://www.openstreetmap.org/?mlat=55.7558&mlon=37.0#map=16/55.7558/37.0"));
}

TEST(MapViewerRules, Recipients) {
    testsupport::ScopedLocale en(QStringLiteral("en"));
    const auto member = [](qint64 id, const char* user, const char* name) {
        ChatMemberInfo m;
        m.accountId = id;
        m.username = QString::fromLatin1(user);
        m.displayName = QString::fromUtf8(name);
        return m;
    };
    // Account 1 is left out as the viewer himself. The third has no display name and falls back to
    // the username, and the fourth has neither and is skipped.
    const std::vector<ChatMemberInfo> three{member(1, "me", "Me"), member(2, "anna", "Anna"), member(3, "ivan", ""),
                                            member(4, "", "")};
    const QStringList names = mapviewer::recipientNames(three, 1);
    EXPECT_EQ(names, (QStringList{QStringLiteral("Anna"), QStringLiteral("@ivan")}));
    EXPECT_EQ(L::addressees(names), QStringLiteral("Addressees: Anna, @ivan"));
    // The owner and five others with ids 2 to 6. The label names three of them and counts the
    // remaining two.
    std::vector<ChatMemberInfo> six{member(1, "me", "Me")};
    for (const char* n : {"A", "B", "C", "D", "E"})
        six.push_back(member(six.size() + 1, "", n));
    EXPECT_EQ(L::addressees(mapviewer::recipientNames(six, 1)), QStringLiteral("Addressees: A, B, C and 2 more"));
}

class MapViewerScreenTest : public MapViewerFixture {
protected:
    QString text(const char* name) const { return find<QLabel>(QLatin1String(name))->text(); }
};

TEST_F(MapViewerScreenTest, MyLiveLocationShowsTimeLeftStopAndWhoSeesIt) {
    testsupport::ScopedLocale en(QStringLiteral("en"));
    signIn("bob");
    const qint64 seq = shareLive(25);
    open(seq);
    // Recipients are looked up after the page opens, so the card's labels are read only once they
    // are there.
    ASSERT_TRUE(waitUntil([&] { return !page->recipients().isEmpty(); }));
    EXPECT_EQ(text("mapInfoStatus"), QStringLiteral("Live · 25 min left"));
    EXPECT_TRUE(find<kit::Button>(QStringLiteral("mapInfoStop"))->isVisible());
    EXPECT_EQ(text("mapInfoRecipients"), QStringLiteral("Addressees: Anna Petrova, Boris"));
    EXPECT_EQ(text("mapInfoDetail"), QStringLiteral("accuracy 13 m · updated just now"));
    // The address arrives from the development server and replaces the coordinates.
    ASSERT_TRUE(waitUntil([&] { return page->address().address().has_value(); }));
    processQueuedEvents();
    EXPECT_EQ(text("mapInfoAddress"), testsupport::LoopbackMaps::addressOf(55.7558, 37.6173));
    // Two minutes later the card says so by itself, at its next ten-second tick.
    // (Whether it already did before the tick depends on what else arrived: the
    // sender's own position updates refresh it too.)
    clock->setNow(clock->now().addSecs(120));
    clock->advance(10'000);
    processQueuedEvents();
    EXPECT_EQ(text("mapInfoStatus"), QStringLiteral("Live · 23 min left"));

    QTest::mouseClick(find<kit::Button>(QStringLiteral("mapInfoStop")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !page->stopping(); }));
    processQueuedEvents();
    // One click sends exactly one stop request.
    EXPECT_EQ(requests(Body::kStopLiveLocation).size(), 1u);
    EXPECT_EQ(text("mapInfoStatus"), QStringLiteral("Live sharing ended"));
    // The lookup finds only visible widgets, so a null result means hidden and not necessarily
    // deleted.
    EXPECT_FALSE(find<kit::Button>(QStringLiteral("mapInfoStop"))) << "hidden";
}

TEST_F(MapViewerScreenTest, AOneOffLocationHasNoStopAndNoRecipients) {
    testsupport::ScopedLocale en(QStringLiteral("en"));
    signIn("bob");
    open(sendOnce());
    EXPECT_EQ(text("mapInfoStatus"), QStringLiteral("Location"));
    EXPECT_FALSE(find<kit::Button>(QStringLiteral("mapInfoStop"))) << "hidden";
    EXPECT_FALSE(find<QLabel>(QStringLiteral("mapInfoRecipients"))) << "hidden";
    EXPECT_TRUE(page->recipients().isEmpty()) << "not looked up for a one-off location";
}

TEST_F(MapViewerScreenTest, FollowsTheLivePointUntilTheUserPans) {
    signIn("bob");
    const qint64 seq = shareLive(60);
    open(seq);
    // The map must be ready before its pointer is taken for the rest of the test.
    ASSERT_TRUE(page->mapReady());
    MapView* map = page->mapView();
    // The point is moved through the session and not through the page, as an update from elsewhere
    // would be.
    runTask(session->updateLiveLocation(group, seq, point(55.76, 37.62)));
    // The page hears of the new point with the session's next change.
    EXPECT_TRUE(waitUntil([&] { return std::abs(map->centre().latitude - 55.76) < 1e-9; })) << "the camera follows";
    EXPECT_DOUBLE_EQ(map->centre().latitude, 55.76);
    EXPECT_FALSE(find(QStringLiteral("mapBackToPoint"))) << "hidden";

    // Drags the map 100 pixels left and 50 up. It is this movement that ends following and brings
    // up the button back to the point.
    QTest::mousePress(map, Qt::LeftButton, {}, QPoint(400, 300));
    QTest::mouseMove(map, QPoint(300, 250));
    QTest::mouseRelease(map, Qt::LeftButton, {}, QPoint(300, 250));
    processQueuedEvents();
    EXPECT_FALSE(page->following());
    EXPECT_TRUE(find(QStringLiteral("mapBackToPoint")));
    const GeoLatLng panned = map->centre();
    // The spy is set up before the update, so the change it waits for cannot slip past uncounted.
    // Only after that change does an unmoved camera prove anything.
    QSignalSpy told(session.get(), &ZunoSession::changed);
    runTask(session->updateLiveLocation(group, seq, point(55.77, 37.63)));
    testsupport::settledCount(told, 1); // the change that would have moved it has been heard
    EXPECT_EQ(map->centre(), panned) << "a new point no longer moves the camera";

    QTest::mouseClick(static_cast<QAbstractButton*>(find(QStringLiteral("mapBackToPoint"))), Qt::LeftButton);
    EXPECT_TRUE(page->following());
    // The button goes to the newest point, not to the one shown before the pan: the page keeps
    // track of updates even while the camera stays put.
    EXPECT_DOUBLE_EQ(map->centre().latitude, 55.77);
    EXPECT_FALSE(find(QStringLiteral("mapBackToPoint"))) << "hidden";
}

TEST_F(MapViewerScreenTest, ZoomButtonsAndTheRulerStayWithin13And17) {
    signIn("bob");
    open(sendOnce());
    auto* in = static_cast<QAbstractButton*>(find(QStringLiteral("mapZoomIn")));
    auto* out = static_cast<QAbstractButton*>(find(QStringLiteral("mapZoomOut")));
    // The viewer opens at 15, so two clicks reach 17 and the other two must change nothing.
    for (int i = 0; i < 4; ++i)
        QTest::mouseClick(in, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(page->zoom(), 17);
    // The page and the map each report a zoom, and the two must agree.
    EXPECT_DOUBLE_EQ(page->mapView()->zoom(), 17);
    auto* ruler = find<QWidget>(QStringLiteral("map-zoom-ruler"));
    ASSERT_TRUE(ruler);
    // Halfway down the ruler is zoom 15. The later click at 159 lies below the end of the scale
    // and gives 13.
    QTest::mouseClick(ruler, Qt::LeftButton, {}, QPoint(23, 80));
    EXPECT_DOUBLE_EQ(page->zoom(), 15);
    QTest::mouseClick(ruler, Qt::LeftButton, {}, QPoint(23, 159));
    EXPECT_DOUBLE_EQ(page->zoom(), 13);
    QTest::mouseClick(out, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(page->zoom(), 13);
    // The map asks only for tiles of the levels it shows.
    ASSERT_TRUE(waitUntil([&] { return !service.endpoint().httpRequestsTo("/tiles/13/").empty(); }));
    // Splitting a path such as /tiles/13/... yields an empty part, "tiles" and then the level,
    // hence index 2.
    for (const auto& r : service.endpoint().httpRequestsTo("/tiles/"))
        EXPECT_LE(r.path.split('/').at(2).toInt(), 17) << r.path.toStdString();
}

TEST_F(MapViewerScreenTest, OpensTheMapsAppThenTheWebMapThenSaysItCouldNot) {
    testsupport::ScopedLocale en(QStringLiteral("en"));
    std::vector<QUrl> asked;
    // How many links, counted since `asked` was last cleared, are turned down. With 0 the geo link
    // is accepted at once and no web link follows; with 2 both are refused.
    int refuse = 0;
    // The hook is shared by the whole process and refers to locals of this test. The fixture's
    // destructor puts the earlier one back.
    mapviewer::openUrlHook() = [&](const QUrl& url) {
        asked.push_back(url);
        return int(asked.size()) > refuse;
    };
    signIn("bob");
    open(sendOnce());
    page->openExternal(); // before the address: the app's own label
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].toString(QUrl::FullyEncoded),
              QStringLiteral("geo:55.755800,37.617300?q=55.755800,37.617300(Zuno%20%C2%B7%20location)"));
    refuse = 2;
    asked.clear();
    page->openExternal();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1].host(), QStringLiteral("www.openstreetmap.org"));
    // The level and the coordinates come from the page as it opened.
    EXPECT_EQ(asked[1].fragment(), QStringLiteral("map=15/55.7558/37.6173"));
    // The list is not cleared this time, so the count goes on from 2 and still stays far below 99:
    // both links fail and the snack appears.
    refuse = 99;
    page->openExternal();
    processQueuedEvents();
    EXPECT_EQ(snack(), L::couldNotOpenTheMapsApp());
}

TEST_F(MapViewerScreenTest, AFailedStopSaysWhyAndCanBeTriedAgain) {
    testsupport::ScopedLocale en(QStringLiteral("en"));
    signIn("bob");
    const qint64 seq = shareLive(30);
    open(seq);
    service.endpoint().stopListening();
    // Waits until the session knows it is offline, so that the stop is certain to meet a lost
    // connection.
    ASSERT_TRUE(waitUntil([&] { return session->state() != SessionState::online; }));
    QTest::mouseClick(find<kit::Button>(QStringLiteral("mapInfoStop")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !page->stopping(); }));
    processQueuedEvents();
    EXPECT_EQ(snack(), L::errServiceUnavailable());
    // The location still counts as shared, so the button stays in place and is enabled again.
    EXPECT_TRUE(find<kit::Button>(QStringLiteral("mapInfoStop"))->isEnabled());
}

TEST_F(MapViewerScreenTest, ALocationThatIsNotThereCanBeClosed) {
    testsupport::ScopedLocale en(QStringLiteral("en"));
    signIn("bob");
    open(424242);
    EXPECT_EQ(text("mapNoPointText"), L::locationIsUnavailableTheMessageWas());
    QTest::mouseClick(find<kit::Button>(QStringLiteral("mapNoPointClose")), Qt::LeftButton);
    processQueuedEvents();
    // Only the root is left, so the notice's button closed the whole viewer.
    EXPECT_EQ(nav->depth(), 1);
}

} // namespace
} // namespace mapviewertest
