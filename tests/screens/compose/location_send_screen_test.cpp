// The location send page with a fake geolocation service: each way locating
// fails, the sharing durations and the custom-minutes dialog, sending once or
// live to the loopback service, and a send that fails offline.
#include "screens/compose/location_send_screen.h"

#include "core/completer.h"
#include "kit/buttons.h"
#include "kit/fields.h"
#include "kit/toggles.h"
#include "l10n/l10n.h"
#include "screens/account/account_fixture.h"
#include "support/run_task.h"
#include "support/scoped_locale.h"

#include <QLabel>
#include <QLineEdit>

namespace {

using namespace zuno;
using testsupport::processQueuedEvents;
using testsupport::waitUntil;
using Body = v1::Envelope;

// Drives the send page with a scripted location service and the loopback server, from locating
// through choosing a duration to sending. The page locates as it opens, so the fake's answers are
// set before open(), and a test waits for locating to end, or for the send button, before relying
// on a fix. The fake counts permission requests and position reads, which shows how far the page
// got. A successful send shows as the page leaving the navigator plus a recorded request, a failed
// one as an error text on a page that stays. The final test checks minute parsing and labels
// without a page.
class FakeGeo final : public GeoAccess, public PositionSource {
public:
    bool servicesEnabled() override { return enabled; }
    GeoPermission permission() override { return state; }
    QCoro::Task<GeoPermission> requestPermission() override {
        ++requests;
        // The answer becomes the current state, so a later permission() agrees with what was just
        // replied.
        state = answer;
        co_return answer;
    }
    PositionSource& positions() override { return *this; }
    QCoro::Task<GeoFix> currentPosition(std::chrono::milliseconds limit) override {
        ++reads;
        lastLimit = limit;
        // Nothing completes this completer, so the wait can end only with TimeoutError once the
        // limit has passed on the test clock. The completer lives in the coroutine frame and so
        // lasts as long as the wait.
        if (never) {
            core::Completer<GeoFix> forever;
            auto waiting = forever.wait(limit, [] { return std::make_exception_ptr(TimeoutError()); });
            GeoFix fix = co_await std::move(waiting);
            co_return fix;
        }
        co_return fix;
    }

    bool enabled = true;
    GeoPermission state = GeoPermission::granted;
    GeoPermission answer = GeoPermission::granted;
    bool never = false;
    // The accuracy is deliberately not whole: the label rounds it to 13 m, while the request must
    // still carry 12.5.
    GeoFix fix{55.7558, 37.6173, 12.5, std::nullopt};
    int requests = 0;
    int reads = 0;
    std::chrono::milliseconds lastLimit{0};
};

class LocationSendScreenTest : public accounttest::AccountFixture {
protected:
    // The group is created on the service before open() signs Bob in, so it is already there when
    // his session starts.
    LocationSendScreenTest() { chat = service.addChat(v1::CHAT_TYPE_GROUP, {bob, anna}, QStringLiteral("Team")); }

    // Signs in and shows the page on each call. A test that opens it repeatedly must drop the
    // navigator and end the session in between.
    LocationSendScreen* open(bool live) {
        signIn("bob");
        page = show(new LocationSendScreen(*session, chat, live, nullptr, &geo));
        processQueuedEvents();
        return page;
    }
    QString label(const char* name) const { return find<QLabel>(QLatin1String(name))->text(); }
    bool shown(const char* name) const {
        return find<QWidget>(QLatin1String(name)) != nullptr; // only visible ones are found
    }
    kit::Chip* chip(const QString& name) const { return find<kit::Chip>(name); }
    QAbstractButton* sendButton() const { return find<QAbstractButton>(QStringLiteral("locationSendButton")); }

