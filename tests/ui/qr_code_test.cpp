/*
 * Encodes texts as QR codes, draws them through the painter or the widget, and judges the result
 * by decoding it or by reading single pixels. The pixel tests draw with paintCode and find their
 * spots with moduleCentre, which relies on a quiet zone of two modules on each side. The widget
 * tests show a view and let events run before they look at it, because painting is driven by the
 * event loop. Repainting is checked both as the painter's own decision and as the widget's count
 * of paints.
 */
#include "ui/qr_code.h"

#include "support/qr_decode.h"
#include "support/run_task.h"

#include <QApplication>
#include <QPainter>

#include <gtest/gtest.h>

using namespace zuno;
using testsupport::decodeQr;

namespace {

// Also expected from the default style: the quiet zone test paints with an empty style and
// compares the first eye with this colour.
const QColor kInk(0xFF14202Au);

QImage paintCode(const QrCodePainter& painter, int side = 260) {
    QImage image(side, side, QImage::Format_ARGB32);
    // Starting from transparent means that any opaque white found later was put there by the
    // painter.
    image.fill(Qt::transparent);
    QPainter p(&image);
    painter.paint(p, side);
    return image;
}

// The pixel at the centre of module (row, column) of an n-module code drawn `side` wide.
QColor moduleCentre(const QImage& image, int n, int row, int column, qreal dx = 0.5, qreal dy = 0.5) {
    // The side of one module: n modules plus two of quiet zone at each end. With n = 25 and a
    // width of 580 it is 20 px, so the centre of module (0, 0) is at 2 * 20 + 10 = 50. Smaller dx
    // and dy move the spot towards the module's top-left corner.
    const qreal a = qreal(image.width()) / (n + 4);
    return image.pixelColor(int(2 * a + (column + dx) * a), int(2 * a + (row + dy) * a));
}

// Compares red, green and blue separately and leaves alpha out. With the default tolerance a
// channel of 20 matches 44 but not 45.
bool near(const QColor& a, const QColor& b, int tolerance = 24) {
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance &&
           qAbs(a.blue() - b.blue()) <= tolerance;
}

// The first dark data module outside the eyes whose upper, left and upper-left
// neighbours are light, so nothing else covers its top-left corner.
std::pair<int, int> loneDarkModule(const QrMatrix& m) {
    const int n = m.size;
    // An eye takes 7 modules and a light separator one more, so indices 0 to 7 and the last 8 are
    // skipped on both axes. This also keeps r - 1 and c - 1 inside the matrix.
    for (int r = 8; r < n - 8; ++r)
        for (int c = 8; c < n - 8; ++c)
            if (m.isDark(r, c) && !m.isDark(r - 1, c) && !m.isDark(r, c - 1) && !m.isDark(r - 1, c - 1))
                return {r, c};
    // Marks that no such module exists; callers must check for it before they turn the pair into a
    // position.
    return {-1, -1};
}

} // namespace

// The texts range from a short link to 400 characters and include Cyrillic, so the round trip
// covers different code sizes and text outside Latin.
TEST(QrCode, DecodesBackAtBothCorrectionLevels) {
    const QString texts[] = {
        QStringLiteral("https://zuno.chat/login/AbCdEfGhIjKlMnOpQrStUv-_0123456789"),
        QStringLiteral("https://zuno.chat/u/anna"),
        QStringLiteral("Привет, мир — QR"),
        QString(400, u'x'),
    };
    for (const QString& text : texts) {
        for (bool logo : {false, true}) {
            SCOPED_TRACE(text.left(40).toStdString() + (logo ? " with logo" : " plain"));
            ZunoQrCode view(text, 260, {}, logo);
            view.show();
            QApplication::processEvents();
            // The view as drawn, logo included: the logo must leave the code readable.
            const auto decoded = decodeQr(view.toImage(2.0));
            ASSERT_TRUE(decoded);
            EXPECT_EQ(decoded->text, text);
            // The logo hides some modules, so the code under it needs the highest level of error
            // correction, H, instead of M.
            EXPECT_EQ(decoded->ecLevel, logo ? u"H" : u"M");
        }
    }
}

