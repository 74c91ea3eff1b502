/*
 * Exercises the cover picker sheet with video frames that arrive only when the test completes
 * them, and with a fake camera. The fixture replaces the shared frame hook with HeldFrames, which
 * queues a request and leaves its coroutine waiting until the test completes the matching answer.
 * A manual clock drives the delay after scrubbing, so timing is stepped in exact milliseconds. The
 * camera test goes further out: it opens the sheet through pickMediaCover on a navigator and
 * follows one shot from the shutter to the returned JPEG.
 */
#include "media_fixture.h"

#include "core/completer.h"
#include "screens/media/cover_picker.h"

#include "support/scoped_env.h"

#include <QAbstractButton>

#include <deque>

namespace mediatest {
namespace {

using zuno::CoverPickerSheet;
using zuno::VideoFrame;

// Frame requests the test answers one by one.
struct HeldFrames {
    struct Ask {
        qint64 at;
        core::Completer<std::optional<VideoFrame>> answer;
    };
    // In a deque, push_back leaves the elements already there in place, so a coroutine waiting on
    // an earlier answer is not disturbed by a newer request.
    std::deque<Ask> asks;

    QCoro::Task<std::optional<VideoFrame>> frameAt(QString, std::optional<qint64> at) {
        // A request without a position is recorded as -1, which no real position can equal.
        asks.push_back({at.value_or(-1), {}});
        auto waiting = asks.back().answer.wait();
        co_return co_await std::move(waiting);
    }
    // The second value is the clip's length, 60 seconds, the same as the duration the sheets below
    // are built with.
    static std::optional<VideoFrame> frame(QColor color) { return VideoFrame{imageBytes(64, 36, "JPEG", color), std::chrono::milliseconds(60'000)}; }
};

class CoverPickerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The hook captures this fixture, so it must not outlive it; TearDown puts the pipeline's
        // function back.
        zuno::VideoFrames::I().frameAt = [this](QString path, std::optional<qint64> at) { return held.frameAt(path, at); };
    }
    void TearDown() override { zuno::VideoFrames::I().frameAt = zuno::pipelineVideoFrameAt; }
    static QAbstractButton* apply(QWidget& sheet) {
        return sheet.findChild<QAbstractButton*>(QStringLiteral("coverApply"));
    }

    testsupport::ScopedManualClock clock;
    testsupport::ScopedLocale en{QStringLiteral("en")};
    HeldFrames held;
};

// The wait after a scrub is 220 ms and starts anew with each move. The second scrub comes 100 ms
// after the first, so 219 ms later the first is 319 ms old and still nothing is asked; one more
// millisecond sends a single request, for 20'000.
TEST_F(CoverPickerTest, ScrubbingAsksOnceTheSliderRestsAndOnlyTheNewestFrameCounts) {
    CoverPickerSheet sheet(QStringLiteral("/v.mp4"), 60'000, std::nullopt);
    ASSERT_EQ(held.asks.size(), 1u);
    // Half of the 60'000 ms duration, asked for by the constructor without any scrub.
    EXPECT_EQ(held.asks[0].at, 30'000) << "the middle frame first";
    EXPECT_FALSE(apply(sheet)->isEnabled()) << "nothing to apply while the frame loads";

    sheet.scrubTo(10'000);
    clock->advance(100);
    sheet.scrubTo(20'000);
    clock->advance(219);
    EXPECT_EQ(held.asks.size(), 1u) << "still moving";
    clock->advance(1);
    ASSERT_EQ(held.asks.size(), 2u);
    EXPECT_EQ(held.asks[1].at, 20'000);

    // Answered in reverse order: the sheet has to tell a late answer to an old request from the
    // current one.
    held.asks[1].answer.complete(HeldFrames::frame(Qt::green));
    testsupport::processQueuedEvents();
    held.asks[0].answer.complete(HeldFrames::frame(Qt::red)); // the older answer comes last
    testsupport::processQueuedEvents();
    ASSERT_TRUE(sheet.image());
    // JPEG does not keep colours exactly, hence a threshold; the red frame would give a green near
    // 0.
    EXPECT_GT(QColor(QImage::fromData(*sheet.image()).pixel(30, 18)).green(), 200) << "the newest frame stays";
    EXPECT_TRUE(apply(sheet)->isEnabled());
    EXPECT_EQ(apply(sheet)->text(), zuno::L::photoEditCoverChoose());
}

// Three ways to have no frames: an empty path, no path with no picture, and no path with a
// picture. What sets their Apply buttons apart is whether there is something to apply.
TEST_F(CoverPickerTest, WithoutFramesOnlyPicturesAndTheImageOnlyModeCanRemove) {
    CoverPickerSheet video(QString(), 60'000, imageBytes(64, 36, "JPEG"));
    EXPECT_FALSE(video.hasFrames()) << "no source";
    EXPECT_TRUE(held.asks.empty());
    EXPECT_EQ(video.findChild<QWidget*>(QStringLiteral("coverSlider")), nullptr);
    EXPECT_TRUE(apply(video)->isEnabled()) << "the cover it came with";

    CoverPickerSheet audio(std::nullopt, 0, std::nullopt);
    EXPECT_FALSE(apply(audio)->isEnabled()) << "nothing picked yet";
    EXPECT_EQ(apply(audio)->text(), zuno::L::apply());
    EXPECT_NE(audio.findChild<QWidget*>(QStringLiteral("coverCancel")), nullptr);

    CoverPickerSheet artwork(std::nullopt, 0, imageBytes(64, 64, "JPEG"));
    auto* remove = artwork.findChild<QAbstractButton*>(QStringLiteral("coverRemove"));
    ASSERT_NE(remove, nullptr);
    remove->click();
    EXPECT_FALSE(artwork.image());
    // The sheet has no image now, as the audio one above, yet Apply is enabled: here the absence
    // is a change from the cover it opened with.
    EXPECT_TRUE(apply(artwork)->isEnabled()) << "a removal can be applied";
}

} // namespace
} // namespace mediatest

#include "kit/navigator.h"
#include "kit/overlay.h"
#include "screens/media/camera_capture_screen.h"
#include "support/fake_capture.h"

#include <QLabel>
#include <QPainter>
#include <QTest>

namespace mediatest {
namespace {

TEST_F(CoverPickerTest, FromCameraTakesTheShotAsTheCoverAndTheSheetComesBack) {
    fakecapture::CameraLog log;
    log.picture = QImage(320, 240, QImage::Format_RGB32);
    log.picture.fill(QColor(200, 60, 40));
    zuno::CameraCaptureHooks::I().cameras = [&log] {
        return std::make_unique<fakecapture::FakeService>(
            log, std::vector<zuno::CameraDescription>{{QStringLiteral("/dev/video0"), QStringLiteral("cam"),
                                                       zuno::CameraLens::front}});
    };
    kit::Navigator nav;
    nav.resize(800, 600);
    auto* composer = new QLabel(QStringLiteral("composer"));
    nav.setRoot(composer);
    nav.show();
    // The task is started here and awaited only at the end, so the test can work the sheet while
    // it is pending.
    auto picking = zuno::pickMediaCover(composer, std::nullopt);
    kit::ModalOverlay* layer = nullptr;
    ASSERT_TRUE(testsupport::waitUntil([&] { return (layer = nav.window()->findChild<kit::ModalOverlay*>()) != nullptr; }));
    auto* sheet = layer->findChild<CoverPickerSheet*>();
    ASSERT_NE(sheet, nullptr);

    QTest::mouseClick(sheet->findChild<QAbstractButton*>(QStringLiteral("coverFromCamera")), Qt::LeftButton);
    zuno::CameraCaptureScreen* camera = nullptr;
    ASSERT_TRUE(testsupport::waitUntil([&] {
        camera = qobject_cast<zuno::CameraCaptureScreen*>(nav.top());
        return camera && camera->ready();
    }));
    EXPECT_FALSE(layer->isVisible()) << "the sheet steps aside for the camera";
    QTest::mouseClick(camera->findChild<QAbstractButton*>(QStringLiteral("cameraShutter")), Qt::LeftButton);
    // Both must hold: the shot has reached the sheet, and the layer hidden for the camera is
    // showing again.
    ASSERT_TRUE(testsupport::waitUntil([&] { return sheet->image().has_value() && layer->isVisible(); }));
    EXPECT_EQ(nav.depth(), 1);
    QTest::mouseClick(apply(*sheet), Qt::LeftButton);
    const auto answer = testsupport::runTask(std::move(picking));
    ASSERT_TRUE(answer && answer->jpeg);
    const QImage cover = QImage::fromData(*answer->jpeg);
    ASSERT_FALSE(cover.isNull());
    const QColor middle = cover.pixelColor(cover.width() / 2, cover.height() / 2);
    // The fill was (200, 60, 40), so red stays well above blue even after JPEG encoding.
    EXPECT_GT(middle.red(), middle.blue()) << "the camera's picture";
    zuno::CameraCaptureHooks::I() = zuno::CameraCaptureHooks();
}

} // namespace
} // namespace mediatest
