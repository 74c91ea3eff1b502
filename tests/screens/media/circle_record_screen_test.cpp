// The full-window circle page over a recorder with a stand-in camera, on a
// manual clock. ZUNO_RENDER_DIR=… also writes its pictures.
#include "screens/media/circle_record_screen.h"

#include "core/clock.h"
#include "kit/navigator.h"
#include "kit/theme.h"
#include "media/circle_recorder.h"
#include "support/fake_capture.h"
#include "support/render_png.h"
#include "support/run_task.h"
#include "support/scoped_locale.h"

#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace zuno {
namespace {

using testsupport::runTask;

const CameraDescription kFront{QStringLiteral("/dev/video0"), QStringLiteral("front"), CameraLens::front};
const CameraDescription kBack{QStringLiteral("/dev/video1"), QStringLiteral("back"), CameraLens::back};

// A plain figure for the fake camera to deliver, centred in the 640 × 480 frame: the ellipse spans
// 220 to 420 across and 120 to 360 down.
QImage face() {
    QImage image(640, 480, QImage::Format_RGB32);
    image.fill(QColor(70, 110, 160));
    QPainter p(&image);
    p.setBrush(QColor(240, 200, 160));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRect(220, 120, 200, 240));
    return image;
}

// Every test starts with a recorder already running and its page on top of the stack. Time moves
// only through `clock.advance()`, so recorded lengths and the times on screen are exact. Tests
// press the page's buttons or call the recorder directly, then read the clock label or take the
// outcome from `result()`.
class CircleRecordScreenTest : public ::testing::Test {
protected:
    CircleRecordScreenTest() {
        // Installed before the recorder and the page exist, so that both count from the manual
        // clock from their first moment.
        core::Clock::setInstance(&clock);
        log.picture = face();
        nav.resize(800, 600);
        nav.setRoot(new QLabel(QStringLiteral("chat")));
        nav.show();
        recorder = std::make_unique<CircleRecorder>([this] {
            return std::make_unique<fakecapture::FakeService>(log, std::vector<CameraDescription>{kFront, kBack});
        });
        // Finished before the page opens, as the page is handed a recorder that is already
        // recording.
        runTask(recorder->start());
        pending.emplace(CircleRecordScreen::open(nav.currentWidget(), *recorder));
        screen = qobject_cast<CircleRecordScreen*>(nav.top());
    }
    ~CircleRecordScreenTest() override {
        // The page refers to the recorder and so goes first, then the waiting task, then the
        // recorder itself.
        nav.popToFirst();
        pending.reset();
        recorder.reset();
        // The recorder hands its camera back on a later turn, and the fake
        // camera writes to this fixture's log: that turn runs while it is here.
        testsupport::processQueuedEvents();
        // Recordings are real files on disk, and those that were sent are not removed by the
        // recorder.
        for (const QString& f : log.written)
            QFile::remove(f);
        // `clock` is a member of this fixture, so the global pointer is cleared before it is
        // destroyed.
        core::Clock::setInstance(nullptr);
    }
    template <typename T = QToolButton>
    T* find(const char* name) const {
        // Gives null both when no page was opened and when it has no such child. The type defaults
        // to a button because most lookups are for one.
        return screen ? screen->findChild<T*>(QString::fromLatin1(name)) : nullptr;
    }
    QString clockText() const { return find<QLabel>("circleClock")->text(); }
    std::optional<CircleRecordResult> result() {
        auto task = std::move(*pending);
        pending.reset();
        // Runs the page's task to its end. It is empty when the page closed without a recording,
        // and it can be taken once for each page opened.
        return runTask(std::move(task));
    }

    core::ManualClock clock;
    testsupport::ScopedLocale locale{QStringLiteral("en")};
    fakecapture::CameraLog log;
    kit::Navigator nav;
    std::unique_ptr<CircleRecorder> recorder;
    std::optional<QCoro::Task<std::optional<CircleRecordResult>>> pending;
    CircleRecordScreen* screen = nullptr;
};

// Tenths are cut, so 99 ms still shows 0 and 65,432 ms shows 01:05,4. There is no hours part:
// 3,723 s is 62 min 3 s. Negative times read as zero.
TEST(CircleClockText, MinutesGoPastAnHourAndTenthsAreCutDown) {
    const std::pair<qint64, const char*> cases[] = {
        {0, "00:00,0"}, {99, "00:00,0"}, {65'432, "01:05,4"}, {300'000, "05:00,0"}, {3'723'100, "62:03,1"}, {-5, "00:00,0"},
    };
    for (const auto& [ms, text] : cases)
        EXPECT_EQ(circleClockText(ms), QString::fromLatin1(text)) << ms;
}

TEST_F(CircleRecordScreenTest, SendReturnsTheFileAndTheTimeRecordedWithoutPauses) {
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(clockText(), QStringLiteral("00:00,0"));
    clock.advance(1500);
    EXPECT_EQ(clockText(), QStringLiteral("00:01,5")) << "the clock ticks every 100 ms";
    QTest::mouseClick(find("circlePause"), Qt::LeftButton);
    // These four seconds fall between two presses of the pause button and must not count: 1500 +
    // 700 = 2200 ms, shown as 00:02,2.
    clock.advance(4000);
    QTest::mouseClick(find("circlePause"), Qt::LeftButton);
    clock.advance(700);
    EXPECT_EQ(clockText(), QStringLiteral("00:02,2"));
    QTest::mouseClick(find("circleSend"), Qt::LeftButton);
    const auto sent = result();
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->durationMs, 2200);
    EXPECT_TRUE(QFile::exists(sent->path));
    EXPECT_FALSE(recorder->isCameraOpen());
}