TEST(QrCode, TheLogoFlagPicksTheStrongerCode) {
    const QString text = QStringLiteral("https://zuno.chat/u/anna");
    const auto m = encodeQr(text, false);
    const auto h = encodeQr(text, true);
    ASSERT_TRUE(m && h);
    // A QR code has 17 + 4 * version modules a side, for example 21 or 25.
    EXPECT_EQ((m->size - 17) % 4, 0);
    // The stronger level spends more modules on correction, so the same text can need a larger
    // code but not a smaller one.
    EXPECT_GE(h->size, m->size);
    EXPECT_NE(m->dark, h->dark);
    // The painter must hand its logo flag on to the encoder, or the logo would cover a code of the
    // weaker level.
    EXPECT_EQ(QrCodePainter(text, {}, true).matrix()->dark, h->dark);
}

TEST(QrCode, TooLongATextDrawsTheFailureMarker) {
    // Even the largest QR code holds fewer than 3000 bytes, so 8000 letters cannot be encoded at
    // any level.
    const QString text(8000, u'z');
    EXPECT_FALSE(encodeQr(text, false));
    const QImage image = paintCode(QrCodePainter(text, {}, false), 200);
    // The margin stays white, while the three red points further down lie on one diagonal from the
    // top left to the bottom right.
    EXPECT_EQ(image.pixelColor(3, 3), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(196, 100), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(9, 9), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(100, 100), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(190, 190), QColor(Qt::red));
}

TEST(QrCode, QuietZoneOfTwoModulesOnWhite) {
    const QrCodePainter painter(QStringLiteral("quiet"), {}, false);
    const int n = painter.matrix()->size;
    // Ten pixels per module: the quiet zone covers pixels 0 to 19, and the first eye begins at 20.
    const QImage image = paintCode(painter, (n + 4) * 10);
    for (int x : {0, 5, 19})
        EXPECT_EQ(image.pixelColor(x, x), QColor(Qt::white)) << x;
    EXPECT_TRUE(near(image.pixelColor(21, 21), kInk)); // the first eye starts at 2 modules
}

