// Pictures of the map viewer, the location send page and the location bubbles,
// light and dark, Russian and English, at both window sizes (written when
// ZUNO_RENDER_DIR is set).
#include "map_viewer_fixture.h"

#include "screens/compose/location_send_screen.h"
#include "ui/bubbles/location_bubble_layout.h"
#include "ui/bubbles/message_bubble_layout.h"

#include "domain/wire_time.h"
#include "support/render_png.h"
#include "support/scoped_locale.h"

#include <QPainter>

namespace mapviewertest {
namespace {

using namespace zuno;
using testsupport::processQueuedEvents;
using testsupport::waitUntil;

// Renders the map viewer, the send page and a board of location bubbles to pictures, one full set
// for each pairing of language and brightness. A fixed position source feeds the send page, while
// tiles and addresses come from the fixture's loopback server. Pictures go through one helper that
// paints once to request tiles, waits for fetches and animations to settle, and only then writes.
// Language and theme are set before a screen is built, and the navigator is dropped before the
// next screen is shown.
class StillGeo final : public GeoAccess, public PositionSource {
public:
    bool servicesEnabled() override { return true; }
    // A refusal is reported as permanent, so the page ends refused without asking. A plain denial
    // would lead it to requestPermission(), which grants here.
    GeoPermission permission() override { return denied ? GeoPermission::deniedForever : GeoPermission::granted; }
    QCoro::Task<GeoPermission> requestPermission() override { co_return GeoPermission::granted; }
    PositionSource& positions() override { return *this; }
    QCoro::Task<GeoFix> currentPosition(std::chrono::milliseconds) override {
        // The fix is ready at once and the time limit is ignored, so locating never waits on the
        // clock.
        co_return GeoFix{55.7558, 37.6173, 12.5, core::Clock::I().now()};
    }
    bool denied = false;
};

// Location bubbles of each state on the chat's background.
class BubbleBoard : public QWidget {
public:
    // The tile source is held by reference and must outlive the board.
    BubbleBoard(MapTileSource& tiles, qint64 me) : _tiles(tiles), _me(me) {}

protected:
    // Every paint lays the bubbles out afresh from fixed data. The first paint requests the tiles,
    // and a later one can draw them.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), kit::theme().color(kit::ColorRole::surfaceContainerLow));
        BubbleContext ctx;
        ctx.theme = &kit::theme();
        ctx.myAccountId = _me;
        const QDateTime now = core::Clock::I().now();
        // `left` is the seconds until sharing ends and counts only when `live` is set. 25 * 60
        // gives a share with 25 minutes to go, -5 one that ended five seconds ago.
        const auto snap = [&](bool live, qint64 left, qint64 sender) {
            v1::LocationSnapshot s;
            s.set_sender_id(sender);
            s.mutable_point()->set_latitude(55.7558);
            s.mutable_point()->set_longitude(37.6173);
            s.mutable_point()->set_accuracy_m(12.5);
            s.set_live(live);
            // A one-off location gets no expiry at all, rather than one in the past.
            if (live)
                *s.mutable_expires_at() = toTimestamp(now.addSecs(left));
            *s.mutable_updated_at() = toTimestamp(now.addSecs(-90));
            return s;
        };
        struct Shown {
            bool mine;
            std::optional<v1::LocationSnapshot> snap;
            std::optional<QString> address;
            bool failed = false;
            bool loading = false;
        };
        // In order: my running share with an address, someone's one-off location whose address
        // lookup failed, someone's share that has just ended, and mine still loading with no
        // snapshot.
        const Shown shown[] = {
            {true, snap(true, 25 * 60, _me), testsupport::LoopbackMaps::addressOf(55.7558, 37.6173)},
            {false, snap(false, 0, 2), std::nullopt, true},
            {false, snap(true, -5, 2), testsupport::LoopbackMaps::addressOf(1, 2)},
            {true, std::nullopt, std::nullopt, false, true},
        };
        qreal x = 0, y = 8, rowH = 0;
        for (const Shown& s : shown) {
            ChatEntry e;
            e.kind = v1::MESSAGE_KIND_LOCATION;
            e.seq = 1;
            e.mine = s.mine;
            e.senderId = s.mine ? _me : 2;
            e.text = QStringLiteral("📍 Геопозиция");
            e.createdAt = now;
            LocationBubbleState state;
            state.snapshot = s.snap;
            state.address = s.address;
            state.addressFailed = s.failed;
            state.loading = s.loading;
            state.now = now;
            state.tiles = &_tiles;
            // Two bubbles fit a row. At a width of 1280 a column is 640: after the first bubble
            // 640 + 640 stays within 1281, after the second 1280 + 640 does not, so the row wraps.
            const int column = width() / 2;
            const SpecialItem item = layoutLocationBubble(e, ctx, column, state);
            p.save();
            p.translate(x, y);
            item.layout->paint(p, kit::theme());
            p.restore();
            // The tallest bubble sets the row height, so a shorter neighbour can't make the next
            // row overlap it.
            rowH = std::max<qreal>(rowH, item.height);
            x += column;
            if (x + column > width() + 1) {
                x = 0;
                y += rowH + 8;
                rowH = 0;
            }
        }
    }

private:
    MapTileSource& _tiles;
    qint64 _me;
};

class LocationRenderTest : public MapViewerFixture {
protected:
    void shoot(QWidget* w, const QString& name) {
        processQueuedEvents();
        // The tiles come from the development server: painting asks for them.
        w->grab();
        // This wait means something only after the grab above. Before any painting the count may
        // be zero simply because nothing was requested.
        ASSERT_TRUE(waitUntil([&] { return tiles.fetchingCount() == 0; }));
        ASSERT_TRUE(testsupport::waitForAnimations());
        testsupport::renderPngSizes(w, name);
        // Goes back to the usual size, since the same page may be changed and shot again, as with
        // the custom duration.
        w->resize(1280, 720);
        processQueuedEvents();
    }
};

TEST_F(LocationRenderTest, EveryScreen) {
    if (qEnvironmentVariableIsEmpty("ZUNO_RENDER_DIR"))
        GTEST_SKIP() << "set ZUNO_RENDER_DIR to write the pictures";
    signIn("bob");
    // Both messages are sent once and shown again in all four passes.
    const qint64 live = shareLive(25);
    const qint64 once = sendOnce();
    StillGeo geo;
    for (const char* language : {"ru", "en"}) {
        testsupport::ScopedLocale locale{QString::fromLatin1(language)};
        for (const auto brightness : {kit::Brightness::light, kit::Brightness::dark}) {
            kit::applyTheme(kit::buildTheme(brightness, QColor(kit::colors::defaultAccent), false));
            const QString tag = QStringLiteral("location_%1_%2_")
                                    .arg(QString::fromLatin1(language),
                                         brightness == kit::Brightness::dark ? QStringLiteral("dark")
                                                                             : QStringLiteral("light"));
            open(live);
            // Recipients and address arrive separately. Without waiting for both, the card could
            // be pictured half filled.
            ASSERT_TRUE(waitUntil([&] { return !page->recipients().isEmpty() && page->address().address(); }));
            shoot(nav.get(), tag + QStringLiteral("viewer_live"));
            nav.reset();
            open(once);
            // A zoom between two whole levels, so the ruler is also seen away from a step.
            page->setZoom(13.6);
            shoot(nav.get(), tag + QStringLiteral("viewer_once"));
            nav.reset();
            // Neither message sent above has this seq, so the viewer shows its notice for a
            // missing location.
            open(999999);
            shoot(nav.get(), tag + QStringLiteral("viewer_missing"));
            nav.reset();

            // The page locates as soon as it opens, so the answer must be set before it is
            // created.
            geo.denied = false;
            auto* send = show(new LocationSendScreen(*session, group, true, nullptr, &geo));
            ASSERT_TRUE(waitUntil([&] { return !send->locating(); }));
            shoot(nav.get(), tag + QStringLiteral("send_live"));
            // 5400 seconds matches no preset, so the choice moves to the custom chip.
            send->setDurationSeconds(90 * 60);
            shoot(nav.get(), tag + QStringLiteral("send_live_custom"));
            nav.reset();
            geo.denied = true;
            auto* refused = show(new LocationSendScreen(*session, group, false, nullptr, &geo));
            ASSERT_TRUE(waitUntil([&] { return !refused->locating(); }));
            shoot(nav.get(), tag + QStringLiteral("send_refused"));
            nav.reset();

            BubbleBoard board(tiles, bob);
            board.resize(1280, 720);
            board.grab(); // asks for the tiles
            // The tile source is shared with the viewer, so tiles cached for earlier screens count
            // here too. Fetches still running are waited for in shoot().
            ASSERT_TRUE(waitUntil([&] { return tiles.cachedCount() >= 4; }));
            shoot(&board, tag + QStringLiteral("bubbles"));
        }
    }
}

} // namespace
} // namespace mapviewertest
