/*
 * Drives the composer's recording controls through pointer, key and mouse input and checks the
 * stage, the visible widgets, the files on disk and the messages that reach the other side. Time
 * comes from the fixture's clock, so a take of 1500 ms costs no real waiting, while work that ends
 * on its own is polled with waitUntil(). A test that records usually goes from start() through
 * gesture() or recordVoice() to finish(), which leaves the controls in review or, for a take that
 * is refused, back in idle. From review the file is sent, discarded or retaken, and the tests
 * follow its path to see who deletes it. Fakes read the fixture's fields when they are created, so
 * a field such as micAllowed has to be set before the page or player that uses it is made.
 */
#include "recording_fixture.h"

#include "kit/theme.h"
#include "l10n/l10n.h"
#include "media/gst_audio_capture.h"
#include "media/gst_pipeline.h"
#include "screens/conversation/record_pill.h"
#include "screens/conversation/permission_banner.h"
#include "screens/conversation/record_review_bar.h"
#include "screens/settings/notify_platform.h"
#include "support/render_png.h"
#include "support/scoped_locale.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>

namespace {

using namespace recordingtest;
namespace L = zuno::L;
using zuno::pick;

class RecordingControlsTest : public RecordingFixture {};

TEST_F(RecordingControlsTest, TheGestureArmsAt57PixelsAndAQuickTapSwitchesTheKind) {
    start();
    struct Row {
        double up;
        qint64 heldMs;
        RecordStage stage;
        QString mode;
    };
    // The rows run in order on one page and the mode carries over. The first 189 ms tap turns
    // voice into circle, the second turns it back, and at 190 ms the press no longer counts as a
    // tap, so voice stays. Moving 56 pixels does not arm the press; 57 does.
    const Row rows[] = {
        {56, 300, RecordStage::idle, QStringLiteral("voice")},
        {0, 189, RecordStage::idle, QStringLiteral("circle")},
        {0, 189, RecordStage::idle, QStringLiteral("voice")},
        {0, 190, RecordStage::idle, QStringLiteral("voice")},
        {57, 300, RecordStage::lockedRecording, QStringLiteral("voice")},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.up);
        gesture(r.up, r.heldMs);
        EXPECT_EQ(rec().machine().stage(), r.stage);
        EXPECT_EQ(rec().recMode(), r.mode);
    }
    // The last row left a locked recording running. It has to be cancelled, or the next press
    // would not begin from idle.
    runTask(rec().cancelRecording());
    // Up 60 and back down still starts: arming is never undone within a press.
    rec().pointerDown(QPointF(10, 500), Qt::LeftButton);
    // 500 to 440 is 60 pixels up, past the 57 that arm the press. The next move returns to the
    // starting height, so the release happens at distance 0 and still has to start the recording.
    rec().pointerMove(QPointF(10, 440));
    rec().pointerMove(QPointF(10, 500));
    rec().pointerUp();
    processQueuedEvents();
    EXPECT_EQ(rec().machine().stage(), RecordStage::lockedRecording);
    runTask(rec().cancelRecording());
    // The secondary button, and a second pointer while one is followed, are ignored.
    rec().pointerDown(QPointF(10, 500), Qt::RightButton);
    EXPECT_EQ(rec().machine().stage(), RecordStage::idle);
    // The last argument tells the pointers apart. Pointer 1 owns the press, so cancelling pointer
    // 2 must leave it pending, and cancelling pointer 1 ends it.
    rec().pointerDown(QPointF(10, 500), Qt::LeftButton, 1);
    rec().pointerDown(QPointF(10, 500), Qt::LeftButton, 2);
    rec().pointerCancel(2);
    EXPECT_EQ(rec().machine().stage(), RecordStage::pressPending);
    rec().pointerCancel(1);
    EXPECT_EQ(rec().machine().stage(), RecordStage::idle);
    // A cancelled press is not a quick tap: although no time passed on the clock, the mode must
    // not switch.
    EXPECT_EQ(rec().recMode(), QStringLiteral("voice"));
}

