// The camera photo page over stand-in cameras. ZUNO_RENDER_DIR=… also writes its pictures.
#include "screens/media/camera_capture_screen.h"

#include "kit/navigator.h"
#include "kit/theme.h"
#include "support/fake_capture.h"
#include "support/render_png.h"
#include "support/run_task.h"
#include "support/scoped_locale.h"

#include <QLabel>
#include <QPainter>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace zuno {
namespace {

using testsupport::runTask;
using testsupport::waitUntil;

// Cameras are told apart by their id, the first field; the lens is what the default choice looks
// at.
const CameraDescription kFront{QStringLiteral("/dev/video0"), QStringLiteral("front"), CameraLens::front};
const CameraDescription kBack{QStringLiteral("/dev/video1"), QStringLiteral("back"), CameraLens::back};
const CameraDescription kUsb{QStringLiteral("/dev/video2"), QStringLiteral("usb"), CameraLens::external};

// Left half red, right half blue: a mirrored shot has blue on the left.
QImage halves(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    QPainter p(&image);
    p.fillRect(0, 0, w / 2, h, QColor(220, 30, 30));
    // The right half takes the rest of the width, so an odd width leaves no unpainted column: 5
    // becomes 2 and 3.
    p.fillRect(w / 2, 0, w - w / 2, h, QColor(30, 30, 220));
    return image;
}

// The second date has a single digit in every part but the year, so a missing zero anywhere
// changes the name.
TEST(CameraShotName, EveryPartIsPaddedAndTheYearIsWhole) {
    const std::pair<QDateTime, const char*> cases[] = {
        {QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59)), "photo-20261231-235959.jpg"},
        {QDateTime(QDate(2027, 1, 2), QTime(3, 4, 5)), "photo-20270102-030405.jpg"},
    };
    for (const auto& [at, name] : cases)
        EXPECT_EQ(cameraShotName(at), QString::fromLatin1(name));
}

