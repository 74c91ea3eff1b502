// The QR scanner offscreen: a scripted camera whose frames are QR codes drawn
// with libqrencode, image files of such codes, and what each text counts as.
#include "screens/account/qr_scanner_screen.h"

#include "domain/login_links.h"
#include "kit/navigator.h"
#include "kit/snack_bar.h"
#include "kit/theme.h"
#include "l10n/l10n.h"
#include "screens/account/qr_scan_rules.h"
#include "ui/qr_code.h"

#include "support/render_png.h"
#include "support/run_task.h"
#include "support/scoped_env.h"
#include "support/scoped_locale.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace zuno;
using testsupport::processQueuedEvents;
using testsupport::waitUntil;

namespace {

// Tests the scanner in layers: scannedCodeOf sorts a text into profile, invite or sign-in,
// decodeQrTexts turns a picture into texts, and QrScannerScreen joins them behind a camera and a
// file picker. qrImage draws the pictures used for decoding, for camera frames and for files. The
// fixture's open() pushes a screen fitted with a ScriptedCamera and a picker that answers with
// pickedPath. The task from that push carries the result, which outcome() collects after the page
// has closed. A manual clock drives the pause between notices.
const QString kLoginToken = QStringLiteral("AbCdEfGhIjKlMnOp_0123-xyz");

// One or more codes side by side on white, as a camera or a screenshot sees them.
QImage qrImage(const QStringList& texts, int side = 360) {
    QImage image(side * int(texts.size()) + 40, side + 40, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    for (int i = 0; i < int(texts.size()); ++i) {
        p.save();
        p.translate(20 + i * side, 20);
        QrCodePainter(texts[i], QrCodeStyle{}, false).paint(p, side - 20);
        p.restore();
    }
    return image;
}

// show() and fail() emit whether or not the camera is running, so a test can send a frame after
// stop() and see that the screen ignores it.
class ScriptedCamera final : public QrCamera {
public:
    void start() override { ++starts; running = true; }
    void stop() override { running = false; }
    void show(const QImage& image) { Q_EMIT frame(image); }
    void fail(const QString& code, const QString& message) { Q_EMIT failed(code, message); }
    int starts = 0;
    bool running = false;
};

TEST(QrScanRules, EachTextCountsAsWhatTheLinkRulesSay) {
    using Kind = ScannedCode::Kind;
    // A case without a kind must be refused, and its value is then not compared. Profile names
    // come back in lower case (Alice_W gives alice_w), while invite tokens keep theirs (Tk-9_x).
    // An invite link is found in the middle of a sentence; a profile link may have only whitespace
    // around it, so "add me: ..." is refused. A known host is not enough either: the name "al" and
    // the token "short" are both turned down.
    const struct {
        QString text;
        std::optional<Kind> kind;
        QString value;
    } cases[] = {
        {QStringLiteral("https://zuno.chat/u/Alice_W"), Kind::profile, QStringLiteral("alice_w")},
        {QStringLiteral("  zuno://u/bob_smith \n"), Kind::profile, QStringLiteral("bob_smith")},
        {QStringLiteral("web.zuno.chat/u/carol"), Kind::profile, QStringLiteral("carol")},
        {QStringLiteral("add me: https://zuno.chat/u/alice"), std::nullopt, {}},
        {QStringLiteral("https://zuno.chat/u/al"), std::nullopt, {}},
        {QStringLiteral("Join us at https://zuno.chat/join/Tk-9_x today"), Kind::invite, QStringLiteral("Tk-9_x")},
        {QStringLiteral("zuno://join/abc"), Kind::invite, QStringLiteral("abc")},
        {qrLoginUrl(kLoginToken), Kind::signIn, kLoginToken},
        {QStringLiteral("zuno://login/") + kLoginToken, Kind::signIn, kLoginToken},
        {QStringLiteral("https://zuno.chat/login/short"), std::nullopt, {}},
        {QStringLiteral("https://example.com/u/alice"), std::nullopt, {}},
        {QStringLiteral("WIFI:S:home;T:WPA;P:secret;;"), std::nullopt, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const auto code = scannedCodeOf(c.text);
        // Has to be an ASSERT: the checks below dereference c.kind, which is empty for refused
        // texts.
        ASSERT_EQ(code.has_value(), c.kind.has_value());
        if (code) {
            EXPECT_EQ(code->kind, *c.kind);
            EXPECT_EQ(code->value, c.value);
        }
    }
}

TEST(QrScanRules, TheDeviceLabelNamesModelAndSystemInPlainWords) {
    EXPECT_EQ(qrDeviceLabel(QStringLiteral("windows"), QStringLiteral("Lenovo ThinkPad X1"),
                            QStringLiteral("Windows 11 Version 23H2")),
              QStringLiteral("Lenovo ThinkPad X1 • Windows 11 Version 23H2"));
    // With a system version present the type adds nothing, even when the model is missing.
    EXPECT_EQ(qrDeviceLabel(QStringLiteral("linux"), QString(), QStringLiteral("Debian GNU/Linux 12")),
              QStringLiteral("Debian GNU/Linux 12"));
    // Without a system version the type stands in for it, written as "Linux" and not as the raw
    // "linux".
    EXPECT_EQ(qrDeviceLabel(QStringLiteral("linux"), QStringLiteral("Dell XPS"), QString()),
              QStringLiteral("Dell XPS • Linux"));
    EXPECT_EQ(qrDeviceLabel(QString(), QString(), QString()), QString()) << "the dialog words an unknown device";
    // The description comes from the other device, so it may hold line breaks that fake extra
    // dialog text, a right-to-left override (U+202E) that reorders what is read, or endless
    // length.
    const QString hostile = qrDeviceLabel(QString(), QStringLiteral("Evil\n\nConfirm only if\u202Eyou") + QString(200, u'A'),
                                          QStringLiteral("OS\tX"));
    EXPECT_FALSE(hostile.contains(u'\n'));
    EXPECT_FALSE(hostile.contains(QChar(0x202E)));
    // The model is cut to 64 characters, the separator " • " takes 3 and "OS X" takes 4, so 71 at
    // most.
    EXPECT_LE(hostile.size(), 64 + 3 + 4);
    // The tab in "OS\tX" has become a plain space, and the long model has not pushed the system
    // out of the label.
    EXPECT_TRUE(hostile.endsWith(QStringLiteral(" • OS X")));
}

TEST(QrScanRules, ZXingReadsEveryCodeInAPicture) {
    const QStringList texts{QStringLiteral("https://zuno.chat/u/alice"), qrLoginUrl(kLoginToken)};
    QStringList found = decodeQrTexts(qrImage(texts));
    // Both sides are sorted because the order in which codes are found in one picture is not part
    // of what is checked.
    found.sort();
    QStringList expected = texts;
    expected.sort();
    EXPECT_EQ(found, expected);
    QImage blank(300, 300, QImage::Format_RGB32);
    blank.fill(Qt::white);
    EXPECT_TRUE(decodeQrTexts(blank).isEmpty());
    // A null image gives an empty list, the same as a picture without codes.
    EXPECT_TRUE(decodeQrTexts(QImage()).isEmpty());
}

class QrScannerScreenTest : public ::testing::Test {
protected:
    QrScannerScreenTest() {
        kit::applyTheme(kit::buildTheme(kit::Brightness::light, QColor(kit::colors::defaultAccent), false));
        nav = std::make_unique<kit::Navigator>();
        nav->resize(800, 600);
        // A page beneath the scanner, so that popping the scanner leaves something current.
        nav->setRoot(new QWidget);
        nav->show();
    }
    ~QrScannerScreenTest() override {
        // The host is looked up through nav, so notices must be cleared before nav is reset.
        if (auto* host = kit::SnackBarHost::of(nav.get()))
            host->clear();
        nav.reset();
    }

    void open() {
        auto fake = std::make_unique<ScriptedCamera>();
        // Borrowed: ownership goes to the screen through the options, so this pointer is good only
        // as long as that screen lives. A second open() points it at the new camera.
        camera = fake.get();
        QrScannerScreen::Options options;
        options.camera = std::move(fake);
        // Reads pickedPath when the button is pressed and not when the screen is built, so a test
        // can change the path between clicks. An empty path means the picker was cancelled.
        options.pickImage = [this](QWidget*) -> QCoro::Task<QString> { co_return pickedPath; };
        screen = new QrScannerScreen(std::move(options));
        result.emplace(nav->push<ScannedCode>(screen));
        processQueuedEvents();
    }
    // The page counts as closed once it is deleted or merely no longer on top; the QPointer covers
    // the first case.
    bool closed() const { return !screen || !nav->isCurrent(screen); }
    // Waits for the page to close before running the task, which would otherwise have no result
    // yet. It moves the task out, so call it once for each open().
    std::optional<ScannedCode> outcome() {
        EXPECT_TRUE(waitUntil([&] { return closed(); }));
        return testsupport::runTask(std::move(*result));
    }
    std::optional<QString> snack() const { return kit::SnackBarHost::of(nav.get())->currentText(); }

    testsupport::ScopedLocale english{QStringLiteral("en")};
    // Declared before nav, so the manual clock outlasts the navigator and its pages.
    testsupport::ScopedManualClock clock;
    std::unique_ptr<kit::Navigator> nav;
    QPointer<QrScannerScreen> screen;
    ScriptedCamera* camera = nullptr;
    std::optional<QCoro::Task<std::optional<ScannedCode>>> result;
    QString pickedPath;
};

TEST_F(QrScannerScreenTest, ACameraFrameWithAnAppCodeClosesWithIt) {
    open();
    EXPECT_TRUE(camera->running);
    camera->show(qrImage({qrLoginUrl(kLoginToken)}));
    const auto code = outcome();
    ASSERT_TRUE(code);
    EXPECT_EQ(code->kind, ScannedCode::Kind::signIn);
    EXPECT_EQ(code->value, kLoginToken) << "the token travels on, so it can be confirmed";
}

TEST_F(QrScannerScreenTest, ABatchIsReadInOrderAndOnlyTheFirstAppCodeCounts) {
    open();
    // Plain text and an empty entry are passed over, the profile link wins, and the invite after
    // it is dropped.
    screen->onDetect({QStringLiteral("hello there"), QString(), QStringLiteral("https://zuno.chat/u/ALICE"),
                      QStringLiteral("zuno://join/later")});
    // Set as soon as the code is accepted, without waiting for the page to close; that is what
    // makes the next batch ignorable.
    EXPECT_TRUE(screen->handled());
    screen->onDetect({QStringLiteral("zuno://join/again")}); // while closing: ignored
    EXPECT_FALSE(camera->running);
    const auto code = outcome();
    ASSERT_TRUE(code);
    EXPECT_EQ(code->kind, ScannedCode::Kind::profile);
    EXPECT_EQ(code->value, QStringLiteral("alice"));
}

TEST_F(QrScannerScreenTest, AForeignCodeIsNotedAtMostEveryFourSeconds) {
    open();
    const QString notice =
        QStringLiteral("This is not a Zunod link — scan a profile, invite or sign-in QR code");
    screen->onDetect({QStringLiteral("WIFI:S:home;;"), QStringLiteral("https://example.com")});
    EXPECT_EQ(snack(), notice);
    EXPECT_EQ(kit::SnackBarHost::of(nav.get())->queuedCount(), 0) << "one notice for the batch";
    // With the first notice gone, an empty snack below proves that no new one was raised.
    kit::SnackBarHost::of(nav.get())->clear();
    clock->advance(4000);
    screen->onDetect({QStringLiteral("WIFI:S:home;;")});
    EXPECT_EQ(snack(), std::nullopt) << "4 s is not more than 4 s";
    // Now 4001 ms after the notice. The refused attempt at 4000 ms did not restart the wait, since
    // the interval runs from the last notice shown.
    clock->advance(1);
    screen->onDetect({QStringLiteral("WIFI:S:home;;")});
    EXPECT_EQ(snack(), notice);
    EXPECT_FALSE(closed());
}

TEST_F(QrScannerScreenTest, TheFirstCameraFailureIsShownForTheLifeOfThePage) {
    open();
    // With an empty message the card falls back to the code.
    camera->fail(QStringLiteral("CameraError"), QString());
    auto* card = screen->findChild<QWidget*>(QStringLiteral("qrScanCameraErrorCard"));
    auto* text = screen->findChild<QLabel*>(QStringLiteral("qrScanCameraError"));
    EXPECT_TRUE(card->isVisible());
    EXPECT_EQ(text->text(), L::qrScanCameraError(QStringLiteral("CameraError")));
    // Carries a message, which would normally be preferred, yet the first failure stays on the
    // card.
    camera->fail(QStringLiteral("Other"), QStringLiteral("the device is busy"));
    EXPECT_EQ(text->text(), L::qrScanCameraError(QStringLiteral("CameraError")));
    EXPECT_FALSE(camera->running);
    // A valid invite, so the page would close if this frame were still read.
    camera->show(qrImage({QStringLiteral("zuno://join/x")}));
    processQueuedEvents();
    EXPECT_FALSE(closed()) << "no frames are read once the camera failed";

    // A message, when the platform gives one, is what the card says.
    nav->pop();
    // A new page starts with no error; the failure above belonged to the old screen.
    open();
    camera->fail(QStringLiteral("CameraError"), QStringLiteral("no permission"));
    EXPECT_EQ(screen->cameraError(), QStringLiteral("no permission"));
}

TEST_F(QrScannerScreenTest, AnImageFileIsReadLikeACameraFrame) {
    QTemporaryDir dir;
    const QString codeFile = dir.filePath(QStringLiteral("code.png"));
    ASSERT_TRUE(qrImage({QStringLiteral("https://zuno.chat/join/Team_1")}).save(codeFile));
    const QString blankFile = dir.filePath(QStringLiteral("blank.png"));
    QImage blank(200, 200, QImage::Format_RGB32);
    blank.fill(Qt::white);
    ASSERT_TRUE(blank.save(blankFile));
    const QString junkFile = dir.filePath(QStringLiteral("junk.png"));
    QFile junk(junkFile);
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    // Opens with the PNG signature and then breaks off, so it looks like a PNG by name and by its
    // first bytes but cannot be decoded.
    junk.write("\x89PNG\r\n\x1a\n truncated");
    // Flushes the bytes to disk before the screen opens the same path.
    junk.close();

    open();
    // A damaged file and a missing one share a message; a readable picture without a code gets its
    // own.
    const struct {
        QString path;
        QString snack;
    } refusals[] = {
        {junkFile, QStringLiteral("The image could not be opened")},
        {dir.filePath(QStringLiteral("missing.png")), QStringLiteral("The image could not be opened")},
        {blankFile, QStringLiteral("No QR code found in the image")},
    };
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.path.toStdString());
        // The first two rows expect the same text, so a notice left from one would let the next
        // pass without being raised.
        kit::SnackBarHost::of(nav.get())->clear();
        pickedPath = r.path;
        screen->findChild<QAbstractButton*>(QStringLiteral("qrScanFromFile"))->click();
        ASSERT_TRUE(waitUntil([&] { return snack().has_value(); }));
        EXPECT_EQ(snack(), r.snack);
        EXPECT_FALSE(closed());
    }
    pickedPath = QString(); // the picker cancelled
    screen->findChild<QAbstractButton*>(QStringLiteral("qrScanFromFile"))->click();
    processQueuedEvents();
    EXPECT_FALSE(closed());

    // The same page is used after three refusals and a cancelled picker, which shows that none of
    // them ended the scan.
    pickedPath = codeFile;
    screen->findChild<QAbstractButton*>(QStringLiteral("qrScanFromFile"))->click();
    const auto code = outcome();
    ASSERT_TRUE(code);
    EXPECT_EQ(code->kind, ScannedCode::Kind::invite);
    EXPECT_EQ(code->value, QStringLiteral("Team_1"));
}

TEST_F(QrScannerScreenTest, GoingBackGivesNothing) {
    open();
    // Popping without a value completes the push's task with nullopt.
    nav->pop();
    EXPECT_EQ(outcome(), std::nullopt);
}

TEST_F(QrScannerScreenTest, RendersInBothLanguagesThemesAndSizes) {
    for (const char* language : {"en", "ru"}) {
        testsupport::ScopedLocale locale(QString::fromLatin1(language));
        for (kit::Brightness b : {kit::Brightness::light, kit::Brightness::dark}) {
            kit::applyTheme(kit::buildTheme(b, QColor(kit::colors::defaultAccent), false));
            const QString name = QStringLiteral("%1_%2").arg(b == kit::Brightness::light ? "light" : "dark", language);
            open();
            QImage frame(1280, 720, QImage::Format_RGB32);
            frame.fill(QColor(0x40, 0x48, 0x50));
            // qrImage with side 320 is 360 by 360, so (460, 180) centres it: (1280 - 360) / 2 =
            // 460 and (720 - 360) / 2 = 180. The temporary painter ends with this statement,
            // before the frame is used.
            QPainter(&frame).drawImage(QPoint(460, 180), qrImage({QStringLiteral("hello")}, 320));
            // Goes straight to the view and not through the camera's signal; a frame that was read
            // would raise the foreign-code notice for "hello" over the picture.
            screen->findChild<QrCameraView*>()->setImage(frame);
            testsupport::renderPngSizes(nav.get(), QStringLiteral("qr_scanner_") + name);
            // Must follow the first render, because the error card stays for the life of the page.
            camera->fail(QStringLiteral("NoCamera"), QString());
            testsupport::renderPngSizes(nav.get(), QStringLiteral("qr_scanner_error_") + name);
            nav->pop();
            processQueuedEvents();
        }
    }
    // Puts back the global theme that the loop left dark.
    kit::applyTheme(kit::buildTheme(kit::Brightness::light, QColor(kit::colors::defaultAccent), false));
}

} // namespace