TEST_F(RecordingControlsTest, TheRecordButtonsTipTellsTheSwipeThatRecordsNotAHold) {
    // The expectations below look for English words in the tip, so the language is pinned before
    // the page is built.
    testsupport::ScopedLocale english{QStringLiteral("en")};
    start();
    auto* button = child("recordButton");
    ASSERT_TRUE(button);
    // Held for two seconds without the swipe: nothing is recorded.
    gesture(0, 2000);
    EXPECT_EQ(rec().machine().stage(), RecordStage::idle);
    EXPECT_TRUE(button->toolTip().contains(u"swipe up"_qs)) << button->toolTip().toStdString();
    EXPECT_FALSE(button->toolTip().contains(u"hold"_qs)) << button->toolTip().toStdString();
    // A quick tap switches to circles; their tip names the same swipe.
    gesture(0, 100);
    ASSERT_EQ(rec().recMode(), QStringLiteral("circle"));
    button = child("recordButton");
    EXPECT_TRUE(button->toolTip().contains(u"swipe up"_qs)) << button->toolTip().toStdString();
    EXPECT_FALSE(button->toolTip().contains(u"hold"_qs)) << button->toolTip().toStdString();
    // The swipe the tip names records.
    gesture(0, 100);
    // The mode was circle, so the tap just before went back to voice. This swipe is exactly the
    // shortest one that arms, and it locks a voice recording.
    gesture(57);
    EXPECT_EQ(rec().machine().stage(), RecordStage::lockedRecording);
    runTask(rec().cancelRecording());
}

// Goes through the controls by keyboard alone, first the idle button and then the locked pill.
// Both halves set the focus by hand once and then rely on a real Tab key, so a change in the tab
// order or in a widget's focus policy shows up here.
TEST_F(RecordingControlsTest, TabReachesTheRecordButtonWhoseKeysTapAndTheArrowWhoseEnterFinishes) {
    testsupport::ScopedLocale english{QStringLiteral("en")};
    start();
    auto* button = child("recordButton");
    ASSERT_TRUE(button);
    input()->setFocus(Qt::TabFocusReason);
    // Focus arrives only once the window is active, which can take some turns of the event loop.
    // Sending Tab earlier would make the next check depend on timing.
    ASSERT_TRUE(waitUntil([&] { return input()->hasFocus(); }));
    QTest::keyClick(input(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), button) << "the record button follows the input";
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(button);
    ASSERT_TRUE(face);
    EXPECT_TRUE(face->state().focusable);
    EXPECT_TRUE(face->state().focused);
    // Pictures are taken while the button still holds the focus, so they show its focused look in
    // both themes. Light is applied last and stays for the rest of the test.
    for (const auto brightness : {kit::Brightness::dark, kit::Brightness::light}) {
        kit::applyTheme(kit::buildTheme(brightness, QColor(kit::colors::defaultAccent)));
        testsupport::renderPngSizes(window.get(), brightness == kit::Brightness::dark ? u"record_button_focus_dark"_qs
                                                                                      : u"record_button_focus_light"_qs);
    }

    // A key cannot swipe: each key does what a quick tap does, and the
    // description says so beside the catalogue's name.
    struct Row {
        Qt::Key key;
        QString mode, name, description;
    };
    // Each key flips the mode once, starting from voice: Space gives circle, Return gives voice,
    // Enter gives circle. Reordering or adding rows changes the expected modes after it and the
    // mode in which the loop ends.
    const Row rows[] = {
        {Qt::Key_Space, QStringLiteral("circle"), L::recordAVideoMessageHoldA(), L::recordCircleHow()},
        {Qt::Key_Return, QStringLiteral("voice"), L::recordAVoiceMessageHold(), L::recordVoiceHow()},
        {Qt::Key_Enter, QStringLiteral("circle"), L::recordAVideoMessageHoldA(), L::recordCircleHow()},
    };
    // Checked before any key is pressed, so the description is known to be there from the start
    // and not just after a switch.
    EXPECT_EQ(face->text(QAccessible::Description), L::recordVoiceHow());
    for (const Row& r : rows) {
        SCOPED_TRACE(r.key);
        QTest::keyClick(button, r.key);
        processQueuedEvents();
        EXPECT_EQ(rec().recMode(), r.mode);
        EXPECT_EQ(rec().machine().stage(), RecordStage::idle);
        // Name and description are read through the same accessible interface after each switch,
        // so they have to follow the mode without the button being replaced.
        EXPECT_EQ(face->text(QAccessible::Name), r.name);
        EXPECT_EQ(face->text(QAccessible::Description), r.description);
        EXPECT_TRUE(face->text(QAccessible::Description).contains(u"swipe up"_qs));
    }
    // Three switches ended in circle. A fourth goes back to voice, which recordVoice() needs
    // because it sends level reports through the fake microphone.
    QTest::keyClick(button, Qt::Key_Space);
    ASSERT_EQ(rec().recMode(), QStringLiteral("voice"));

    // While locked, Tab goes from the pill's cancel to the arrow, and Enter there finishes.
    recordVoice(1500);
    auto* cancel = child("recordCancel");
    ASSERT_TRUE(cancel && cancel->isVisibleTo(window.get()));
    cancel->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(waitUntil([&] { return cancel->hasFocus(); }));
    QTest::keyClick(cancel, Qt::Key_Tab);
    auto* arrow = child("recordSendArrow");
    ASSERT_EQ(QApplication::focusWidget(), arrow);
    QTest::keyClick(arrow, Qt::Key_Return);
    // The key press starts the finishing without handing the test a task to run, so the stage is
    // polled here instead of calling finish().
    ASSERT_TRUE(waitUntil([&] { return rec().machine().stage() == RecordStage::review; }));
    runTask(rec().discardReview());
}

