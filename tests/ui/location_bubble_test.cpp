// The location bubble: its time texts by tables, what each live state shows,
// and where its taps go.
#include "ui/bubbles/location_bubble_layout.h"
#include "ui/map/location_texts.h"

#include "domain/wire_time.h"
#include "kit/theme.h"
#include "l10n/l10n.h"
#include "media/map_tiles.h"
#include "ui/bubbles/message_bubble_layout.h"

#include "support/scoped_locale.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

using namespace zuno;
namespace lv = zuno::locview;

constexpr qint64 kMe = 1;
// A fixed local noon, because the texts show local clock times. It leaves room for a morning time
// on the same day.
const QDateTime kNow = QDateTime(QDate(2026, 12, 20), QTime(12, 0), Qt::LocalTime);

// Builds a location last updated 125 seconds before kNow, that is at 11:57:55, which is where "2
// min ago" and "11:57" in the tables come from. A negative leftSeconds gives an end already past,
// and nullopt leaves the end unset.
v1::LocationSnapshot snapshot(bool live, std::optional<qint64> leftSeconds, bool stopped = false, double accuracy = 12.5,
                              qint64 sender = kMe) {
    v1::LocationSnapshot s;
    s.set_chat_id(7);
    s.set_seq(5);
    s.set_sender_id(sender);
    s.mutable_point()->set_latitude(55.7558);
    s.mutable_point()->set_longitude(37.6173);
    s.mutable_point()->set_accuracy_m(accuracy);
    s.set_live(live);
    s.set_stopped(stopped);
    if (leftSeconds)
        *s.mutable_expires_at() = toTimestamp(kNow.addSecs(*leftSeconds));
    *s.mutable_updated_at() = toTimestamp(kNow.addSecs(-125));
    return s;
}