TEST_F(CircleRecordScreenTest, ATooSmallFileAndCancelBothCloseWithNothing) {
    log.fileBytes = 100; // the recorder judges the file when it stops
    nav.popToFirst();
    pending.reset();
    runTask(recorder->cancel());
    runTask(recorder->start());
    pending.emplace(CircleRecordScreen::open(nav.currentWidget(), *recorder));
    // `find()` searches whatever `screen` points to, so it has to be set again after each new
    // page.
    screen = qobject_cast<CircleRecordScreen*>(nav.top());
    clock.advance(1000);
    QTest::mouseClick(find("circleSend"), Qt::LeftButton);
    EXPECT_FALSE(result());

    log.fileBytes = 4096;
    runTask(recorder->start());
    pending.emplace(CircleRecordScreen::open(nav.currentWidget(), *recorder));
    screen = qobject_cast<CircleRecordScreen*>(nav.top());
    QTest::mouseClick(find("circleCancel"), Qt::LeftButton);
    EXPECT_FALSE(result());
    EXPECT_FALSE(recorder->isCameraOpen());
    EXPECT_FALSE(QFile::exists(log.written.back())) << "cancel discards the file";
}

// The cover hides the picture while the camera changes, and each switch starts its time anew. The
// second switch comes 200 ms after the first. 300 ms later the first is 500 ms old but the second
// only 300, so the cover stays. Another 60 ms makes 360, past the limit.
TEST_F(CircleRecordScreenTest, SwitchingIsOfferedOnlyWhilePausedAndEachSwitchHidesThePreview350ms) {
    ASSERT_NE(screen, nullptr);
    EXPECT_FALSE(find("circleFlip")->isVisible());
    EXPECT_EQ(find("circlePause")->toolTip(), QStringLiteral("Pause"));
    QTest::mouseClick(find("circlePause"), Qt::LeftButton);
    EXPECT_TRUE(find("circleFlip")->isVisible());
    EXPECT_EQ(find("circlePause")->toolTip(), QStringLiteral("Continue"));

    QTest::mouseClick(find("circleFlip"), Qt::LeftButton);
    ASSERT_TRUE(testsupport::waitUntil([&] { return screen->flipCoverShown(); }));
    clock.advance(200);
    QTest::mouseClick(find("circleFlip"), Qt::LeftButton);
    // Switching takes several turns of the event loop, so the test waits for the recorder's
    // preview count before it moves the clock on.
    ASSERT_TRUE(testsupport::waitUntil([&] { return recorder->previewEpoch() >= 3; }));
    clock.advance(300);
    EXPECT_TRUE(screen->flipCoverShown()) << "350 ms from the last switch, not the first";
    clock.advance(60);
    EXPECT_FALSE(screen->flipCoverShown());
    EXPECT_TRUE(recorder->front()) << "two switches: back to the front camera";
}

TEST_F(CircleRecordScreenTest, TheRecordersOwnPauseShowsAtTheNextTick) {
    // The conversation screen pauses a circle at its length limit by itself.
    clock.advance(300'000);
    recorder->pause();
    // The recorder was paused without the page being told, so the page notices at its next 100 ms
    // tick. The tick itself adds nothing to the recorded time, which stays at five minutes.
    clock.advance(100);
    EXPECT_EQ(clockText(), QStringLiteral("05:00,0"));
    EXPECT_TRUE(find("circleFlip")->isVisible());
    EXPECT_EQ(find("circlePause")->toolTip(), QStringLiteral("Continue"));
}

TEST_F(CircleRecordScreenTest, Renders) {
    if (qEnvironmentVariableIsEmpty("ZUNO_RENDER_DIR"))
        GTEST_SKIP() << "renders only with ZUNO_RENDER_DIR";
    // Sets the clock label to 01:05,4 once. Time then stands still, so every theme and language
    // shows the same moment.
    clock.advance(65'400);
    for (const auto brightness : {kit::Brightness::light, kit::Brightness::dark})
        for (const char* language : {"en", "ru"}) {
            kit::applyTheme(kit::buildTheme(brightness, QColor(kit::colors::defaultAccent), false));
            testsupport::ScopedLocale locale{QString::fromLatin1(language)};
            // The page stays open through all rounds, so it has to refresh to pick up the new
            // language. The same call shows a pause or resume without a tick of the clock.
            screen->refresh();
            const QString tag = QStringLiteral("circle_%1_%2_").arg(
                brightness == kit::Brightness::dark ? "dark" : "light", language);
            testsupport::renderPngSizes(&nav, tag + QStringLiteral("recording"));
            recorder->pause();
            screen->refresh();
            testsupport::renderPngSizes(&nav, tag + QStringLiteral("paused"));
            // The next round starts with the picture of a running recording.
            recorder->resume();
        }
    kit::applyTheme(kit::buildTheme(kit::Brightness::light, QColor(kit::colors::defaultAccent)));
}

} // namespace
} // namespace zuno