// Sends real mouse events to the widget, where most tests call the pointer methods directly. It
// covers the way from Qt's events to the gesture, and which widgets give place to each other when
// a recording locks and when it is cancelled.
TEST_F(RecordingControlsTest, TheRecordButtonTakesTheMouse) {
    start();
    auto* button = child("recordButton");
    ASSERT_TRUE(button && button->isVisibleTo(window.get()));
    EXPECT_FALSE(visible("composerSend")); // the empty input shows the record button instead
    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(24, 24));
    // From y = 24 to y = -40 is 64 pixels, enough to arm. The event is built by hand so that it
    // carries the left button as held, which is how a drag looks to a widget; the changed button
    // is NoButton, as in any mouse move.
    QMouseEvent move(QEvent::MouseMove, QPointF(24, -40), button->mapToGlobal(QPointF(24, -40)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(button, &move);
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(24, -40));
    processQueuedEvents();
    EXPECT_EQ(rec().machine().stage(), RecordStage::lockedRecording);
    EXPECT_TRUE(visible("recordPill"));
    EXPECT_TRUE(visible("recordSendArrow"));
    EXPECT_FALSE(visible("composerField"));
    EXPECT_FALSE(child("composerAttach")->isEnabled());
    runTask(rec().cancelRecording());
    EXPECT_TRUE(visible("composerField"));
}

TEST_F(RecordingControlsTest, AVoiceMessageGoesFromThePillThroughReviewToAnna) {
    start();
    recordVoice(1500);
    // The ticker shows the time and follows the level.
    clock->advance(200);
    processQueuedEvents();
    // 1500 ms from recordVoice() and 200 ms here make 1700 ms. The seconds are cut, not rounded,
    // so the timer shows 00:01 and not 00:02.
    EXPECT_EQ(rec().recSeconds(), 1);
    EXPECT_EQ(child<QLabel>("recordTimer")->text(), QStringLiteral("00:01"));
    EXPECT_EQ(child<QLabel>("recordHint")->toolTip(), L::lockedTheArrowSends());
    rec().toggleRecPause();
    EXPECT_EQ(rec().machine().stage(), RecordStage::paused);
    // These 4000 ms pass while paused and must not count: the review duration below is still 1700
    // ms, not 5700.
    clock->advance(4000);
    rec().toggleRecPause();
    EXPECT_EQ(rec().machine().stage(), RecordStage::lockedRecording);
    finish();
    ASSERT_EQ(rec().machine().stage(), RecordStage::review);
    EXPECT_EQ(rec().reviewKind(), QStringLiteral("voice"));
    EXPECT_EQ(rec().reviewDurationMs(), 1700);
    EXPECT_TRUE(visible("reviewBar"));
    EXPECT_TRUE(visible("voiceReviewPlayer"));
    // Copied before sending, because the path is needed at the end, when the controls are idle
    // again and the review is over.
    const QString path = *rec().reviewPath();

    runTask(rec().sendReview());
    ASSERT_TRUE(arrived(1));
    const v1::Message sent = withAttachment().front();
    EXPECT_EQ(sent.kind(), v1::MESSAGE_KIND_AUDIO);
    EXPECT_EQ(sent.attachment().mime(), "audio/mp4");
    EXPECT_EQ(sent.attachment().name(), "voice.m4a");
    EXPECT_EQ(sent.attachment().duration_ms(), 1700);
    EXPECT_TRUE(sent.attachment().thumb().empty());
    // recordVoice() reports the levels 0, -10, -20, -30 and -40, one bar for each: 0 gives the
    // tallest bar, 30, and -40 gives 3. Changing the levels in the fixture changes this list.
    EXPECT_EQ(QList<int>(sent.attachment().waveform().begin(), sent.attachment().waveform().end()),
              (QList<int>{30, 23, 17, 10, 3}));
    // The fake microphone records 6000 bytes of 'a', so equal bytes on the receiving side show
    // that the file came through upload and download unchanged.
    EXPECT_EQ(annaDownloads(sent.attachment()), QByteArray(6000, 'a'));
    EXPECT_EQ(rec().machine().stage(), RecordStage::idle);
    EXPECT_FALSE(QFile::exists(path)); // the outbox holds its own copy
    EXPECT_TRUE(visible("composerField"));
}