    FakeGeo geo;
    qint64 chat = 0;
    LocationSendScreen* page = nullptr;
};

TEST_F(LocationSendScreenTest, LocatingFailuresSayWhy) {
    testsupport::ScopedLocale en(QStringLiteral("en"));
    // Only a plain denial leads to a request. In the first two rows the answer would be a grant,
    // so a page that asked anyway would show up in the request count and in the missing error.
    const struct {
        const char* name;
        bool enabled;
        GeoPermission state, answer;
        int requests;
        QString text;
    } cases[] = {
        {"services off", false, GeoPermission::granted, GeoPermission::granted, 0, L::locationServicesAreOffEnableThem()},
        {"denied forever", true, GeoPermission::deniedForever, GeoPermission::granted, 0,
         L::thePermissionWasDeniedPermanentlyEnable()},
        {"denied, asked, denied", true, GeoPermission::denied, GeoPermission::denied, 1, L::aLocationCannotBeSentWithout()},
        {"denied, asked, forever", true, GeoPermission::denied, GeoPermission::deniedForever, 1,
         L::thePermissionWasDeniedPermanentlyEnable()},
    };
    for (const auto& c : cases) {
        // A fresh value clears the counters and the previous answers. It is assigned in place, so
        // the address given to the page stays the same.
        geo = FakeGeo{};
        geo.enabled = c.enabled;
        geo.state = c.state;
        geo.answer = c.answer;
        open(false);
        ASSERT_TRUE(waitUntil([&] { return !page->locating(); })) << c.name;
        processQueuedEvents();
        EXPECT_EQ(page->errorText(), c.text) << c.name;
        EXPECT_EQ(label("locationSendError"), c.text) << c.name;
        EXPECT_EQ(geo.requests, c.requests) << c.name;
        // No position is read until services are on and permission is granted.
        EXPECT_EQ(geo.reads, 0) << c.name;
        EXPECT_TRUE(shown("locationSendAgain")) << c.name;
        EXPECT_FALSE(sendButton()->isEnabled()) << c.name;
        // The page refers to the session, so it has to go first.
        nav.reset();
        endSession();
    }
}

TEST_F(LocationSendScreenTest, LocateAgainAsksThePermissionAgainAndFindsThePoint) {
    testsupport::ScopedLocale en(QStringLiteral("en"));
    geo.state = GeoPermission::denied;
    geo.answer = GeoPermission::denied;
    open(false);
    ASSERT_TRUE(waitUntil([&] { return !page->locating(); }));
    EXPECT_EQ(geo.requests, 1);
    // With the state still denied, the page must ask again before it may read. This time the fake
    // grants, so the request count goes from 1 to 2 and a read follows.
    geo.state = GeoPermission::denied;
    geo.answer = GeoPermission::granted;
    QTest::mouseClick(find<QAbstractButton>(QStringLiteral("locationSendAgain")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !page->locating(); }));
    processQueuedEvents();
    EXPECT_EQ(geo.requests, 2);
    EXPECT_EQ(geo.lastLimit, std::chrono::milliseconds(20'000));
    EXPECT_FALSE(page->errorText());
    EXPECT_FALSE(shown("locationSendAgain"));
    EXPECT_TRUE(shown("locationSendMapBox"));
    // Coordinates are shown with five decimals and 12.5 m is rounded up to 13.
    EXPECT_EQ(label("locationSendCoords"), QStringLiteral("55.75580, 37.61730 · accuracy 13 m"));
    EXPECT_TRUE(sendButton()->isEnabled());
}

TEST_F(LocationSendScreenTest, NoFixWithinTwentySecondsKeepsTheEarlierPoint) {
    testsupport::ScopedLocale en(QStringLiteral("en"));
    open(false);
    ASSERT_TRUE(waitUntil([&] { return !page->locating(); }));
    // The first read has already given a point. From here on a read hangs until its time limit.
    geo.never = true;
    page->locate();
    EXPECT_TRUE(page->locating());
    // Exactly the limit the page passes, so the pending read times out now without any real
    // waiting.
    clock->advance(20'000);
    ASSERT_TRUE(waitUntil([&] { return !page->locating(); }));
    EXPECT_EQ(page->errorText(), L::couldNotDetermineThePositionFriendlyError(L::errServiceUnavailable()));
    EXPECT_TRUE(page->position()) << "a point read earlier stays";
    // A failed new reading shows an error but does not block sending, because there is still a
    // point to send.
    EXPECT_TRUE(sendButton()->isEnabled());
}

TEST_F(LocationSendScreenTest, SendsTheFixOnceAndCloses) {
    open(false);
    ASSERT_TRUE(waitUntil([&] { return sendButton()->isEnabled(); }));
    EXPECT_FALSE(shown("liveDuration-3600")) << "no durations without the live flag";
    QTest::mouseClick(sendButton(), Qt::LeftButton);
    // A depth of 1 means only the root is left, so the page closed itself after the send.
    ASSERT_TRUE(waitUntil([&] { return nav->depth() == 1; }));
    const auto sent = requests(Body::kSendLocation);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_DOUBLE_EQ(sent[0].send_location().point().accuracy_m(), 12.5) << "exactly as the service reported";
    EXPECT_TRUE(requests(Body::kStartLiveLocation).empty());
}

TEST_F(LocationSendScreenTest, ACustomDurationOf90MinutesStartsSharingFor5400Seconds) {
    testsupport::ScopedLocale en(QStringLiteral("en"));
    open(true);
    ASSERT_TRUE(waitUntil([&] { return sendButton()->isEnabled(); }));
    EXPECT_TRUE(chip(QStringLiteral("liveDuration-3600"))->isChecked()) << "1 h at first";
    EXPECT_EQ(chip(QStringLiteral("liveDuration-900"))->text(), QStringLiteral("15 min"));
    EXPECT_EQ(chip(QStringLiteral("liveDurationCustom"))->text(), QStringLiteral("✎ Other"));

    // 28800 seconds are 480 minutes, the number the dialog should open with.
    page->setDurationSeconds(8 * 3600);
    // The task stays suspended while the dialog is open. It is kept here and run to its end below,
    // once a valid number has been accepted.
    auto picking = page->pickCustom();
    processQueuedEvents();
    ASSERT_TRUE(waitUntil([&] { return find<kit::TextField>(QStringLiteral("liveMinutesField")); }));
    auto* field = find<kit::TextField>(QStringLiteral("liveMinutesField"));
    EXPECT_EQ(field->text(), QStringLiteral("480")) << "pre-filled with the current minutes";
    // Empty, just outside both ends of 1 to 1440, a fraction, letters and a negative number. Each
    // must leave the dialog open with the same error, which also keeps `field` valid for the next
    // round.
    for (const char* bad : {"", "0", "1441", "4.5", "abc", "-3"}) {
        field->setText(QString::fromLatin1(bad));
        QTest::mouseClick(find<QAbstractButton>(QStringLiteral("liveMinutesDone")), Qt::LeftButton);
        processQueuedEvents();
        ASSERT_TRUE(find<QWidget>(QStringLiteral("liveMinutesField"))) << bad << ": the dialog stays";
        EXPECT_EQ(label("liveMinutesError"), L::enterMinutesFrom1To1440()) << bad;
    }
    field->setText(QStringLiteral("  90 "));
    // Return in the inner editor accepts like the Done button, and the blanks around 90 are
    // ignored. 90 minutes become 5400 seconds.
    QTest::keyClick(field->editor(), Qt::Key_Return);
    testsupport::runTask(std::move(picking));
    processQueuedEvents();
    EXPECT_EQ(page->durationSeconds(), 5400);
    EXPECT_EQ(chip(QStringLiteral("liveDurationCustom"))->text(), QStringLiteral("✎ 1 h 30 min"));
    EXPECT_TRUE(chip(QStringLiteral("liveDurationCustom"))->isChecked());
    // A custom length unchecks all the presets, so exactly one chip shows the choice.
    for (const qint32 s : locsend::kPresets)
        EXPECT_FALSE(chip(QStringLiteral("liveDuration-%1").arg(s))->isChecked()) << s;
    EXPECT_TRUE(label("locationSendInfoText").contains(QStringLiteral("1 h 30 min")));

    QTest::mouseClick(sendButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return nav->depth() == 1; }));
    const auto started = requests(Body::kStartLiveLocation);
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].start_live_location().duration_seconds(), 5400);
}

