#include "media_fixture.h"

#include "ui/media/document_format.h"

#include "screens/media/media_composer_stage.h"
#include "screens/media/photo_canvas.h"

#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>

namespace mediatest {
namespace {

using zuno::MediaComposerTool;

class MediaComposerTest : public MediaFixture {
protected:
    testsupport::ScopedLocale en{QStringLiteral("en")};

    // Waiting on done is enough to read the result, since it is set after it. A true return does
    // not promise that there is a result; callers that need one check it or rely on having just
    // sent.
    bool sendAndWait(const std::shared_ptr<Outcome>& out) {
        return press(QStringLiteral("composerSend")) && testsupport::waitUntil([&] { return out->done; });
    }
};

TEST_F(MediaComposerTest, GifGoesAsIsWithoutTools) {
    auto out = open(photo(tinyGif(), QStringLiteral("image/gif"), QStringLiteral("a.gif")));
    ASSERT_TRUE(settle());
    EXPECT_EQ(screen()->editor(), nullptr);
    EXPECT_EQ(find<QWidget>(QStringLiteral("composerDock")), nullptr) << "no dock for a GIF";
    auto* stage = find<zuno::ComposerStage>(QStringLiteral("composerStage"));
    ASSERT_NE(stage, nullptr);
    EXPECT_EQ(stage->note(), zuno::L::photoEditGifAsIs());
    ASSERT_TRUE(sendAndWait(out));
    // The result is there, so the GIF was sent; only the edited fields are empty.
    ASSERT_TRUE(out->result);
    EXPECT_FALSE(out->result->editedBytes);
    EXPECT_FALSE(out->result->editedMime);
}

// One table covers the rule that edits, not the act of opening the page, cause a new encoding, and
// that the new encoding keeps the picked format. Each row sends its page before the next opens, so
// screen() finds the current one.
TEST_F(MediaComposerTest, EditedPhotosGoAsPngOrJpegAndUneditedOnesAsPicked) {
    struct Row {
        const char* what;
        const char* format;
        const char* mime;
        // Applied as quarter turns clockwise, which is why the sent size below is swapped.
        int flips;          // each flip is one edit
        bool undoAll;
        const char* sentMime; // none: sent as picked
    };
    const Row rows[] = {
        {"unedited", "JPEG", "image/jpeg", 0, false, nullptr},
        {"edited JPEG", "JPEG", "image/jpeg", 1, false, "image/jpeg"},
        {"edited PNG", "PNG", "image/png", 1, false, "image/png"},
        {"every edit undone", "JPEG", "image/jpeg", 2, true, nullptr},
    };
    for (const Row& r : rows) {
        auto out = open(photo(imageBytes(320, 200, r.format), QString::fromLatin1(r.mime)));
        ASSERT_TRUE(settle()) << r.what;
        zuno::PhotoEditController* editor = screen()->editor();
        ASSERT_NE(editor, nullptr) << r.what;
        for (int i = 0; i < r.flips; ++i)
            editor->rotateCw();
        // For the last row two turns are taken back one at a time, leaving the history empty;
        // dirty() is then expected to be false although edits were made.
        while (r.undoAll && editor->canUndo())
            editor->undo();
        EXPECT_EQ(screen()->dirty(), r.flips > 0 && !r.undoAll) << r.what;
        ASSERT_TRUE(sendAndWait(out)) << r.what;
        ASSERT_TRUE(out->result) << r.what;
        if (!r.sentMime) {
            EXPECT_FALSE(out->result->editedBytes) << r.what;
            continue;
        }
        EXPECT_EQ(out->result->editedMime, QString::fromLatin1(r.sentMime)) << r.what;
        const QImage sent = QImage::fromData(*out->result->editedBytes);
        // 320 × 200 after one quarter turn. The size shows that the edit is in the bytes
        // themselves.
        EXPECT_EQ(sent.size(), QSize(200, 320)) << r.what << ": turned";
    }
}

// Three pages in turn: a blank caption closes without a question, a real one asks before it is
// dropped, and a sent one arrives trimmed.
TEST_F(MediaComposerTest, CaptionTrimmedAndTheDiscardQuestion) {
    auto blank = open(photo(imageBytes(64, 64, "JPEG"), QStringLiteral("image/jpeg")), QStringLiteral("   "));
    ASSERT_TRUE(settle());
    EXPECT_FALSE(screen()->dirty()) << "spaces are no caption";
    // Nothing would be lost, so Escape closes the page at once and no discardLayer has to be
    // answered.
    QTest::keyClick(screen(), Qt::Key_Escape);
    ASSERT_TRUE(testsupport::waitUntil([&] { return blank->done; }));
    EXPECT_FALSE(blank->result);

    auto out = open(photo(imageBytes(64, 64, "JPEG"), QStringLiteral("image/jpeg")), QStringLiteral("  hello  "));
    ASSERT_TRUE(settle());
    EXPECT_TRUE(screen()->dirty());
    // The key goes to the caption field, not the page: Escape has to reach the page while the user
    // is typing.
    QTest::keyClick(screen()->findChild<QPlainTextEdit*>(QStringLiteral("composerCaption")), Qt::Key_Escape);
    ASSERT_TRUE(answer(QStringLiteral("discardLayer"), QStringLiteral("discardKeep")));
    EXPECT_FALSE(out->done) << "keep editing keeps the page";
    // The answered layer has to be gone before Close is pressed, or the next answer could find the
    // old layer instead of the new one.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return nav->findChildren<kit::ModalOverlay*>(QStringLiteral("discardLayer")).isEmpty(); }));
    ASSERT_TRUE(press(QStringLiteral("composerClose")));
    ASSERT_TRUE(answer(QStringLiteral("discardLayer"), QStringLiteral("discardConfirm")));
    ASSERT_TRUE(testsupport::waitUntil([&] { return out->done; }));
    EXPECT_FALSE(out->result);

    auto sent = open(photo(imageBytes(64, 64, "JPEG"), QStringLiteral("image/jpeg")), QStringLiteral("  hello \n"));
    ASSERT_TRUE(settle());
    // A QPointer turns null if the page is destroyed, so the check after send() tells a page still
    // sending from one that has already gone.
    QPointer<zuno::MediaComposerScreen> page = screen();
    page->editor()->flipHorizontal(); // so that sending waits for the export
    page->send();
    ASSERT_TRUE(page && page->sending());
    page->send(); // a second tap while the first runs does nothing
    ASSERT_TRUE(testsupport::waitUntil([&] { return sent->done; }));
    ASSERT_TRUE(sent->result);
    // The line break is trimmed along with the spaces.
    EXPECT_EQ(sent->result->caption, QStringLiteral("hello"));
    EXPECT_EQ(nav->depth(), 1);
}

// Bytes that cannot be decoded take away the editing, not the sending: the result comes back
// without editedBytes.
TEST_F(MediaComposerTest, BrokenPhotoOffersNoToolsAndGoesAsPicked) {
    auto out = open(photo(QByteArray("not a photo"), QStringLiteral("image/jpeg")));
    ASSERT_TRUE(settle());
    EXPECT_TRUE(screen()->photoFailed());
    EXPECT_EQ(find<zuno::ComposerStage>(QStringLiteral("composerStage"))->note(), zuno::L::photoEditPrepareFailed());
    ASSERT_TRUE(sendAndWait(out));
    EXPECT_FALSE(out->result->editedBytes);
}

// The first page has a path and so can ask for frames; the second is the same payload without one.
TEST_F(MediaComposerTest, VideoCoverFromTheMiddleFrameAndAChosenOne) {
    zuno::MediaComposerPayload p;
    p.kind = zuno::v1::MESSAGE_KIND_VIDEO;
    p.name = QStringLiteral("clip.mp4");
    p.mime = QStringLiteral("video/mp4");
    p.path = QStringLiteral("/videos/clip.mp4");
    p.thumb = imageBytes(64, 36, "JPEG");
    auto out = open(p);
    ASSERT_TRUE(settle());
    EXPECT_EQ(screen()->videoDurationMs(), 75'000);
    ASSERT_EQ(frameAsks.size(), 1u);
    EXPECT_FALSE(frameAsks[0]) << "the middle frame";
    // The payload's thumb is 64 wide, so 640 shows that the frame has taken its place.
    EXPECT_EQ(QImage::fromData(*screen()->cover()).width(), 640);
    // A cover the page loaded by itself is not a change by the user; applying one in the picker
    // below is.
    EXPECT_FALSE(screen()->dirty());

    ASSERT_TRUE(press(QStringLiteral("composerCover")));
    ASSERT_TRUE(testsupport::waitUntil([&] { return overlay(QStringLiteral("coverPickerLayer")) != nullptr; }));
    ASSERT_TRUE(press(QStringLiteral("coverApply")));
    ASSERT_TRUE(testsupport::waitUntil([&] { return screen()->dirty(); })) << "a chosen cover";
    ASSERT_TRUE(sendAndWait(out));
    ASSERT_TRUE(out->result->cover);
    // The 640-wide frame comes back scaled down to 480.
    EXPECT_EQ(QImage::fromData(*out->result->cover).width(), 480) << "the cover's thumbnail";

    zuno::MediaComposerPayload noPath = p;
    noPath.path.reset();
    // Requests from the first page and its picker are still listed, so they are cleared to show
    // that the second makes none.
    frameAsks.clear();
    auto plain = open(noPath);
    ASSERT_TRUE(settle());
    EXPECT_TRUE(frameAsks.empty());
    EXPECT_EQ(screen()->videoDurationMs(), 0);
    ASSERT_TRUE(sendAndWait(plain));
    // The payload still carries its thumb, but that alone is not reported as a cover.
    EXPECT_FALSE(plain->result->cover) << "no cover chosen";
}

TEST_F(MediaComposerTest, AudioDocumentsAreAudioWithArtwork) {
    zuno::MediaComposerPayload p;
    p.kind = zuno::v1::MESSAGE_KIND_DOCUMENT;
    p.name = QStringLiteral("song.mp3");
    // The type says nothing about sound, so the page has to go by the name, song.mp3.
    p.mime = QStringLiteral("application/octet-stream");
    p.size = 4'000'000;
    p.thumb = imageBytes(80, 80, "JPEG");
    auto out = open(p);
    ASSERT_TRUE(settle());
    EXPECT_TRUE(screen()->isArtworkAudio());
    EXPECT_NE(find(QStringLiteral("composerCover")), nullptr);
    ASSERT_TRUE(sendAndWait(out));
    // Compared byte for byte: artwork nobody changed is not encoded again.
    EXPECT_EQ(out->result->cover, p.thumb) << "the artwork goes along";

    // The thumb stays in the payload, so the missing cover button and the empty cover below come
    // from the file's type, not from a lack of artwork.
    p.name = QStringLiteral("report.pdf");
    p.mime = QStringLiteral("application/pdf");
    auto doc = open(p);
    ASSERT_TRUE(settle());
    EXPECT_FALSE(screen()->isArtworkAudio());
    EXPECT_EQ(find(QStringLiteral("composerCover")), nullptr);
    ASSERT_TRUE(sendAndWait(doc));
    EXPECT_FALSE(doc->result->cover);
}

// The expected text is built with formatDocumentSize, so the test ties the card to that function
// rather than to one wording of a size.
TEST_F(MediaComposerTest, AFilesCardGivesItsSizeAsTheBubbleWill) {
    zuno::MediaComposerPayload p;
    p.kind = zuno::v1::MESSAGE_KIND_DOCUMENT;
    p.name = QStringLiteral("notes.txt");
    p.mime = QStringLiteral("text/plain");
    for (const qint64 size : {qint64(72), qint64(1'500), qint64(4'000'000)}) {
        p.size = size;
        auto out = open(p);
        ASSERT_TRUE(settle());
        auto* stage = find<QWidget>(QStringLiteral("composerStage"));
        ASSERT_NE(stage, nullptr);
        EXPECT_EQ(stage->accessibleName(), QStringLiteral("notes.txt, ") + zuno::formatDocumentSize(size)) << size;
        ASSERT_TRUE(sendAndWait(out));
    }
}

// One page is taken through drawing, cropping and text in turn. State carries over between the
// steps: the ink chosen for the dot colours the text later, and the undo count depends on
// everything done before it.
TEST_F(MediaComposerTest, CanvasToolsTurnTapsAndDragsIntoEdits) {
    auto out = open(photo(imageBytes(400, 400, "PNG"), QStringLiteral("image/png")));
    ASSERT_TRUE(settle());
    zuno::PhotoEditController* editor = screen()->editor();
    auto* canvas = find<zuno::PhotoCanvas>(QStringLiteral("photoCanvas"));
    ASSERT_NE(canvas, nullptr);
    // In canvas coordinates, as the mouse events below need them.
    const QRectF r = canvas->viewRect();
    ASSERT_FALSE(r.isEmpty());

    ASSERT_TRUE(press(QStringLiteral("toolDraw")));
    EXPECT_EQ(screen()->tool(), MediaComposerTool::draw);
    // arg() writes the number in decimal, so the button looked for is inkSwatch4294929259.
    ASSERT_TRUE(press(QStringLiteral("inkSwatch%1").arg(0xFFFF6B6Bu)));
    QTest::mouseClick(canvas, Qt::LeftButton, {}, r.center().toPoint());
    ASSERT_EQ(editor->strokes().size(), 1u) << "a tap leaves a dot";
    EXPECT_EQ(editor->strokes()[0].color, QColor::fromRgba(0xFFFF6B6B));
    // Five pixels left of the picture but at its middle height, so only the horizontal position is
    // outside.
    QTest::mouseClick(canvas, Qt::LeftButton, {}, QPoint(int(r.left()) - 5, int(r.center().y())));
    EXPECT_EQ(editor->strokes().size(), 1u) << "outside the picture nothing happens";

    ASSERT_TRUE(press(QStringLiteral("toolCrop")));
    ASSERT_TRUE(press(QStringLiteral("aspect1x1")));
    EXPECT_EQ(editor->aspect(), 1.0);
    ASSERT_TRUE(press(QStringLiteral("photoRotate")));
    EXPECT_FALSE(editor->aspect()) << "a turn frees the aspect";
    EXPECT_TRUE(find(QStringLiteral("aspectFree"))->isChecked()) << "the chips follow";
    ASSERT_TRUE(press(QStringLiteral("aspectFree")));
    // A second press on a checkable button could switch it off and leave no chip chosen.
    EXPECT_TRUE(find(QStringLiteral("aspectFree"))->isChecked()) << "choosing the current aspect keeps it chosen";
    EXPECT_FALSE(find(QStringLiteral("aspect1x1"))->isChecked());
    // Read again, because the turn and the crop tool may have moved the picture since the first
    // reading.
    const QRectF frame = canvas->viewRect();
    // Two pixels inside the corner, to take hold of the crop frame's top left handle. Dragging it
    // a quarter of the way in puts the crop's left edge at 0.25; the tolerance covers the two
    // pixels and rounding.
    QTest::mousePress(canvas, Qt::LeftButton, {}, frame.topLeft().toPoint() + QPoint(2, 2));
    QTest::mouseMove(canvas, (frame.topLeft() + QPointF(frame.width() / 4, frame.height() / 4)).toPoint());
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, (frame.topLeft() + QPointF(frame.width() / 4, frame.height() / 4)).toPoint());
    EXPECT_NEAR(editor->crop().left(), 0.25, 0.02);
    // Counts by undoing until nothing is left, so the dot, turn and crop are gone afterwards and
    // the text below becomes the only edit.
    const int steps = [&] { int n = 0; while (editor->canUndo()) { editor->undo(); ++n; } return n; }();
    EXPECT_EQ(steps, 3) << "dot, turn and one crop drag (a square aspect of a square photo changes nothing)";
    ASSERT_TRUE(press(QStringLiteral("cropDone")));
    EXPECT_EQ(screen()->tool(), MediaComposerTool::none);

    ASSERT_TRUE(press(QStringLiteral("toolText")));
    QTest::mouseClick(canvas, Qt::LeftButton, {}, canvas->viewRect().center().toPoint());
    ASSERT_TRUE(testsupport::waitUntil([&] { return overlay(QStringLiteral("photoTextLayer")) != nullptr; }));
    ASSERT_TRUE(press(QStringLiteral("photoTextConfirm")));
    EXPECT_NE(overlay(QStringLiteral("photoTextLayer")), nullptr) << "an empty text keeps the dialog open";
    QTest::keyClicks(find<QPlainTextEdit>(QStringLiteral("photoTextField")), QStringLiteral("  Hi there "));
    ASSERT_TRUE(press(QStringLiteral("photoTextConfirm")));
    ASSERT_TRUE(testsupport::waitUntil([&] { return editor->texts().size() == 1; }));
    EXPECT_EQ(editor->texts()[0].text, QStringLiteral("Hi there"));
    // Undoing the dot did not undo the choice of ink.
    EXPECT_EQ(editor->texts()[0].color, QColor::fromRgba(0xFFFF6B6B)) << "in the ink colour";
    EXPECT_FALSE(screen()->toolSettings().inkPicked);
    ASSERT_TRUE(sendAndWait(out));
    EXPECT_EQ(out->result->editedMime, QStringLiteral("image/png"));
}

} // namespace
} // namespace mediatest