TEST_F(RecordingControlsTest, AFailedEnqueueBringsTheReviewBack) {
    start();
    recordVoice(2000);
    finish();
    const QString path = *rec().reviewPath();
    // The file went empty meanwhile: the outbox refuses it.
    QFile(path).resize(0);
    runTask(rec().sendReview());
    EXPECT_EQ(rec().machine().stage(), RecordStage::review);
    // The same path must come back, not a fresh copy: the test repairs the file at this path and
    // sends the review again.
    EXPECT_EQ(rec().reviewPath(), path);
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_FALSE(area->errorText().isEmpty());
    EXPECT_FALSE(area->sending());
    // Two quick sends queue one message.
    QFile f(path);
    // Opening for writing truncates the file, and the new content makes it acceptable to the
    // outbox, so the same review can now be sent.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(3000, 'b'));
    f.close();
    // A QCoro task starts running when the function is called, not when it is awaited. Both sends
    // are therefore under way before either is run to its end, as with a double click.
    auto first = rec().sendReview();
    auto second = rec().sendReview();
    runTask(std::move(first));
    runTask(std::move(second));
    ASSERT_TRUE(arrived(1));
    // The server stores a message before its acknowledgement reaches the outbox:
    // count once the outbox has nothing left to send.
    ASSERT_TRUE(waitUntil([&] { return session->outbox().empty(); }));
    processQueuedEvents();
    EXPECT_EQ(withAttachment().size(), 1);
}

TEST_F(RecordingControlsTest, ShortTakesAndRefusedMicrophone) {
    start();
    // 750 ms is too short to be kept. The take ends in idle with a message, and no review opens.
    recordVoice(750);
    finish();
    EXPECT_EQ(rec().machine().stage(), RecordStage::idle);
    EXPECT_EQ(area->errorText(), L::recordingDidNotStartHoldThe());

    // A fresh page makes its recorder anew, which asks for the microphone.
    micAllowed = false;
    window.reset();
    processQueuedEvents();
    open();
    gesture(60);
    EXPECT_EQ(rec().machine().stage(), RecordStage::idle);
    EXPECT_EQ(rec().missingPermission(), zuno::RecordPermission::microphone);
    EXPECT_TRUE(visible("composerPermissionBanner"));
    EXPECT_TRUE(area->errorText().isEmpty()) << "the banner tells it, not the error line";
}