TEST(LocationTexts, RemainingTime) {
    testsupport::ScopedLocale en(QStringLiteral("en"));
    // Remaining time is rounded up to whole minutes: 7'141'000 ms is 119 min 1 s and reads "2 h".
    // A very short rest such as 400 ms has its own text, and zero or a negative value gives "0
    // min".
    const struct {
        qint64 ms;
        const char* text;
    } cases[] = {
        {0, "0 min"},          {-5000, "0 min"},      {400, "less than a minute"}, {30'000, "1 min"},
        {7'200'000, "2 h"},    {7'141'000, "2 h"},    {5'400'000, "1 h 30 min"}, {1'500'000, "25 min"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(lv::formatRemaining(c.ms), QString::fromUtf8(c.text)) << c.ms;
}

TEST(LocationTexts, AgeAndMoment) {
    testsupport::ScopedLocale en(QStringLiteral("en"));
    // Age is rounded down instead, so 59 seconds is still "just now". A moment in the future, -30,
    // reads the same, and zero minutes are dropped after full hours.
    const struct {
        qint64 secondsAgo;
        const char* text;
    } ages[] = {
        {59, "just now"}, {-30, "just now"}, {60, "1 min ago"}, {61 * 60, "1 h 1 min ago"}, {120 * 60, "2 h ago"},
    };
    for (const auto& c : ages)
        EXPECT_EQ(lv::formatLocationAge(kNow.addSecs(-c.secondsAgo), kNow), QString::fromUtf8(c.text)) << c.secondsAgo;
    // On the same day the time is enough; for another day the day and month come first.
    const QDateTime morning(kNow.date(), QTime(9, 5), Qt::LocalTime);
    EXPECT_EQ(lv::formatLocationMoment(morning, kNow), QStringLiteral("at 09:05"));
    EXPECT_EQ(lv::formatLocationMoment(morning.addDays(-1), kNow), QStringLiteral("19.12 at 09:05"));
}

TEST(LocationTexts, StatusAndDetailOfEachState) {
    testsupport::ScopedLocale en(QStringLiteral("en"));
    // Active means live, not stopped and not past its end. Stopping wins over the 600 seconds
    // still left, while a live location without an end counts as active with 0 minutes left. The
    // detail line gives the age for an active location and the clock time otherwise. An accuracy
    // of 12.5 is shown as 13, and an accuracy of 0 is left out.
    const struct {
        const char* name;
        v1::LocationSnapshot snap;
        bool active;
        const char* status;
        const char* detail;
    } cases[] = {
        {"one-off", snapshot(false, std::nullopt), false, "Location", "accuracy 13 m · sent at 11:57"},
        {"live, 25 min left", snapshot(true, 25 * 60), true, "Live · 25 min left", "accuracy 13 m · updated 2 min ago"},
        {"live, run out", snapshot(true, -10), false, "Live sharing ended", "accuracy 13 m · sent at 11:57"},
        {"live, stopped", snapshot(true, 600, true), false, "Live sharing ended", "accuracy 13 m · sent at 11:57"},
        {"live without an end", snapshot(true, std::nullopt), true, "Live · 0 min left", "accuracy 13 m · updated 2 min ago"},
        {"no accuracy", snapshot(false, std::nullopt, false, 0), false, "Location", "sent at 11:57"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(lv::isActive(c.snap, kNow), c.active) << c.name;
        EXPECT_EQ(lv::statusText(c.snap, kNow), QString::fromUtf8(c.status)) << c.name;
        EXPECT_EQ(lv::detailLine(c.snap, kNow), QString::fromUtf8(c.detail)) << c.name;
    }
    // Five decimals are always written, so 55.7558 is padded to 55.75580.
    EXPECT_EQ(lv::coordinates5(snapshot(false, std::nullopt).point()), QStringLiteral("55.75580, 37.61730"));
}

// Holds one location message of my own, with its context and tile source; the cases vary the
// bubble state handed to lay.
class LocationBubbleTest : public ::testing::Test {
protected:
    LocationBubbleTest() {
        kit::applyTheme(kit::buildTheme(kit::Brightness::light, QColor(kit::colors::defaultAccent)));
        context.theme = &kit::theme();
        context.myAccountId = kMe;
        entry.kind = v1::MESSAGE_KIND_LOCATION;
        entry.seq = 5;
        entry.senderId = kMe;
        entry.mine = true;
        entry.text = QStringLiteral("📍 Геопозиция");
        entry.createdAt = kNow;
    }
    // Copies the given state, pins its time to kNow and its tiles to the fixture's source, then
    // lays the bubble out and paints it once. Painting here means that every laid out case also
    // goes through the painter.
    SpecialItem lay(const LocationBubbleState& given) {
        LocationBubbleState state = given;
        state.now = kNow;
        state.tiles = &tiles;
        SpecialItem item = layoutLocationBubble(entry, context, 800, state);
        // A QImage with a height of 0 is null and cannot be painted on, so at least one row is
        // kept.
        QImage image(800, std::max(item.height, 1), QImage::Format_ARGB32_Premultiplied);
        QPainter p(&image);
        item.layout->paint(p, kit::theme()); // a fault in the painter shows under the sanitisers
        return item;
    }
    // Takes a point relative to the bubble's corner and moves it into the item's coordinates,
    // which tapAt expects.
    std::optional<FeedTap> tap(const SpecialItem& item, QPointF at) { return item.layout->tapAt(item.box.topLeft() + at); }

    BubbleContext context;
    ChatEntry entry;
    MapTileSource tiles{QUrl(QStringLiteral("https://invalid host"))}; // never fetches
};

TEST_F(LocationBubbleTest, TheMapOpensTheViewerAndStopIsOnlyForMyActiveLocation) {
    testsupport::ScopedLocale en(QStringLiteral("en"));
    // The stop column is true in one case: the location is live, has time left, was sent by me and
    // is not being stopped already. Each other row breaks one of these conditions.
    const struct {
        const char* name;
        v1::LocationSnapshot snap;
        bool stopping;
        bool stop;
    } cases[] = {
        {"my live location", snapshot(true, 600), false, true},
        {"while stopping", snapshot(true, 600), true, false},
        {"run out", snapshot(true, -1), false, false},
        {"someone else's", snapshot(true, 600, false, 5, 2), false, false},
        {"one-off", snapshot(false, std::nullopt), false, false},
    };
    for (const auto& c : cases) {
        LocationBubbleState state;
        state.snapshot = c.snap;
        state.stopping = c.stopping;
        const SpecialItem item = lay(state);
        // The item is laid out at a width of 800, but the bubble stays within 320. Its height must
        // exceed 170 because the status row comes below the map.
        EXPECT_LE(item.box.width(), 320) << c.name;
        EXPECT_GT(item.box.height(), 170) << c.name;
        const auto onMap = tap(item, {50, 50});
        ASSERT_TRUE(onMap) << c.name;
        EXPECT_EQ(onMap->value, QLatin1String(kLocationOpenAction));
        EXPECT_EQ(onMap->seq, 5);
        // "Stop" sits at the end of the status row, under the map.
        const auto onStop = tap(item, {item.box.width() - 30, 170 + 22});
        // No tap at all and a tap with another action both count as no "Stop"; the first half of
        // the condition also guards the access to the empty optional.
        EXPECT_EQ(onStop && onStop->value == QLatin1String(kLocationStopAction), c.stop) << c.name;
    }
}

TEST_F(LocationBubbleTest, WithoutALocationTheTextOrAProgressCircle) {
    // The snapshot stays unset here, so the bubble has to show progress without any location data.
    LocationBubbleState loading;
    loading.loading = true;
    const SpecialItem spinner = lay(loading);
    // A height below 100 leaves no room for the map, which takes 170 in the cases above.
    EXPECT_LT(spinner.box.height(), 100);
    EXPECT_FALSE(tap(spinner, {10, 10}));
    // With neither a snapshot nor loading, the message's own text is what remains, and a tap in
    // its middle does nothing.
    const SpecialItem text = lay(LocationBubbleState{});
    EXPECT_LT(text.box.height(), 100);
    EXPECT_FALSE(tap(text, {text.box.width() / 2, text.box.height() / 2}));
}

} // namespace
