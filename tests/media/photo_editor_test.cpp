/*
 * Checks the photo editor from its geometry up to finished pixels. Edits go through
 * PhotoEditController, which holds crop, strokes and texts as fractions of the photo as it is
 * currently turned and flipped, so a turn or flip has to rewrite them all. The crop rules are also
 * tested on their own as plain functions. The rendering tests paint known colours, export or draw
 * them, and read pixels back. Tasks are run to their end inside the test, so the results can be
 * compared straight away.
 */
#include "core/errors.h"
#include "media/photo_editor.h"
#include "media/photo_editor_render.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImageReader>
#include <QPainter>
#include <QSignalSpy>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

namespace {

using namespace zuno;
using photo_geometry::cropHandleAt;
using photo_geometry::resizeCropNormalized;

// Builds a rectangle from its four edges, where the four-number QRectF constructor takes a width
// and a height: sides(0.2, 0.2, 0.6, 0.6) is 0.4 wide. Edges may be given in the wrong order,
// which the clamp test uses.
QRectF sides(double l, double t, double r, double b) { return QRectF(QPointF(l, t), QPointF(r, b)); }

// Compares edges with a small tolerance, since crops come out of chains of additions and
// subtractions on doubles.
void expectNear(const QRectF& a, const QRectF& b, const char* what, double eps = 1e-9) {
    EXPECT_NEAR(a.left(), b.left(), eps) << what;
    EXPECT_NEAR(a.top(), b.top(), eps) << what;
    EXPECT_NEAR(a.right(), b.right(), eps) << what;
    EXPECT_NEAR(a.bottom(), b.bottom(), eps) << what;
}

// Four quadrants of distinct colours, so a render shows which part of the
// source landed where.
QImage quadrants(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    QPainter p(&image);
    p.fillRect(0, 0, w / 2, h / 2, Qt::red);
    // The right and lower parts take the remainder, so an odd size leaves no unpainted column or
    // row: a width of 5 splits into 2 and 3.
    p.fillRect(w / 2, 0, w - w / 2, h / 2, Qt::green);
    p.fillRect(0, h / 2, w / 2, h - h / 2, Qt::blue);
    p.fillRect(w / 2, h / 2, w - w / 2, h - h / 2, Qt::yellow);
    return image;
}

// Runs the event loop until the task is done and hands back its value, so a test body can stay an
// ordinary function.
template <typename T>
T run(QCoro::Task<T> task) {
    return QCoro::waitFor(std::move(task));
}

// Data that cannot be decoded gives a null image, so callers that rely on the pixels check for
// that first.
QImage decodePng(const QByteArray& png) {
    QImage image;
    image.loadFromData(png, "PNG");
    return image;
}

QByteArray encoded(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

TEST(PhotoEditController, TurnsAndFlipsCarryCropPointsAndTexts) {
    PhotoEditController c(QImage(400, 300, QImage::Format_RGB32), QString());
    c.setCrop(sides(0.1, 0.2, 0.5, 0.9));
    c.beginStroke({0.2, 0.3}, Qt::red, 0.01);
    c.extendStroke({0.4, 0.6});
    c.endStroke();
    c.addText(Qt::white, {0.7, 0.1}, QStringLiteral("hi"), 0.07);
    c.setAspect(1.0);
    // Read back after setAspect, because the crop set above is 160 by 210 pixels and had to change
    // to become square.
    const QRectF crop = c.crop();

    c.rotateCw();
    EXPECT_EQ(c.quarterTurns(), 1);
    EXPECT_EQ(c.rotatedWidth(), 300);
    EXPECT_FALSE(c.aspect()) << "a turn frees the aspect";
    // A clockwise turn takes (x, y) to (1 - y, x). The old bottom edge becomes the left one and
    // the old left edge the top. The stroke point (0.2, 0.3) goes to (0.7, 0.2) by the same rule.
    expectNear(c.crop(), sides(1 - crop.bottom(), crop.left(), 1 - crop.top(), crop.right()), "turned crop");
    EXPECT_NEAR(c.strokes()[0].points[0].x(), 1 - 0.3, 1e-12);
    EXPECT_NEAR(c.strokes()[0].points[0].y(), 0.2, 1e-12);
    // Together with the turn above this makes four, which must lead back to the start for crop and
    // texts alike.
    for (int i = 0; i < 3; ++i)
        c.rotateCw();
    EXPECT_EQ(c.quarterTurns(), 0);
    expectNear(c.crop(), crop, "four turns");
    EXPECT_NEAR(c.texts()[0].position.x(), 0.7, 1e-12);

    c.setAspect(0.8);
    const QRectF fixed = c.crop();
    c.flipHorizontal();
    EXPECT_TRUE(c.flipped());
    // Mirroring swaps the roles of left and right: the new left edge is 1 minus the old right one.
    // Width and height do not change, so the chosen aspect still holds, unlike after a turn.
    expectNear(c.crop(), sides(1 - fixed.right(), fixed.top(), 1 - fixed.left(), fixed.bottom()), "flipped crop");
    EXPECT_NEAR(c.texts()[0].position.x(), 0.3, 1e-12);
    c.flipHorizontal();
    EXPECT_FALSE(c.flipped());
    expectNear(c.crop(), fixed, "two flips");
    EXPECT_EQ(c.aspect(), 0.8) << "a flip keeps the aspect";
}

// The flip is applied after the source's turns. Turning a mirrored picture clockwise equals
// turning the source counterclockwise and then mirroring it, so the count goes down by one modulo
// 4: 0 becomes 3, 1 becomes 0, 3 becomes 2.
TEST(PhotoEditController, TurnOfAFlippedPhotoTurnsTheSourceTheOtherWay) {
    struct Row {
        int turnsBefore;
        int expected;
    };
    for (const Row& r : {Row{0, 3}, Row{1, 0}, Row{3, 2}}) {
        PhotoEditController c(QImage(40, 30, QImage::Format_RGB32), QString());
        for (int i = 0; i < r.turnsBefore; ++i)
            c.rotateCw();
        c.flipHorizontal();
        c.rotateCw();
        EXPECT_EQ(c.quarterTurns(), r.expected) << r.turnsBefore;
    }
}

TEST(PhotoEditController, AspectChoices) {
    PhotoEditController c(QImage(400, 200, QImage::Format_RGB32), QString());
    QSignalSpy spy(&c, &PhotoEditController::changed);
    c.setAspect(std::nullopt);
    EXPECT_EQ(spy.count(), 0) << "the current value does nothing";
    EXPECT_FALSE(c.canUndo());
    c.setAspect(1.0);
    // The largest centred square is 200 of 400 pixels wide, so half the width, starting at a
    // quarter.
    expectNear(c.crop(), QRectF(0.25, 0, 0.5, 1), "square of 2:1");
    EXPECT_TRUE(c.canUndo());
    c.setAspect(1.0);
    c.setAspect(std::nullopt);
    expectNear(c.crop(), QRectF(0.25, 0, 0.5, 1), "free keeps the crop");
    c.setAspect(1.0);
    // A single undo reaches the full crop. The later aspect calls left the crop as it was, so they
    // added no steps of their own.
    c.undo();
    EXPECT_FALSE(c.aspect()) << "undo leaves no aspect";
    EXPECT_TRUE(photo_geometry::isFullCrop(c.crop()));
}

TEST(PhotoEditController, UndoKeepsFortyStepsAndANewStepDropsRedo) {
    PhotoEditController c(QImage(10, 10, QImage::Format_RGB32), QString());
    // One flip more than the history holds. After 40 undos the state is the one following the
    // first flip, hence still flipped.
    for (int i = 0; i < 41; ++i)
        c.flipHorizontal();
    int undone = 0;
    while (c.canUndo()) {
        c.undo();
        ++undone;
    }
    EXPECT_EQ(undone, 40);
    EXPECT_TRUE(c.flipped()) << "the oldest step is gone";
    // Brings back one of the forty undone steps; the others stay available until the turn, as a
    // new step, discards them.
    c.redo();
    EXPECT_TRUE(c.canRedo());
    c.rotateCw();
    EXPECT_FALSE(c.canRedo());
}

TEST(PhotoEditController, StrokesTextsAndGestures) {
    PhotoEditController c(QImage(100, 100, QImage::Format_RGB32), QString());
    c.beginStroke({0.5, 0.5}, Qt::red, 0.01);
    // The point is 0.0005 away from the last one and is dropped, so the stroke keeps a single
    // point and is still recorded as a tap.
    c.extendStroke({0.5005, 0.5}); // too close to count
    c.endStroke();
    ASSERT_EQ(c.strokes().size(), 1u);
    EXPECT_EQ(c.strokes()[0].points.size(), 1u);
    EXPECT_TRUE(c.hasEdits());
    c.undo();
    EXPECT_FALSE(c.hasEdits()) << "a tap is one step";
    c.extendStroke({0.1, 0.1}); // no stroke under way
    EXPECT_TRUE(c.strokes().empty());

    const PhotoText a = c.addText(Qt::white, {0.5, 0.5}, QStringLiteral("a"), 0.07);
    const PhotoText b = c.addText(Qt::white, {0.5, 0.5}, QStringLiteral("b"), 0.07);
    EXPECT_EQ(b.id, a.id + 1);
    // A missing text argument means that the text stays; colour and size are replaced.
    c.updateText(b.id, Qt::red, std::nullopt, 0.1);
    EXPECT_EQ(c.textById(b.id)->text, QStringLiteral("b"));
    EXPECT_EQ(c.textById(b.id)->color, QColor(Qt::red));
    // An unknown id changes nothing and records no step, which the undo further down relies on.
    c.updateText(99, Qt::red, QStringLiteral("x"), 0.1);
    c.removeText(99);
    EXPECT_EQ(c.texts().size(), 2u);

    // Moves between beginAction and commitAction count as one step, and only if the end differs
    // from the start.
    c.beginAction();
    c.moveText(a.id, {1.4, -0.2});
    EXPECT_EQ(c.textById(a.id)->position, QPointF(1, 0)) << "clamped into the photo";
    c.moveText(a.id, {0.5, 0.5});
    const bool before = c.canRedo();
    c.commitAction();
    // Takes back the change of size from 0.07 to 0.1, the last real step, and thereby shows that
    // neither the drag nor the calls with id 99 were recorded.
    c.undo();
    EXPECT_EQ(c.textById(b.id)->size, 0.07) << "a drag back to its start recorded nothing";
    EXPECT_NE(before, c.canRedo());

    // These two undos remove both texts. A new id is one above the highest present, so with none
    // left it starts at 1 again.
    c.undo();
    c.undo();
    const PhotoText again = c.addText(Qt::white, {0.2, 0.2}, QStringLiteral("c"), 0.07);
    EXPECT_EQ(again.id, 1) << "ids go on from the texts present";
}

TEST(PhotoGeometry, ClampFullAndAspectCrops) {
    struct Clamp {
        QRectF in, out;
    };
    // In turn: edges are cut to 0..1, edges in the wrong order are swapped, and a crop that is too
    // small grows to 0.02 on each axis, so 0.5..0.505 becomes 0.5..0.52.
    for (const Clamp& r : {Clamp{sides(-0.5, 0.2, 0.7, 1.5), sides(0, 0.2, 0.7, 1)},
                           Clamp{sides(0.8, 0.9, 0.3, 0.1), sides(0.3, 0.1, 0.8, 0.9)},
                           Clamp{sides(0.5, 0.5, 0.5, 0.505), sides(0.5, 0.5, 0.52, 0.52)}})
        expectNear(photo_geometry::clampCrop(r.in), r.out, "clamp");

    struct Full {
        QRectF crop;
        bool full;
    };
    // Each edge may be off by less than 1e-4. The limit itself no longer counts as full, as the
    // fourth row shows.
    for (const Full& r : {Full{QRectF(0, 0, 1, 1), true}, Full{QRectF(0.00009, 0, 1, 1), true},
                          Full{QRectF(0, 0, 1.00011, 1), false}, Full{QRectF(1e-4, 0, 1, 1), false}, Full{QRectF(0, 0, 0.9, 1), false}})
        EXPECT_EQ(photo_geometry::isFullCrop(r.crop), r.full) << r.crop.width();

    expectNear(photo_geometry::cropForAspect(400, 200, 1.0), QRectF(0.25, 0, 0.5, 1), "wide image, square");
    // At 4:1 the full 400 pixels of width need 100 of the 200 in height, so half of it, centred
    // from 0.25.
    expectNear(photo_geometry::cropForAspect(400, 200, 4.0), QRectF(0, 0.25, 1, 0.5), "wide image, wider crop");
}

TEST(PhotoGeometry, CropDrags) {
    const QRectF start = sides(0.2, 0.2, 0.6, 0.6);
    struct Row {
        const char* what;
        std::optional<double> aspect;
        QPointF delta;
        CropHandle handle;
        QRectF expected;
    };
    // A move keeps the size and stops at the border: of 0.9 to the right only 0.4 fits. A free
    // edge halts 0.06 before the opposite one. With an aspect, the corner opposite the handle is
    // the anchor and the larger distance counts: topLeft dragged to (0.8, 0.7) lies 0.2 and 0.1
    // past the anchor (0.6, 0.6), giving a crop of 0.2 on the far side.
    const Row rows[] = {
        {"none", {}, {0.3, 0.3}, CropHandle::none, start},
        {"move stops at the edge", {}, {0.9, -0.5}, CropHandle::move, sides(0.6, 0, 1, 0.4)},
        {"free left edge", {}, {-0.1, 0.5}, CropHandle::left, sides(0.1, 0.2, 0.6, 0.6)},
        {"free corner", {}, {0.1, 0.2}, CropHandle::bottomRight, sides(0.2, 0.2, 0.7, 0.8)},
        {"free side stops 0.06 short", {}, {0.9, 0}, CropHandle::left, sides(0.54, 0.2, 0.6, 0.6)},
        {"free top past bottom", {}, {0, 0.9}, CropHandle::top, sides(0.2, 0.54, 0.6, 0.6)},
        {"free right clamps", {}, {0.9, 0}, CropHandle::right, sides(0.2, 0.2, 1, 0.6)},
        {"aspect ignores edges", 1.0, {0.1, 0}, CropHandle::left, start},
        {"aspect corner grows", 1.0, {0.1, 0.05}, CropHandle::bottomRight, sides(0.2, 0.2, 0.7, 0.7)},
        {"aspect corner swings past the anchor", 1.0, {0.6, 0.5}, CropHandle::topLeft, sides(0.6, 0.6, 0.8, 0.8)},
    };
    for (const Row& r : rows)
        expectNear(resizeCropNormalized(r.aspect, r.delta, r.handle, 100, 100, start), r.expected, r.what);

    // A 2:1 image with aspect 1: a normalised height of 1 is half the width.
    const QRectF wide = resizeCropNormalized(1.0, {0.5, 0.5}, CropHandle::bottomRight, 100, 200, sides(0, 0, 0.2, 0.4));
    // The height comes before the width in the call: 100, then 200. The corner is dragged to (0.7,
    // 0.9), which is 140 by 90 pixels. A square of 140 would not fit into the height of 100, so
    // both sides must be held back together.
    EXPECT_NEAR(wide.width() * 200, wide.height() * 100, 1e-9) << "square in pixels";
    EXPECT_LE(wide.bottom(), 1 + 1e-9);
}

TEST(PhotoGeometry, HandlesUnderThePointer) {
    const QRectF big(100, 100, 200, 200);
    struct Row {
        QRectF rect;
        QPointF p;
        bool cornersOnly;
        CropHandle expected;
    };
    // An edge is caught from some way off, 22 pixels in the fourth row but not 50. With
    // cornersOnly the sides are no handles: a point there is inside, which moves the crop, or
    // outside, which does nothing. In the 20-pixel rectangle the centre is equally far from all
    // corners, and topLeft wins over the others and over a move.
    const Row rows[] = {
        {big, {110, 90}, false, CropHandle::topLeft},
        {big, {290, 310}, false, CropHandle::bottomRight},
        {big, {300, 200}, false, CropHandle::right},
        {big, {200, 122}, false, CropHandle::top},
        {big, {299.5, 200}, true, CropHandle::move},
        {big, {300, 200}, true, CropHandle::none}, // the right edge is outside
        {big, {300.5, 200}, true, CropHandle::none},
        {big, {200, 200}, false, CropHandle::move},
        {big, {50, 200}, false, CropHandle::none},
        {QRectF(100, 100, 20, 20), {110, 110}, false, CropHandle::topLeft},
    };
    for (const Row& r : rows)
        EXPECT_EQ(cropHandleAt(r.rect, r.p, r.cornersOnly), r.expected) << r.p.x() << "," << r.p.y();
}

TEST(PhotoDecode, CapsTheLongerSideAndRefusesBrokenData) {
    struct Row {
        QSize source;
        const char* format;
        QSize decoded;
    };
    // The longer side is brought down to 2560 and the other follows: 1000 * 2560 / 3000 is 853.3,
    // so 853. A photo below the cap is not enlarged.
    for (const Row& r : {Row{{4000, 3000}, "JPEG", {2560, 1920}}, Row{{100, 50}, "PNG", {100, 50}},
                         Row{{1000, 3000}, "JPEG", {853, 2560}}}) {
        QImage source(r.source, QImage::Format_RGB32);
        source.fill(Qt::gray);
        const auto image = decodePhotoForEdit(encoded(source, r.format));
        ASSERT_TRUE(image) << r.format;
        EXPECT_EQ(image->size(), r.decoded);
    }
    QByteArray truncated = encoded(quadrants(200, 100), "PNG");
    // The PNG signature and header chunk take 33 bytes, so the size can still be read but the
    // pixels cannot. Refusing this needs a real decode, not just a look at the header.
    truncated.truncate(40);
    for (const QByteArray& bad : {QByteArray(), QByteArray("not a picture"), truncated})
        EXPECT_FALSE(decodePhotoForEdit(bad)) << bad.size();
}

TEST(PhotoEncode, JpegWithPngFallbackLabelledAsPng) {
    const QByteArray png = encoded(quadrants(64, 48), "PNG");
    // True asks for PNG, and the bytes pass through unchanged.
    const EncodedPhoto kept = run(encodeEditedPhoto(png, true));
    EXPECT_EQ(kept.bytes, png);
    EXPECT_EQ(kept.mime, "image/png");
    const EncodedPhoto jpeg = run(encodeEditedPhoto(png, false));
    EXPECT_EQ(jpeg.mime, "image/jpeg");
    // FF D8 opens a JPEG stream, so the label is checked against the content.
    EXPECT_TRUE(jpeg.bytes.startsWith("\xFF\xD8"));
    const QByteArray broken("\x89PNG broken");
    // Data that cannot be decoded cannot become a JPEG either. It comes back as it was instead of
    // raising an error.
    const EncodedPhoto fallback = run(encodeEditedPhoto(broken, false));
    EXPECT_EQ(fallback.bytes, broken);
    EXPECT_EQ(fallback.mime, "image/png") << "the bytes are still PNG";
}

TEST(PhotoRender, ExportSizeAndContentFollowCropTurnsAndFlip) {
    // 0.3 * 2560 is 768 and 0.5 * 1920 is 960: the crop's fractions apply to the given width and
    // height.
    EXPECT_EQ(exportSize(QRectF(0, 0, 0.3, 0.5), 2560, 1920), QSize(768, 960));
    struct Row {
        const char* what;
        int turns;
        bool flipFirst;
    };
    // The red quadrant is cropped first; whatever turns and flips follow, the
    // export still shows the red quadrant only.
    for (const Row& r : {Row{"turn", 1, false}, Row{"flip", 0, true}, Row{"flip then turn", 1, true},
                         Row{"flip then three turns", 3, true}}) {
        PhotoEditController c(quadrants(200, 100), QString());
        // Spans 0.05..0.45 by 0.1..0.4, wholly inside the red quadrant, which ends at 0.5 on both
        // axes.
        c.setCrop(QRectF(0.05, 0.1, 0.4, 0.3));
        if (r.flipFirst)
            c.flipHorizontal();
        for (int i = 0; i < r.turns; ++i)
            c.rotateCw();
        const QImage out = decodePng(run(c.exportPng()));
        ASSERT_FALSE(out.isNull()) << r.what;
        // The size follows the turned photo. The crop is 80 by 30 pixels at first; after one turn
        // the photo is 100 by 200 and the export 30 by 80.
        EXPECT_EQ(out.size(), exportSize(c.crop(), c.rotatedWidth(), c.rotatedHeight())) << r.what;
        // Two opposite corners, one pixel in from the border. A crop that was shifted or mirrored
        // wrongly would bring in another colour at one of them.
        for (const QPoint probe : {QPoint(1, 1), QPoint(out.width() - 2, out.height() - 2)})
            EXPECT_EQ(QColor(out.pixel(probe)), QColor(Qt::red)) << r.what;
    }
}

TEST(PhotoRender, ExportForSendingIsJpegOrPng) {
    PhotoEditController c(quadrants(200, 100), QString());
    c.rotateCw();
    const EncodedPhoto jpeg = run(c.exportForSending(false));
    EXPECT_EQ(jpeg.mime, "image/jpeg");
    const QImage sent = QImage::fromData(jpeg.bytes, "JPEG");
    // The crop is full, so the 200 by 100 photo is sent whole, with its sides swapped by the turn.
    EXPECT_EQ(sent.size(), QSize(100, 200));
    const EncodedPhoto png = run(c.exportForSending(true));
    EXPECT_EQ(png.mime, "image/png");
    // Compares decoded pixels, since equal pictures need not have equal PNG bytes.
    EXPECT_EQ(decodePng(png.bytes), decodePng(run(c.exportPng()))) << "the same picture as the export";
}

TEST(PhotoRender, StrokesDotsAndTexts) {
    QImage white(1000, 1000, QImage::Format_RGB32);
    white.fill(Qt::white);
    PhotoEditController c(white, QString());
    c.beginStroke({0.5, 0.5}, Qt::black, 0.001); // 1 px wide: a dot of radius 0.6
    c.endStroke();
    c.beginStroke({0.1, 0.1}, Qt::blue, 0.02);
    c.extendStroke({0.9, 0.1});
    c.endStroke();
    const QImage out = decodePng(run(c.exportPng()));
    // The centre falls on a pixel corner, so a dot of radius 0.6 covers only about 28% of this
    // pixel. Blended black on white that leaves about 183, which is why the check is not for pure
    // black.
    EXPECT_LT(qRed(out.pixel(500, 500)), 200) << "the dot is drawn";
    EXPECT_EQ(QColor(out.pixel(503, 500)), QColor(Qt::white)) << "and no larger than its radius";
    // The line is 0.02 * 1000 = 20 pixels wide and centred on y = 100, so this pixel is fully
    // covered and y = 200 is untouched.
    EXPECT_EQ(QColor(out.pixel(500, 100)), QColor(Qt::blue));
    EXPECT_EQ(QColor(out.pixel(500, 200)), QColor(Qt::white));

    const PhotoTextPainter one(QStringLiteral("short"), QString(), 40, 1000);
    const PhotoTextPainter wrapped(QStringLiteral("a long line of words that will not fit"), QString(), 40, 200);
    EXPECT_NEAR(one.size().height(), 48, 0.5) << "line height 1.2";
    // One line is 48 pixels high, so anything above 96 means that the text broke into at least
    // three lines.
    EXPECT_GT(wrapped.size().height(), 2 * one.size().height());
    EXPECT_LE(wrapped.size().width(), 200.5);
}

TEST(PhotoRender, CropFrameDimsTheOutsideButKeepsOverlaysVisible) {
    QImage white(200, 200, QImage::Format_RGB32);
    white.fill(Qt::white);
    PhotoEditController c(white, QString());
    // The lower right quarter. The stroke below runs from (20, 50) to (80, 50) in pixels and thus
    // lies entirely outside the crop.
    c.setCrop(QRectF(0.5, 0.5, 0.5, 0.5));
    c.beginStroke({0.1, 0.25}, Qt::red, 0.1);
    c.extendStroke({0.4, 0.25});
    c.endStroke();
    QImage view(200, 200, QImage::Format_RGB32);
    view.fill(Qt::black);
    {
        // The inner block ends the painter before the pixels are read.
        QPainter p(&view);
        paintPhotoEditor(p, c, QRectF(0, 0, 200, 200), true);
    }
    // The view is as large as the photo, so the coordinates agree. The points are plain photo
    // above the crop, the middle of the stroke, and the inside of the crop.
    const QColor dimmedWhite(view.pixel(150, 20)), dimmedRed(view.pixel(50, 50)), inside(view.pixel(150, 170));
    EXPECT_EQ(inside, QColor(Qt::white));
    EXPECT_LT(dimmedWhite.red(), 120);
    EXPECT_GT(dimmedRed.red(), 40) << "the stroke shows under the band";
    // Dimmed white has as much green as red. Hardly any green next to visible red proves that this
    // is the stroke and not just the darkened photo.
    EXPECT_LT(dimmedRed.green(), 10);

    QImage cropped(100, 100, QImage::Format_RGB32);
    cropped.fill(Qt::black);
    {
        QPainter p(&cropped);
        // Without the frame the crop's 100 by 100 pixels fill the view, so (50, 50) here is (150,
        // 150) in the photo.
        paintPhotoEditor(p, c, QRectF(0, 0, 100, 100), false);
    }
    EXPECT_EQ(QColor(cropped.pixel(50, 50)), QColor(Qt::white)) << "only the crop, filling the view";
}

} // namespace