// Covers the banner's wording by setting the permission directly, then its two buttons after a
// microphone that is really refused. Closing hides the banner at once, while the settings button
// keeps it until the settings call has finished.
TEST_F(RecordingControlsTest, TheBannerNamesWhatIsMissingAndGoesByItsButtons) {
    testsupport::ScopedLocale english(QStringLiteral("en"));
    start();
    struct Row {
        zuno::RecordPermission permission;
        const char* text;
    };
    const Row rows[] = {
        {zuno::RecordPermission::microphone,
         "No access to the microphone. You can enable the Microphone permission in Zuno app settings → Permissions."},
        {zuno::RecordPermission::camera,
         "No access to the camera. You can enable the Camera permissions in Zuno app settings → Permissions."},
        {zuno::RecordPermission::cameraAndMicrophone,
         "No access to the camera and microphone. You can enable the Camera and microphone permissions in Zuno app "
         "settings → Permissions."},
    };
    for (const Row& r : rows) {
        auto* banner = area->permissionBanner();
        banner->setPermission(r.permission);
        EXPECT_EQ(banner->text(), QString::fromUtf8(r.text));
    }
    {
        // Lives only in this block. The tooltip check further down expects the English word again,
        // so the Russian locale must end here.
        testsupport::ScopedLocale russian(QStringLiteral("ru"));
        area->permissionBanner()->setPermission(zuno::RecordPermission::camera);
        EXPECT_EQ(area->permissionBanner()->text(),
                  QStringLiteral("Нет доступа к камере. Разрешения на камеру можно включить в настройках приложения "
                                 "Zuno → Разрешения."));
    }

    // The banner over a refused microphone; its close button hides it at once.
    micAllowed = false;
    window.reset();
    processQueuedEvents();
    open();
    gesture(60);
    ASSERT_TRUE(visible("composerPermissionBanner"));
    EXPECT_EQ(child<QToolButton>("composerPermissionClose")->toolTip(), u"Hide"_qs);
    QTest::mouseClick(child("composerPermissionClose"), Qt::LeftButton);
    processQueuedEvents();
    EXPECT_FALSE(visible("composerPermissionBanner"));
    // The close button also has to clear the missing permission itself. With just the widget
    // hidden, the state would go on reporting a refusal.
    EXPECT_FALSE(rec().missingPermission());

    // Its settings button waits for the system settings, then it goes.
    std::optional<core::Completer<bool>> settingsOpen;
    QStringList asked;
    // Notes what was asked for and then suspends on the completer, so the test decides when the
    // settings are closed. The list shows both the argument and that there was a single call.
    zuno::NotifyPlatform::I().openSystemSettings = [&](QString what) -> QCoro::Task<bool> {
        asked << what;
        settingsOpen.emplace();
        auto waiting = settingsOpen->wait();
        co_return co_await std::move(waiting);
    };
    gesture(60);
    ASSERT_TRUE(visible("composerPermissionBanner"));
    QTest::mouseClick(child("composerPermissionSettings"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return settingsOpen.has_value(); }));
    EXPECT_EQ(asked, QStringList{u"app"_qs});
    // Gives a banner that hides too early the chance to do so before the next check looks at it.
    processQueuedEvents();
    EXPECT_TRUE(visible("composerPermissionBanner")) << "still there while the settings are open";
    settingsOpen->complete(true);
    EXPECT_TRUE(waitUntil([&] { return !visible("composerPermissionBanner"); }));
    // The handler refers to local variables of this test, so it must not stay installed once they
    // are gone.
    zuno::NotifyPlatform::I().openSystemSettings = nullptr;
}

TEST_F(RecordingControlsTest, AMissingDeviceIsToldAndTheButtonGoesBackToIdle) {
    // The voice row opens a real GStreamer pipeline. Without the needed elements it would fail for
    // another reason than the missing device, so the test is skipped.
    if (!zuno::gstHasElements(zuno::GstAudioCapture::requiredElements()))
        GTEST_SKIP() << "the GStreamer encoders are not installed";
    // The real recorder over a microphone that does not open, and no camera at all.
    zuno::RecordingPlatform::I().voiceRecorder = [] {
        return std::make_unique<zuno::VoiceRecorder>(
            [] { return std::make_unique<zuno::GstAudioCapture>(QStringLiteral("filesrc location=/nonexistent/mic")); });
    };
    // Both the recorder factory and the camera list are changed before start(), because the page
    // is built from them.
    cameras.clear();
    start();
    struct Row {
        const char* mode;
        zuno::RecordPermission missing;
    };
    const Row rows[] = {{"voice", zuno::RecordPermission::microphone}, {"circle", zuno::RecordPermission::camera}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.mode);
        if (rec().recMode() != QString::fromLatin1(r.mode))
            gesture(0, 50);
        ASSERT_EQ(rec().recMode(), QString::fromLatin1(r.mode));
        gesture(60);
        // The real recorder leaves its preparing stage in its own time, so the result is awaited.
        // Reading the stage right after the gesture could still find it preparing.
        ASSERT_TRUE(waitUntil([&] { return !isPreparingStage(rec().machine().stage()); }));
        EXPECT_EQ(rec().machine().stage(), RecordStage::idle);
        EXPECT_EQ(rec().missingPermission(), r.missing);
        // The refusal is told in one place: the banner carries the text and the error line must
        // stay empty.
        EXPECT_TRUE(area->errorText().isEmpty());
        EXPECT_FALSE(visible("composerError"));
        ASSERT_TRUE(visible("composerPermissionBanner"));
        EXPECT_EQ(area->permissionBanner()->text(),
                  L::noAccessToTheWhatYou(zuno::PermissionBanner::whatOf(r.missing),
                                          zuno::PermissionBanner::settingOf(r.missing)));
        EXPECT_FALSE(visible("recordPill"));
        auto* button = child("recordButton");
        ASSERT_TRUE(button && button->isVisibleTo(window.get()));
        // Away from the glyph the button shows its idle fill again.
        EXPECT_EQ(button->grab().toImage().pixelColor(24, 4).rgb(), kit::theme().color(kit::ColorRole::primary).rgb());
    }
}