// The part before the colon is dropped only when it is a single word. "Not an Exception: x" stays
// whole because of its spaces, and "refused" has no colon at all. The second case shows that
// repeated colons, blanks and tabs go along with the type name.
TEST(FriendlyCameraError, DropsTheLeadingTypeNameAndWhatFollowsIt) {
    const std::pair<const char*, const char*> cases[] = {
        {"Exception: device busy", "device busy"},
        {"StateError:: \t no camera", "no camera"},
        {"refused", "refused"},
        {"Not an Exception: x", "Not an Exception: x"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(friendlyCameraError(QString::fromLatin1(in)), QString::fromLatin1(out)) << in;
}

// A stored id that matches no camera counts as no choice, so unplugging a camera falls back to the
// front one. Without a front camera the first in the list wins, even an external one. An empty
// list gives no value.
TEST(ChooseCamera, ThePreferredOneElseAFrontOneElseTheFirst) {
    EXPECT_EQ(chooseCamera({kBack, kFront}, QStringLiteral("/dev/video1"))->id, kBack.id);
    EXPECT_EQ(chooseCamera({kBack, kFront}, QStringLiteral("/dev/gone"))->id, kFront.id) << "unplugged choice";
    EXPECT_EQ(chooseCamera({kBack, kFront}, std::nullopt)->id, kFront.id);
    EXPECT_EQ(chooseCamera({kUsb, kBack}, std::nullopt)->id, kUsb.id);
    EXPECT_FALSE(chooseCamera({}, std::nullopt));
}

// The page finds its cameras and the stored choice through global hooks, which the fixture points
// at its own members. A test changes `log`, `cameras` or `preferred` before `open()`, drives the
// page, then takes the outcome from `result()`. The hooks capture `this`, so they must not outlive
// the fixture.
class CameraCaptureScreenTest : public ::testing::Test {
protected:
    CameraCaptureScreenTest() {
        log.picture = halves(640, 360);
        CameraCaptureHooks::I().cameras = [this] {
            // Runs each time a page asks for its cameras, so it sees the list as it is at that
            // moment. The page owns the service; `service` is only a view of the newest one and
            // must not be used after its owner is gone.
            auto s = std::make_unique<fakecapture::FakeService>(log, cameras);
            service = s.get();
            return s;
        };
        CameraCaptureHooks::I().preferredCamera = [this]() -> QCoro::Task<std::optional<QString>> {
            std::optional<QString> copy = preferred;
            co_return copy;
        };
        nav.resize(800, 600);
        nav.setRoot(new QLabel(QStringLiteral("composer")));
        nav.show();
    }
    ~CameraCaptureScreenTest() override {
        // Pages are deleted while the hooks and the log still exist, because closing a page
        // releases a camera and the fake one records that in `log`. Only then are the hooks set
        // back to their defaults.
        nav.popToFirst();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        CameraCaptureHooks::I() = CameraCaptureHooks();
    }
    CameraCaptureScreen* open() {
        // `capture()` has to push its page before it first suspends, since the page is read from
        // the top of the stack right after the call. The task is kept in `pending` until
        // `result()` takes it.
        pending.emplace(CameraCaptureScreen::capture(nav.currentWidget()));
        return qobject_cast<CameraCaptureScreen*>(nav.top());
    }
    std::optional<CameraShot> result() {
        // Needs an `open()` before it, and works once for each one. The task is moved out first,
        // which leaves `pending` empty for the next page. A page closed without a shot gives an
        // empty result.
        auto task = std::move(*pending);
        pending.reset();
        return runTask(std::move(task));
    }

    testsupport::ScopedLocale locale{QStringLiteral("en")};
    fakecapture::CameraLog log;
    // The back camera comes first, so a test that gets the front one knows it was picked by its
    // lens and not by its place.
    std::vector<CameraDescription> cameras{kBack, kFront};
    std::optional<QString> preferred;
    fakecapture::FakeService* service = nullptr;
    kit::Navigator nav;
    std::optional<QCoro::Task<std::optional<CameraShot>>> pending;
};

// Follows one shot from the choice of camera to the release. The source is 640 × 360 with red on
// the left, and the JPEG must show it the way the preview does: same box, screen density and
// mirroring.
TEST_F(CameraCaptureScreenTest, TheShotIsThePreviewAsDrawnMirroredAtTheScreensDensity) {
    CameraCaptureScreen* page = open();
    ASSERT_TRUE(waitUntil([&] { return page->ready(); }));
    EXPECT_EQ(service->last->camera.id, kFront.id) << "no stored choice: the front camera";
    EXPECT_FALSE(service->lastAudio);
    ASSERT_TRUE(waitUntil([&] { return !page->preview()->image().isNull(); }));
    EXPECT_DOUBLE_EQ(page->preview()->aspect(), 16.0 / 9.0) << "the video's own ratio once it runs";
    testsupport::processQueuedEvents();
    // Measured before the click, because the shot closes the page and the photo is compared with
    // this box afterwards.
    const QRect box = page->preview()->box();
    const qreal dpr = page->preview()->devicePixelRatioF();

    auto* shutter = page->findChild<QToolButton*>(QStringLiteral("cameraShutter"));
    QTest::mouseClick(shutter, Qt::LeftButton);
    QTest::mouseClick(shutter, Qt::LeftButton); // busy: ignored
    const auto shot = result();
    ASSERT_TRUE(shot);
    EXPECT_TRUE(shot->name.startsWith(QStringLiteral("photo-")));
    const QImage photo = QImage::fromData(shot->bytes, "JPEG");
    ASSERT_FALSE(photo.isNull());
    EXPECT_EQ(photo.size(), (QSizeF(box.size()) * dpr).toSize());
    // Samples at a quarter and three quarters of the width stay clear of the seam in the middle.
    // Comparing two channels instead of exact colours allows for what JPEG does to them.
    const QColor left = photo.pixelColor(photo.width() / 4, photo.height() / 2);
    const QColor right = photo.pixelColor(photo.width() * 3 / 4, photo.height() / 2);
    EXPECT_GT(left.blue(), left.red()) << "mirrored: the camera's right side is on the left";
    EXPECT_GT(right.red(), right.blue());
    EXPECT_EQ(log.created, 1) << "one shot, one camera";
    // The camera is released when the page is destroyed, and that waits for this deferred
    // deletion.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(log.released, 1) << "closing the page releases the camera";
}

TEST_F(CameraCaptureScreenTest, BeforeTheFirstPictureThePreviewIsFourByThree) {
    // A null picture means the camera opens but gives no image, so the preview has no video ratio
    // to use. The stored choice is set before `open()` and is the back camera, which the default
    // would not pick.
    log.picture = QImage();
    preferred = kBack.id;
    CameraCaptureScreen* page = open();
    ASSERT_TRUE(waitUntil([&] { return page->ready(); }));
    EXPECT_EQ(service->last->camera.id, kBack.id) << "the stored choice";
    EXPECT_DOUBLE_EQ(page->preview()->aspect(), 4.0 / 3.0);
}

TEST_F(CameraCaptureScreenTest, ACameraThatDoesNotOpenShowsWhyAndBackGivesNothing) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        const char* text;
    };
    const Case cases[] = {
        {"refused", [&] { log.failInitCode = QStringLiteral("CameraAccessDenied"); }, "Camera is unavailable: "},
        {"none", [&] { cameras.clear(); }, "Camera is unavailable: no camera found"},
    };
    // The cases build on each other: the refusal set in the first is still in force in the second.
    // The second still reports a missing camera, so an empty list is noticed before any camera is
    // opened.
    for (const Case& c : cases) {
        c.arrange();
        CameraCaptureScreen* page = open();
        ASSERT_TRUE(waitUntil([&] { return page->errorText().has_value(); })) << c.name;
        EXPECT_TRUE(page->errorText()->startsWith(QString::fromLatin1(c.text))) << c.name << " " << page->errorText()->toStdString();
        EXPECT_FALSE(page->ready());
        auto* label = page->findChild<QLabel*>(QStringLiteral("cameraError"));
        EXPECT_TRUE(label->isVisible());
        // The text can come from the system, and as plain text it is not read as markup.
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
        QTest::mouseClick(page->findChild<QToolButton*>(QStringLiteral("cameraBack")), Qt::LeftButton);
        EXPECT_FALSE(result()) << c.name;
    }
}