TEST_F(LocationSendScreenTest, TwentyFourHoursIsThePresetAgain) {
    testsupport::ScopedLocale en(QStringLiteral("en"));
    open(true);
    // 1440 minutes are 86400 seconds, which is a preset. The chip is chosen by value and not by
    // how the value was set, so the custom chip falls back to its plain label.
    page->setDurationSeconds(1440 * 60);
    EXPECT_TRUE(chip(QStringLiteral("liveDuration-86400"))->isChecked());
    EXPECT_EQ(chip(QStringLiteral("liveDurationCustom"))->text(), QStringLiteral("✎ Other"));
    EXPECT_FALSE(chip(QStringLiteral("liveDurationCustom"))->isChecked());
}

TEST_F(LocationSendScreenTest, OfflineTheSendFailsAndThePageStays) {
    testsupport::ScopedLocale en(QStringLiteral("en"));
    open(true);
    ASSERT_TRUE(waitUntil([&] { return sendButton()->isEnabled(); }));
    service.endpoint().stopListening();
    // The session needs a moment to notice the lost connection. Sending earlier would test a
    // different case.
    ASSERT_TRUE(waitUntil([&] { return session->state() != SessionState::online; }));
    QTest::mouseClick(sendButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !page->sending(); }));
    processQueuedEvents();
    EXPECT_EQ(page->errorText(), L::errServiceUnavailable());
    // The root and the page: a failed send must not close it.
    EXPECT_EQ(nav->depth(), 2);
    EXPECT_TRUE(sendButton()->isEnabled());
    // The default hour is kept, so the user can press send again without choosing anew.
    EXPECT_EQ(page->durationSeconds(), 3600);
}

TEST(LocationSendRules, MinutesAndLabels) {
    testsupport::ScopedLocale en(QStringLiteral("en"));
    // Only whole numbers from 1 to 1440 pass, with blanks around them allowed. An empty `{}` means
    // refused, and 1e3 is refused too although it stands for 1000.
    const struct {
        const char* text;
        std::optional<int> minutes;
    } cases[] = {{"45", 45}, {" 45 ", 45}, {"1", 1}, {"1440", 1440}, {"", {}}, {"0", {}}, {"1441", {}},
                 {"4.5", {}}, {"abc", {}}, {"-5", {}}, {"1e3", {}}};
    for (const auto& c : cases)
        EXPECT_EQ(locsend::parseMinutes(QString::fromLatin1(c.text)), c.minutes) << c.text;
    // A part that is zero is left out: 900 seconds show no hours and 28800 no minutes. A full day
    // stays in hours.
    EXPECT_EQ(locsend::durationLabel(900), QStringLiteral("15 min"));
    EXPECT_EQ(locsend::durationLabel(5400), QStringLiteral("1 h 30 min"));
    EXPECT_EQ(locsend::durationLabel(8 * 3600), QStringLiteral("8 h"));
    EXPECT_EQ(locsend::durationLabel(1440 * 60), QStringLiteral("24 h"));
}

} // namespace