TEST_F(RecordingControlsTest, TheVoiceLimitLocksAndPauses) {
    start();
    recordVoice(0);
    // 900000 ms is 15 minutes, the longest voice message. The further 200 ms let the ticker run
    // and notice it, so the recording pauses without any input.
    clock->advance(900000);
    clock->advance(200);
    processQueuedEvents();
    EXPECT_TRUE(rec().recLimitReached());
    EXPECT_EQ(rec().machine().stage(), RecordStage::paused);
    EXPECT_EQ(rec().recordingHint(), L::maximumLengthReached());
    // At the limit there is nothing to resume, so the pause button goes, while cancel stays
    // available.
    EXPECT_FALSE(visible("recordPause"));
    EXPECT_TRUE(visible("recordCancel"));
    runTask(rec().cancelRecording());
}

TEST_F(RecordingControlsTest, LeavingTheForegroundPausesALockedRecording) {
    start();
    recordVoice(1000);
    rec().appStateChanged(false);
    EXPECT_EQ(rec().machine().stage(), RecordStage::paused);
    runTask(rec().cancelRecording());
}

TEST_F(RecordingControlsTest, ACircleInThePillReachesAnnaAsAVideoNote) {
    start();
    thumb = jpegBytes(80, 80);
    gesture(0, 50); // switch to circles
    ASSERT_EQ(rec().recMode(), QStringLiteral("circle"));
    gesture(60);
    ASSERT_EQ(rec().machine().stage(), RecordStage::lockedRecording);
    EXPECT_TRUE(visible("recordCirclePreview"));
    clock->advance(12345);
    finish();
    ASSERT_EQ(rec().machine().stage(), RecordStage::review);
    EXPECT_EQ(rec().reviewKind(), QStringLiteral("circle"));
    EXPECT_EQ(rec().reviewDurationMs(), 12345);
    // The thumbnail arrives separately from the review stage. Waiting for it makes sure that the
    // message sent below can carry it.
    EXPECT_TRUE(waitUntil([&] { return rec().reviewThumb().has_value(); }));
    // 12345 ms is shown as whole seconds, 00:12, while the attachment keeps the exact
    // milliseconds.
    EXPECT_EQ(child<QLabel>("reviewLabel")->text(), QStringLiteral("00:12"));
    runTask(rec().sendReview());
    ASSERT_TRUE(arrived(1));
    const v1::Message sent = withAttachment().front();
    EXPECT_EQ(sent.kind(), v1::MESSAGE_KIND_VIDEO_NOTE);
    EXPECT_EQ(sent.attachment().mime(), "video/mp4");
    EXPECT_EQ(sent.attachment().name(), "circle.mp4");
    EXPECT_EQ(sent.attachment().width(), 480);
    EXPECT_EQ(sent.attachment().height(), 480);
    EXPECT_EQ(sent.attachment().duration_ms(), 12345);
    EXPECT_FALSE(sent.attachment().thumb().empty());
}

TEST_F(RecordingControlsTest, ACircleThatYieldsNoFileTellsWhy) {
    start();
    gesture(0, 50);
    struct Row {
        qint64 ms;
        QString text;
    };
    // Both takes give a file of 10 bytes, too small to be a recording, and the recorded time picks
    // the message: 500 ms counts as not started, 2000 ms as failed.
    const Row rows[] = {{500, pick(u"запись не успела начаться — удерживайте кнопку", u"recording did not start — hold the button")},
                        {2000, L::recordingFailedPleaseTryAgain()}};
    for (const Row& r : rows) {
        cameraLog.fileBytes = 10;
        // A swipe does not switch the kind, so the single tap before the loop keeps both rows in
        // circle mode.
        gesture(60);
        clock->advance(r.ms);
        finish();
        EXPECT_EQ(rec().machine().stage(), RecordStage::idle);
        EXPECT_EQ(area->errorText(), r.text) << r.ms;
    }
}