TEST(QrCode, ShapesOfEyesAndModules) {
    const QString text = QStringLiteral("https://zuno.chat/u/shape-test");
    struct Row {
        QrModuleShape shape;
        bool sharpEyeCorner;
        bool filledModuleCorner;
    };
    const Row rows[] = {
        {QrModuleShape::square, true, true},
        {QrModuleShape::rounded, false, false},
        {QrModuleShape::dots, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(int(row.shape));
        const QrCodePainter painter(text, {kInk, std::nullopt, row.shape}, false);
        const QrMatrix& m = *painter.matrix();
        const QImage image = paintCode(painter, (m.size + 4) * 20);
        // The outer corner of the top-left eye.
        EXPECT_EQ(near(moduleCentre(image, m.size, 0, 0, 0.08, 0.08), kInk), row.sharpEyeCorner);
        // The eye's middle is always filled, its ring always white.
        EXPECT_TRUE(near(moduleCentre(image, m.size, 3, 3), kInk));
        // Row 1, column 3 lies in the light ring between the eye's dark frame and its 3 by 3
        // middle.
        EXPECT_EQ(moduleCentre(image, m.size, 1, 3), QColor(Qt::white));
        // A lone data module: its centre is dark; its corner only for squares.
        const auto [r, c] = loneDarkModule(m);
        // Going on with -1 would sample the quiet zone instead of a module.
        ASSERT_GE(r, 0);
        EXPECT_TRUE(near(moduleCentre(image, m.size, r, c), kInk));
        // At 20 px per module 0.04 is 0.8 px, which is cut down to the module's first pixel. Only
        // a square reaches that far into the corner.
        EXPECT_EQ(near(moduleCentre(image, m.size, r, c, 0.04, 0.04), kInk), row.filledModuleCorner);
    }
}

TEST(QrCode, EyeColourPaintsOnlyTheEyes) {
    const QString text = QStringLiteral("https://zuno.chat/u/eyes");
    const QColor accent(0xFFE53935u);
    const QrCodePainter coloured(text, {kInk, accent, QrModuleShape::rounded}, false);
    const QrMatrix& m = *coloured.matrix();
    const auto [r, c] = loneDarkModule(m);
    ASSERT_GE(r, 0);
    const QImage withEyes = paintCode(coloured, (m.size + 4) * 12);
    // An eye's middle is 3 modules in from its edge, so the far ones are at size - 4. The bottom
    // right corner has no eye.
    for (const auto& [er, ec] : {std::pair{3, 3}, std::pair{3, m.size - 4}, std::pair{m.size - 4, 3}})
        EXPECT_TRUE(near(moduleCentre(withEyes, m.size, er, ec), accent));
    EXPECT_TRUE(near(moduleCentre(withEyes, m.size, r, c), kInk));

    // The same text without an eye colour: the eyes fall back to the ink.
    const QImage plain = paintCode(QrCodePainter(text, {kInk, std::nullopt, QrModuleShape::rounded}, false),
                                   (m.size + 4) * 12);
    EXPECT_TRUE(near(moduleCentre(plain, m.size, 3, 3), kInk));
}

TEST(QrCode, RepaintsOnlyWhenSomethingDrawnChanges) {
    const QString text = QStringLiteral("repaint");
    const QrCodePainter base(text, {kInk, std::nullopt, QrModuleShape::dots}, false);
    struct Row {
        const char* what;
        QrCodePainter next;
        bool repaint;
    };
    // Styles are compared by value and not by how they look: an eye colour equal to the ink draws
    // the same picture as none, and still asks for a repaint.
    const Row rows[] = {
        {"an equal new style", QrCodePainter(text, {QColor(0xFF14202Au), std::nullopt, QrModuleShape::dots}, false), false},
        {"other data", QrCodePainter(QStringLiteral("other"), base.style(), false), true},
        {"other colour", QrCodePainter(text, {Qt::black, std::nullopt, QrModuleShape::dots}, false), true},
        {"an eye colour", QrCodePainter(text, {kInk, kInk, QrModuleShape::dots}, false), true},
        {"other shape", QrCodePainter(text, {kInk, std::nullopt, QrModuleShape::square}, false), true},
        {"the logo", QrCodePainter(text, base.style(), true), true},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.next.shouldRepaint(base), row.repaint) << row.what;
    // Styles that compare equal must hash alike to work as keys.
    EXPECT_EQ(qHash(rows[0].next.style()), qHash(base.style()));

    ZunoQrCode view(text, 200, base.style());
    view.show();
    // The first paint has to be over before the count is taken, or it would pass for a repaint
    // later on.
    ASSERT_TRUE(testsupport::waitUntil([&] { return view.paintCount() > 0; }));
    const int painted = view.paintCount();
    // A separate object with equal values, so only a comparison by value can keep the view from
    // repainting.
    view.setStyle(QrCodeStyle{QColor(0xFF14202Au), std::nullopt, QrModuleShape::dots});
    view.setData(text);
    testsupport::processQueuedEvents(); // a repaint asked for would be a posted update request by now
    EXPECT_EQ(view.paintCount(), painted);
    // A real change must move the counter, which shows that the unchanged count above means
    // something.
    view.setStyle(QrCodeStyle{kInk, std::nullopt, QrModuleShape::square});
    EXPECT_TRUE(testsupport::waitUntil([&] { return view.paintCount() > painted; }));
}

TEST(QrCode, MissingLogoAssetShowsTheGradientTile) {
    // No asset ships with the tests: the logo is the gradient tile in a white disc.
    ZunoQrCode view(QStringLiteral("https://zuno.chat/u/logo"), 300, {}, true);
    view.show();
    QApplication::processEvents();
    const QImage image = view.toImage();
    // The logo's disc is 72 px across around the centre at 150, so it spans 114 to 186. The spots
    // checked below are at x = 126 for the tile and y = 117 for the white rim.
    const qreal disc = 0.24 * 300;
    const QColor tile = image.pixelColor(int(150 - 0.33 * disc), 150);
    EXPECT_GT(tile.blue(), 200);
    EXPECT_GT(tile.blue(), tile.red() + 60);
    // Between the tile's rounded corner and the disc's edge: the white disc.
    EXPECT_EQ(image.pixelColor(150, int(150 - 0.45 * disc)), QColor(Qt::white));
    EXPECT_FALSE(appIconPixmap(72).isNull());
}
