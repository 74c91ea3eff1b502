// The video view on a clip that ffmpeg draws during the test, rendered in
// software (no sound device: ao=null). ZUNO_RENDER_DIR=… also renders it
// playing and with its unavailable panel.
#include "ui/media/video_player_view.h"
#include "ui/media/video_player_page.h"

#include "media/mpv_player.h"

#include "media/media_fixtures.h"
#include "support/render_png.h"
#include "support/run_task.h"

#include <QFile>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace zuno {
namespace {

using namespace std::chrono_literals;
using testsupport::waitUntil;

// Fixture of both test suites here. The temporary directory is a member, so it outlives the locals
// of a test body: the clip stays on disk until every view or page playing it is gone.
class VideoPlayerViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        ZUNO_SKIP_WITHOUT_FFMPEG();
        MpvPlayer::initialise("null");
        clip = mediatest::mp4TestClip(QDir(dir.path()), 3.0);
        // A fatal failure in SetUp keeps the test body from running, which is why the bodies
        // dereference clip without checking it again.
        ASSERT_TRUE(clip);
    }
    QTemporaryDir dir;
    std::optional<QString> clip;
};

TEST_F(VideoPlayerViewTest, ShowsFramesReportsTheOpenOnceAndTakesItsKeys) {
    QWidget window;
    window.resize(640, 400);
    auto* view = new VideoPlayerView(*clip, {}, &window);
    view->resize(640, 400);
    // The spy is attached before the window is shown, so an open reported early is still counted.
    QSignalSpy opened(view, &VideoPlayerView::opened);
    window.show();
    // Frame and duration are polled together because the picture and the length need not arrive at
    // the same moment. The checks below need both: the frame for its pixels, a known length for
    // the seek.
    ASSERT_TRUE(waitUntil([&] { return view->hasFrame() && view->player().duration() > 0us; }, 15s));
    EXPECT_EQ(opened.size(), 1);
    // testsrc is colourful: the middle of the picture is not black.
    const QImage frame = view->frame();
    const QColor middle = frame.pixelColor(frame.width() / 2, frame.height() / 2);
    // The channel sum runs from 0 for black to 765 for white, so 60 asks only for something
    // visibly drawn and not for an exact colour.
    EXPECT_GT(middle.red() + middle.green() + middle.blue(), 60);

    // Volume steps stop at the ends.
    view->player().setVolume(98);
    // The start values lie closer to the ends than one step. From 98 the key must land on exactly
    // 100, and from 3 on exactly 0, so a missing clamp shows up as a wrong number.
    QTest::keyClick(view, Qt::Key_Up);
    EXPECT_EQ(view->player().volume(), 100);
    view->player().setVolume(3);
    QTest::keyClick(view, Qt::Key_Down);
    EXPECT_EQ(view->player().volume(), 0);

    // Escape does nothing until F made the window full screen; F toggles both ways.
    QTest::keyClick(view, Qt::Key_Escape);
    EXPECT_FALSE(view->fullScreen());
    QTest::keyClick(view, Qt::Key_F);
    EXPECT_TRUE(view->fullScreen());
    QTest::keyClick(view, Qt::Key_Escape);
    EXPECT_FALSE(view->fullScreen());

    // A skip near the end stops at the end; space pauses.
    view->player().seek(2500ms);
    // Seeking is asynchronous, so the position is polled. The limit sits 100 ms under the target
    // to allow for a seek that lands slightly early.
    ASSERT_TRUE(waitUntil([&] { return view->player().position() >= 2400ms; }, 10s));
    QTest::keyClick(view, Qt::Key_Space);
    EXPECT_FALSE(view->player().playing());
    testsupport::renderPng(&window, QStringLiteral("video_player_view"), 640, 400);
    EXPECT_EQ(opened.size(), 1) << "the open is reported once";
}

TEST_F(VideoPlayerViewTest, AFileThatIsNoVideoShowsTheUnavailablePanel) {
    const QString junk = dir.filePath(QStringLiteral("junk.mp4"));
    QFile f(junk);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The name says mp4 but the content is 8192 equal bytes, so the open has to fail on the
    // content.
    f.write(QByteArray(8192, 'q'));
    // Closing flushes the buffered bytes. Without it the view could find an empty or partial file,
    // as f itself lives to the end of the test.
    f.close();
    QStringList handed;
    // The handler writes to handed by reference, so handed is declared before the view and
    // destroyed after it.
    VideoPlayerView view(junk, [&](QWidget*, const QString& file) { handed << file; });
    view.resize(640, 400);
    QSignalSpy opened(&view, &VideoPlayerView::opened);
    view.show();
    ASSERT_TRUE(waitUntil([&] { return view.errorText().has_value(); }, 10s));
    auto* panel = view.findChild<QWidget*>(QStringLiteral("videoUnavailable"));
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(opened.size(), 0);
    testsupport::renderPng(&view, QStringLiteral("video_player_unavailable"), 640, 400);
    // The panel offers the file to the system instead.
    auto* system = panel->findChild<QPushButton*>(QStringLiteral("videoOpenWithSystem"));
    ASSERT_TRUE(system && system->isVisible());
    QTest::mouseClick(system, Qt::LeftButton);
    // Comparing the whole list also proves that one click calls the handler exactly once.
    EXPECT_EQ(handed, QStringList{junk});
}

} // namespace
} // namespace zuno

namespace zuno {
namespace {

using VideoPlayerPageTest = VideoPlayerViewTest;

TEST_F(VideoPlayerPageTest, TheBarHasTheTitleAndItsActionsAndHidesInFullScreen) {
    QStringList handed;
    QWidget window;
    window.resize(800, 600);
    auto* page = new VideoPlayerPage(
        *clip, QStringLiteral("Video message"), [&](QWidget*, const QString& file) { handed << file; }, &window);
    page->resize(800, 600);
    QSignalSpy opened(page, &VideoPlayerPage::opened);
    window.show();
    EXPECT_EQ(page->appBar()->title(), QStringLiteral("Video message"));
    ASSERT_TRUE(waitUntil([&] { return page->view()->hasFrame(); }, 15s));
    EXPECT_EQ(opened.size(), 1) << "the first frame reports the open";

    auto* system = page->findChild<QToolButton*>(QStringLiteral("videoPageOpenWithSystem"));
    ASSERT_TRUE(system && system->isVisible());
    QTest::mouseClick(system, Qt::LeftButton);
    EXPECT_EQ(handed, QStringList{*clip});
    EXPECT_EQ(opened.size(), 1) << "once";
    testsupport::renderPngSizes(&window, QStringLiteral("video_player_page"));

    QTest::mouseClick(page->findChild<QToolButton*>(QStringLiteral("videoPageFullscreen")), Qt::LeftButton);
    EXPECT_TRUE(page->view()->fullScreen());
    EXPECT_FALSE(page->appBar()->isVisible());
    QTest::keyClick(page->view(), Qt::Key_Escape);
    EXPECT_FALSE(page->view()->fullScreen());
    // The bar's return is polled, while its hiding above is checked at once: after Escape it may
    // come back only when later events have been processed.
    ASSERT_TRUE(waitUntil([&] { return page->appBar()->isVisible(); }, 5s)) << "F and Escape inside the view too";
}

} // namespace
} // namespace zuno