TEST_F(RecordingControlsTest, ThePhotoFromTheCameraPillAndItsRetakes) {
    start();
    // Passing true opens the camera in photo mode, where a picture is taken directly and no
    // recording runs.
    runTask(rec().openCameraReady(true));
    ASSERT_TRUE(rec().cameraReady());
    EXPECT_TRUE(visible("cameraPill"));
    EXPECT_FALSE(visible("recordButton"));
    // The fake camera's still is any JPEG the test puts there.
    const QString still = zuno::recordingDirectory() + QStringLiteral("/still.jpg");
    QFile f(still);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(jpegBytes(320, 240));
    f.close();
    runTask(rec().takePhoto());
    ASSERT_EQ(rec().machine().stage(), RecordStage::review);
    EXPECT_EQ(rec().reviewKind(), QStringLiteral("photo"));
    // Taking the photo closes the camera pill, so review and camera are not open together.
    EXPECT_FALSE(rec().cameraReady());
    // Retake opens the camera pill in photo mode and drops the still.
    runTask(rec().retakeReview());
    EXPECT_TRUE(rec().cameraReady());
    EXPECT_TRUE(rec().cameraPhotoMode());
    EXPECT_FALSE(QFile::exists(still));
    // The retake deleted the still, so the file is written anew before the second photo.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(jpegBytes(320, 240));
    f.close();
    runTask(rec().takePhoto());
    runTask(rec().sendReview());
    ASSERT_TRUE(arrived(1));
    const v1::Message sent = withAttachment().front();
    EXPECT_EQ(sent.kind(), v1::MESSAGE_KIND_PHOTO);
    EXPECT_EQ(sent.attachment().mime(), "image/jpeg");
    EXPECT_EQ(sent.attachment().name(), "photo.jpg");
    // A photo has no length, so the duration stays 0, unlike the voice and circle messages.
    EXPECT_EQ(sent.attachment().duration_ms(), 0);
}

TEST_F(RecordingControlsTest, DiscardDeletesAndRetakeOfVoiceRecordsAtOnce) {
    start();
    recordVoice(1200);
    finish();
    // The path is kept before the retake, since the controls then move on to a new file and the
    // old one is known only here.
    const QString first = *rec().reviewPath();
    runTask(rec().retakeReview());
    EXPECT_FALSE(QFile::exists(first));
    // Unlike a photo, a voice retake goes straight to a locked recording without a new swipe. The
    // test therefore just advances the clock before finishing.
    EXPECT_EQ(rec().machine().stage(), RecordStage::lockedRecording);
    clock->advance(1500);
    finish();
    const QString second = *rec().reviewPath();
    runTask(rec().discardReview());
    EXPECT_EQ(rec().machine().stage(), RecordStage::idle);
    EXPECT_FALSE(QFile::exists(second));
    // Neither the retaken nor the discarded recording may have been sent on the way.
    EXPECT_TRUE(withAttachment().isEmpty());
}

TEST_F(RecordingControlsTest, ClosingThePageDeletesTheReviewFile) {
    start();
    recordVoice(1200);
    finish();
    const QString path = *rec().reviewPath();
    // Destroying the window with a review still open stands for leaving the page. No discard is
    // called, so the cleanup has to come from the controls' own teardown.
    window.reset();
    processQueuedEvents();
    EXPECT_FALSE(QFile::exists(path));
}

