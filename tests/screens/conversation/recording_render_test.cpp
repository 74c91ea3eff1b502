// Pictures of the composer while recording, with the camera pill and in
// review, light and dark, Russian and English, at both window sizes (written
// when ZUNO_RENDER_DIR is set).
#include "recording_fixture.h"

#include "support/render_png.h"
#include "support/scoped_locale.h"

#include <QLinearGradient>
#include <QPainter>

namespace {

using namespace recordingtest;

// The fixture supplies the window, the recorder and its fakes; the tests here walk through the
// states in order, so a step left out can change the pictures after it.
class RecordingRenderTest : public RecordingFixture {
protected:
    // Queued events run first so the picture shows the last state change. The window then goes
    // back to 1280x720, so the next state starts from one known size.
    void shoot(const QString& name) {
        processQueuedEvents();
        testsupport::renderPngSizes(window.get(), name);
        window->resize(1280, 720);
        processQueuedEvents();
    }
};

TEST_F(RecordingRenderTest, EveryState) {
    if (qEnvironmentVariableIsEmpty("ZUNO_RENDER_DIR"))
        GTEST_SKIP() << "set ZUNO_RENDER_DIR to write the pictures";
    start();
    thumb = jpegBytes(80, 80);
    QImage picture(480, 480, QImage::Format_RGB32);
    QPainter painter(&picture);
    QLinearGradient sky(0, 0, 0, 480);
    sky.setColorAt(0, QColor(90, 160, 220));
    sky.setColorAt(1, QColor(240, 200, 150));
    painter.fillRect(picture.rect(), sky);
    painter.setBrush(QColor(60, 60, 70));
    painter.drawEllipse(QRect(150, 120, 180, 220));
    painter.end();
    cameraLog.picture = picture;
    for (const char* language : {"ru", "en"}) {
        testsupport::ScopedLocale locale{QString::fromLatin1(language)};
        for (const auto brightness : {kit::Brightness::light, kit::Brightness::dark}) {
            kit::applyTheme(kit::buildTheme(brightness, QColor(kit::colors::defaultAccent)));
            // For "ru" and light the tag is recording_ru_light_, and the first picture is
            // recording_ru_light_idle.
            const QString tag = QStringLiteral("recording_%1_%2_")
                                    .arg(QString::fromLatin1(language),
                                         brightness == kit::Brightness::dark ? QStringLiteral("dark")
                                                                             : QStringLiteral("light"));
            shoot(tag + QStringLiteral("idle"));
            recordVoice(0);
            Q_EMIT mic->amplitude(-8);
            // The recording's length comes from the test clock, not from waiting: 65200 ms is 1
            // minute 5.2 seconds, long enough to show minutes as well as seconds.
            clock->advance(65200);
            processQueuedEvents();
            shoot(tag + QStringLiteral("voice_locked"));
            rec().toggleRecPause();
            shoot(tag + QStringLiteral("voice_paused"));
            finish();
            shoot(tag + QStringLiteral("voice_review"));
            runTask(rec().discardReview());

            // This gesture switches from voice to circle, and the same one at the end of the pass
            // switches back. Without that pair the next theme's recordVoice would start in circle
            // mode.
            gesture(0, 50);
            gesture(60);
            clock->advance(12345);
            processQueuedEvents();
            shoot(tag + QStringLiteral("circle_locked"));
            finish();
            // The thumb arrives some time after finish, so the review is shot only once it is
            // there.
            waitUntil([&] { return rec().reviewThumb().has_value(); });
            shoot(tag + QStringLiteral("circle_review"));
            runTask(rec().discardReview());
            gesture(0, 50); // back to voice

            runTask(rec().openCameraReady(false));
            shoot(tag + QStringLiteral("camera_pill_video"));
            rec().setCameraPhotoMode(true);
            shoot(tag + QStringLiteral("camera_pill_photo"));
            // Closed before the next pass, whose first picture is the idle composer without the
            // pill.
            rec().closeCameraReady();
        }
    }
}

TEST_F(RecordingRenderTest, ThePermissionBanner) {
    if (qEnvironmentVariableIsEmpty("ZUNO_RENDER_DIR"))
        GTEST_SKIP() << "set ZUNO_RENDER_DIR to write the pictures";
    // Refused before the gesture, since it is the gesture that asks for the microphone and raises
    // the banner.
    micAllowed = false;
    start();
    gesture(60);
    ASSERT_TRUE(visible("composerPermissionBanner"));
    // The banner is raised once; the passes change only locale and theme under it.
    for (const char* language : {"ru", "en"}) {
        testsupport::ScopedLocale locale{QString::fromLatin1(language)};
        for (const auto brightness : {kit::Brightness::light, kit::Brightness::dark}) {
            kit::applyTheme(kit::buildTheme(brightness, QColor(kit::colors::defaultAccent)));
            shoot(QStringLiteral("recording_%1_%2_permission_banner")
                      .arg(QString::fromLatin1(language),
                           brightness == kit::Brightness::dark ? QStringLiteral("dark") : QStringLiteral("light")));
        }
    }
}

} // namespace
