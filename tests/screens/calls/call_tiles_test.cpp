// The tiles of a group call and what one tile shows.
#include "call_screen_fixture.h"

#include "calls/video_frame_slot.h"
#include "screens/calls/call_grid_view.h"
#include "screens/calls/call_tile_view.h"
#include "screens/calls/call_widgets.h"
#include "support/scoped_locale.h"

#include <QTest>

using namespace calltest;

namespace {

// Covers a group call's tiles from data to widget: first the list built from the call's state,
// then the status text worked out from one tile's flags, then the tile, grid and video views drawn
// from such data. Apart from the first test the tile data is filled in by hand, so no call is
// needed. The last test feeds a view's frame slot from a second thread.
class CallTilesTest : public CallScreenFixture {
protected:
    testsupport::ScopedLocale english{QStringLiteral("en")};
};

TEST_F(CallTilesTest, EveryoneButTheUserGetsATileInIdOrderRingingUntilJoined) {
    push(groupRinging({40, 10, 30}));
    const auto tiles = buildCallTiles(*calls, [](qint64) { return std::nullopt; },
                                      [](qint64 id) { return QStringLiteral("p%1").arg(id); });
    // From the pushed 40, 10, 30 the user's own 10 is dropped and the rest sorted, giving 30, 40.
    // The size check is fatal because the lines below index both entries.
    ASSERT_EQ(tiles.size(), 2); // 10 is the user
    EXPECT_EQ(tiles[0].id, 30);
    EXPECT_EQ(tiles[1].id, 40);
    EXPECT_EQ(tiles[0].name, QStringLiteral("p30"));
    EXPECT_TRUE(tiles[0].ringing);
    EXPECT_TRUE(tiles[0].micOn); // no pair yet: assumed on
    EXPECT_FALSE(tiles[0].renderer);
    EXPECT_FALSE(tiles[0].isReconnecting);
}

TEST_F(CallTilesTest, TheBadgeNamesTheWorstTroubleFirst) {
    struct Case {
        bool reconnecting, ringing, stale;
        QString status;
    };
    // Each row clears the flag that won in the row above, so the next trouble in rank comes
    // through: reconnecting, then ringing, then stale video, then nothing.
    const Case cases[] = {
        {true, true, true, QStringLiteral("restoring…")},
        {false, true, true, QStringLiteral("Calling…")},
        {false, false, true, QStringLiteral("Video is temporarily unavailable")},
        {false, false, false, QString()},
    };
    for (const Case& c : cases) {
        CallTileData t;
        t.isReconnecting = c.reconnecting;
        t.ringing = c.ringing;
        t.videoStale = c.stale;
        EXPECT_EQ(callTileStatus(t), c.status);
    }
}

TEST_F(CallTilesTest, ASpeakerIsFramedOnlyWithTheMicrophoneOnAndCameraOffShowsOnlyOnceJoined) {
    struct Case {
        bool speaking, mic, ringing;
        bool border, cameraOff;
    };
    const Case cases[] = {
        {true, true, false, true, true},
        {true, false, false, false, true},  // speaking while muted: no frame
        {false, true, true, false, false},  // still being called: no camera-off mark
    };
    for (const Case& c : cases) {
        CallTileData t;
        t.id = 5;
        t.name = QStringLiteral("Anna");
        t.isSpeaking = c.speaking;
        t.micOn = c.mic;
        t.ringing = c.ringing;
        // These tiles have no renderer and so no picture; whether the camera-off mark shows then
        // depends on ringing alone.
        CallTileView view(t, {.videoCall = true});
        EXPECT_EQ(view.bordered(), c.border);
        EXPECT_EQ(view.showsCameraOff(), c.cameraOff);
    }
}

TEST_F(CallTilesTest, SmallTilesAreCompactAndAFullScreenCameraTileLeavesOnEscape) {
    CallTileData t;
    t.id = 7;
    t.renderer = std::make_shared<rtc::VideoFrameSlot>();
    t.renderer->put(frame(320, 240, Qt::green));
    {
        CallTileView view(t, {});
        // The width stays at 200 in both sizes, so it is the height, 100 against 150, that decides
        // here.
        view.resize(200, 100);
        EXPECT_TRUE(view.compact());
        view.resize(200, 150);
        EXPECT_FALSE(view.compact());
    }
    int exits = 0;
    CallGridView grid({t}, {.selectedId = 7, .onExit = [&] { ++exits; }});
    grid.resize(800, 600);
    grid.show();
    ASSERT_TRUE(grid.selected());
    QWidget* column = grid.findChild<QWidget*>(QStringLiteral("callFullTile"));
    ASSERT_TRUE(column);
    QTest::keyClick(column, Qt::Key_Escape);
    EXPECT_EQ(exits, 1);
    // A tile without video cannot be opened full screen.
    t.renderer.reset();
    // The first grid was given a copy of `t` with its own share of the renderer, so the reset
    // changes only what this second grid gets. It asks for the same id 7, yet nothing is selected.
    CallGridView plain({t}, {.selectedId = 7});
    EXPECT_FALSE(plain.selected());
}

TEST_F(CallTilesTest, FramesFromTheMediaThreadReachTheViewWithoutBlockingIt) {
    auto slot = std::make_shared<rtc::VideoFrameSlot>();
    CallVideoView view(slot);
    view.resize(320, 240);
    view.show();
    // The slot is captured by value, so the thread holds its own share of it for as long as it
    // runs.
    std::thread producer([slot] {
        for (int i = 0; i < 50; ++i)
            slot->put(frame(320, 240, QColor(i, 0, 0)));
    });
    // While this thread waits in join it handles no events, so all 50 frames are put before the
    // view can take one. If put waited for the view, the two threads would block each other here.
    producer.join();
    settle();
    EXPECT_EQ(view.frameSize(), QSize(320, 240));
    EXPECT_EQ(slot->framesPut(), 50u);
    // Most were dropped: the view took only the newest.
    EXPECT_GT(slot->framesDropped(), 0u);
}

} // namespace