// The gate holds the camera halfway through opening while the page is popped and deleted. Nothing
// can be released at that point, hence the count of 0. When the gate opens, the code that was
// waiting must see that its page is gone and release the camera itself.
TEST_F(CameraCaptureScreenTest, ACameraThatComesUpAfterThePageClosedIsReleased) {
    log.gate = std::make_shared<core::Completer<bool>>();
    CameraCaptureScreen* page = open();
    ASSERT_TRUE(waitUntil([&] { return log.opening == 1; }));
    ASSERT_FALSE(page->ready());
    nav.pop();
    EXPECT_FALSE(result());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(log.released, 0);
    log.gate->complete(true);
    ASSERT_TRUE(waitUntil([&] { return log.released == 1; })) << "the late camera is stopped at once";
}

TEST_F(CameraCaptureScreenTest, Renders) {
    if (qEnvironmentVariableIsEmpty("ZUNO_RENDER_DIR"))
        GTEST_SKIP() << "renders only with ZUNO_RENDER_DIR";
    QImage scene(1280, 720, QImage::Format_RGB32);
    {
        // The inner block ends the painter before the picture is handed to the fake camera.
        QLinearGradient sky(0, 0, 0, 720);
        sky.setColorAt(0, QColor(90, 150, 220));
        sky.setColorAt(1, QColor(250, 200, 140));
        QPainter p(&scene);
        p.fillRect(scene.rect(), sky);
        p.setBrush(QColor(240, 200, 160));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QRect(520, 180, 240, 300));
    }
    log.picture = scene;
    for (const auto brightness : {kit::Brightness::light, kit::Brightness::dark})
        for (const char* language : {"en", "ru"}) {
            kit::applyTheme(kit::buildTheme(brightness, QColor(kit::colors::defaultAccent), false));
            testsupport::ScopedLocale locale{QString::fromLatin1(language)};
            const QString tag = QStringLiteral("camera_%1_%2_").arg(
                brightness == kit::Brightness::dark ? "dark" : "light", language);
            // The round before this one ended with the refusal set, which would keep the camera
            // from opening here.
            log.failInitCode.clear();
            CameraCaptureScreen* page = open();
            ASSERT_TRUE(waitUntil([&] { return page->ready(); }));
            testsupport::renderPngSizes(&nav, tag + QStringLiteral("ready"));
            nav.pop();
            // Takes the finished task of the popped page, so that the next `open()` starts with an
            // empty `pending`.
            result();
            log.failInitCode = QStringLiteral("CameraAccessDenied");
            page = open();
            ASSERT_TRUE(waitUntil([&] { return page->errorText().has_value(); }));
            testsupport::renderPngSizes(&nav, tag + QStringLiteral("error"));
            nav.pop();
            result();
        }
    kit::applyTheme(kit::buildTheme(kit::Brightness::light, QColor(kit::colors::defaultAccent)));
}

} // namespace
} // namespace zuno