// Follows the lazily made player through play, pause, end and replay, with the fake sending the
// signals a real one would. Afterwards a second review starts with a player that throws.
TEST_F(RecordingControlsTest, TheVoiceReviewPlayer) {
    start();
    recordVoice(3000);
    finish();
    auto* player = area->findChild<zuno::VoiceReviewPlayer*>();
    ASSERT_TRUE(player);
    // Dragging before the first play only moves the thumb back.
    player->seekFraction(0.5);
    // Seeking must not create a player; the first toggle() does that, which is why the playback
    // pointer is checked just after it.
    EXPECT_FALSE(player->hasPlayer());
    EXPECT_EQ(player->position(), 0);
    player->toggle();
    ASSERT_TRUE(playback);
    EXPECT_EQ(playback->plays, 1);
    Q_EMIT playback->durationChanged(3100);
    Q_EMIT playback->stateChanged(zuno::ReviewPlayback::State::playing);
    // The length reported by the player replaces the recorded one: 3100 ms instead of 3000.
    EXPECT_EQ(player->total(), 3100);
    player->toggle();
    EXPECT_EQ(playback->pauses, 1);
    Q_EMIT playback->stateChanged(zuno::ReviewPlayback::State::completed);
    EXPECT_EQ(player->position(), 0);
    // The factory overwrites the playback pointer whenever it makes a player. Keeping the old
    // value shows that the replay did not make another one.
    FakePlayback* same = playback;
    player->toggle(); // after the end: from 0 with the same player
    EXPECT_EQ(same->seeks, std::vector<qint64>{0});
    EXPECT_EQ(same->resumes, 1);
    EXPECT_EQ(playback, same);
    runTask(rec().discardReview());

    // Read when the fake is created, which happens on the first toggle(), so it must be set before
    // that. play() then throws, and the widget has to turn this into an error text and drop the
    // player.
    playbackFails = true;
    recordVoice(3000);
    finish();
    player = area->findChild<zuno::VoiceReviewPlayer*>();
    player->toggle();
    EXPECT_EQ(player->error(), pick(u"не воспроизводится", u"does not play"));
    EXPECT_FALSE(player->hasPlayer());
}

// Qt goes on inside a player after it reports a failure, so the failed player
// leaves after its signal, never inside it; the next press makes a new one.
TEST_F(RecordingControlsTest, AFailedReviewPlayerGoesAfterItsSignal) {
    start();
    recordVoice(3000);
    finish();
    auto* player = area->findChild<zuno::VoiceReviewPlayer*>();
    ASSERT_TRUE(player);
    player->toggle();
    ASSERT_TRUE(playback);
    FakePlayback* failing = playback;
    bool reporting = false;
    // Set from the destroyed signal: it copies whether the failure was still being emitted at that
    // moment. Deleting the player inside its own signal would make it true.
    bool goneInsideTheReport = false;
    bool gone = false;
    const QObject watching; // the watch ends with this test, whatever became of the player
    QObject::connect(failing, &QObject::destroyed, &watching, [&] {
        gone = true;
        goneInsideTheReport = reporting;
    });
    reporting = true;
    Q_EMIT failing->failed(QStringLiteral("decoder gone"));
    reporting = false;
    EXPECT_EQ(player->error(), pick(u"не воспроизводится", u"does not play"));
    // The widget lets go of the player at once, while its deletion may wait for the queued events
    // that are processed next.
    EXPECT_FALSE(player->hasPlayer());
    processQueuedEvents();
    EXPECT_TRUE(gone);
    EXPECT_FALSE(goneInsideTheReport);
    player->toggle();
    ASSERT_TRUE(player->hasPlayer());
    // The pointer now names the new fake, whose count begins at 0, so 1 means that this press
    // started it.
    EXPECT_EQ(playback->plays, 1);
}

TEST_F(RecordingControlsTest, DurationTexts) {
    // 65000 ms is 65 seconds, so 01:05. 3700000 ms is 3700 seconds, or 61 minutes and 40 seconds:
    // minutes run past 59 and there is no hours part.
    EXPECT_EQ(zuno::RecordingControls::durationText(65000), QStringLiteral("01:05"));
    EXPECT_EQ(zuno::RecordingControls::durationText(3700000), QStringLiteral("61:40"));
}

} // namespace

namespace {

using namespace recordingtest;

class RecordingCameraCloseTest : public RecordingFixture {};

TEST_F(RecordingCameraCloseTest, ACameraThatComesUpAfterThePageClosedIsStopped) {
    start();
    // Holds the fake camera in its starting phase until the test completes it, which makes room to
    // close the page in between.
    cameraLog.gate = std::make_shared<core::Completer<bool>>();
    auto opening = rec().openCameraReady(false);
    ASSERT_EQ(cameraLog.opening, 1);
    window.reset(); // the page closes while the camera is still starting
    processQueuedEvents();
    cameraLog.gate->complete(true);
    // The task was started before the page went and is run to its end after it, so the opening has
    // to finish without touching the destroyed controls.
    runTask(std::move(opening));
    processQueuedEvents();
    EXPECT_EQ(cameraLog.created, 1);
    // One camera created and one released: the late camera was let go although no page was left to
    // ask for it. The log belongs to the fixture and so outlives the window.
    EXPECT_EQ(cameraLog.released, 1);
}

} // namespace
