// The chat background: its JSON form, the power saver's say over blur and
// motion, and what the painter draws for each type.
#include "ui/chat_background_painter.h"

#include "core/battery.h"
#include "kit/theme.h"
#include "store/power_saver.h"
#include "support/run_task.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

using namespace zuno;

namespace {

// Answers at once with a default state and declines to watch, so the power saver's result depends
// on its settings and not on the machine running the test.
class StillBattery final : public BatteryProbe {
public:
    QCoro::Task<BatteryState> probe() override { co_return BatteryState{}; }
    bool watch() override { return false; }
    void unwatch() override {}
};

// Paints `bg` over a 200 × 120 area and returns the picture.
QImage paintOnce(ChatBackgroundPainter& painter, QSize size = {200, 120}) {
    QImage out(size, QImage::Format_ARGB32_Premultiplied);
    // Magenta is none of the expected colours, so an area the painter leaves out fails the pixel
    // checks.
    out.fill(Qt::magenta);
    QPainter p(&out);
    painter.paint(p, QRectF(QPointF(0, 0), size));
    return out;
}

// PNG is lossless, so the flat colour comes back exactly after decoding and can be checked by
// pixel.
QString pngBase64(QColor color, QSize size = {64, 32}) {
    QImage img(size, QImage::Format_RGB32);
    img.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "PNG");
    return QString::fromLatin1(bytes.toBase64());
}

// The theme is shared by the whole process. Resetting it in a destructor also covers a test that
// leaves early through a failed ASSERT.
struct ThemeGuard {
    ~ThemeGuard() { kit::applyTheme(kit::buildTheme(kit::Brightness::light, QColor(kit::colors::defaultAccent))); }
};

} // namespace

TEST(ChatBackgroundJson, RoundTripsAndDefaults) {
    ChatBackground bg;
    bg.type = ChatBackgroundType::image;
    bg.imagePath = QStringLiteral("/x/bg_1.jpg");
    bg.imageData = QStringLiteral("AAAA");
    bg.dim = 0.25;
    bg.blur = true;
    EXPECT_EQ(ChatBackground::fromJson(bg.toJson()), bg);
    // A JSON null counts as "nothing stored" and gives the defaults, unlike the bare number 5
    // further down, which throws.
    EXPECT_EQ(ChatBackground::fromJson(nullptr), ChatBackground{});
    const auto plain = ChatBackground{}.toJson();
    EXPECT_FALSE(plain.contains("imagePath"));
    EXPECT_FALSE(plain.contains("imageData"));
    // Comparing the whole dump fixes the key order and the number format as well as the values.
    // Colours are written as decimal ARGB: 4293323758 is 0xFFE6EBEE.
    EXPECT_EQ(plain.dump(), R"({"type":"standard","color1":4293323758,"color2":4291549407,"dim":0.0,"blur":false,"motion":false})");
    // An unknown type reads as standard; a real number colour that is whole still reads.
    const auto odd = ChatBackground::fromJson(nlohmann::ordered_json::parse(R"({"type":"video","color1":4293323758.0})"));
    EXPECT_EQ(odd.type, ChatBackgroundType::standard);
    EXPECT_EQ(odd.color1.rgba(), 0xFFE6EBEEu);
    for (const char* bad : {R"({"color1":"red"})", R"({"dim":"x"})", R"({"blur":1})", R"({"imagePath":3})", R"(5)"}) {
        SCOPED_TRACE(bad);
        // A value of the wrong type is refused, while an unknown type name above is tolerated.
        // Even 1 does not pass for a boolean.
        EXPECT_THROW(ChatBackground::fromJson(nlohmann::ordered_json::parse(bad)), std::invalid_argument);
    }
}

TEST(ChatBackgroundJson, PowerSaverMayTakeBlurAndMotion) {
    PowerSaver saver(std::make_unique<StillBattery>());
    ChatBackground bg;
    bg.blur = true;
    bg.motion = true;
    // With the saver's default settings the background comes back unchanged, so the difference
    // below is due to the one switch.
    EXPECT_EQ(bg.respectPower(saver), bg);
    saver.update([](PowerSettings& s) { s.blur = false; });
    // The result is a separate value. Blur and motion have their own switches, so turning blur off
    // leaves motion on.
    const ChatBackground muted = bg.respectPower(saver);
    EXPECT_FALSE(muted.blur);
    EXPECT_TRUE(muted.motion);
}

TEST(ChatBackgroundPainterTest, EachTypeDrawsItsBase) {
    ThemeGuard guard;
    QWidget host;
    ChatBackgroundPainter painter(&host);
    kit::applyTheme(kit::buildTheme(kit::Brightness::light, QColor(kit::colors::defaultAccent)));
    EXPECT_EQ(paintOnce(painter).pixel(10, 10), 0xFFE6EBEEu);
    kit::applyTheme(kit::buildTheme(kit::Brightness::dark, QColor(kit::colors::defaultAccent)));
    // The painter was not given a new background: the standard fill changes with the theme alone.
    EXPECT_EQ(paintOnce(painter).pixel(10, 10), 0xFF0E1621u) << "standard follows the theme";

    ChatBackground solid;
    solid.type = ChatBackgroundType::solid;
    solid.color1 = QColor::fromRgba(0xFF16241Bu);
    painter.setBackground(solid);
    EXPECT_EQ(paintOnce(painter).pixel(10, 10), 0xFF16241Bu);
    kit::applyTheme(kit::buildTheme(kit::Brightness::light, QColor(kit::colors::defaultAccent)));
    EXPECT_EQ(paintOnce(painter).pixel(10, 10), 0xFF16241Bu) << "solid looks the same in both themes";

    ChatBackground grad = solid;
    grad.type = ChatBackgroundType::gradient;
    grad.color1 = QColor(Qt::black);
    grad.color2 = QColor(Qt::white);
    painter.setBackground(grad);
    const QImage g = paintOnce(painter);
    // The two points lie near opposite corners, so the gradient has to run from color1 at the top
    // left to color2 at the bottom right.
    EXPECT_LT(qGray(g.pixel(1, 1)), 20);
    EXPECT_GT(qGray(g.pixel(198, 118)), 235);

    solid.dim = 0.5;
    solid.color1 = QColor(Qt::white);
    painter.setBackground(solid);
    // White at half dim is 255 * 0.5 = 127.5, hence 128 with a little room for rounding.
    EXPECT_NEAR(qGray(paintOnce(painter).pixel(10, 10)), 128, 2) << "half dimmed";
}

TEST(ChatBackgroundPainterTest, PicturesLoadOffTheUiThreadAndFallBack) {
    ThemeGuard guard;
    kit::applyTheme(kit::buildTheme(kit::Brightness::light, QColor(kit::colors::defaultAccent)));
    QWidget host;
    ChatBackgroundPainter painter(&host);
    ChatBackground bg;
    bg.type = ChatBackgroundType::image;
    // Decoded pictures are kept for the process: a picture of its own each run (repeats
    // included), so this one is really loaded.
    static int run = 0;
    // Green runs from 0x20 to 0x2F, that is 32 to 47, so 16 runs in a row get different data and
    // all stay under the limit of 50 checked below.
    bg.imageData = pngBase64(QColor(0xFF, 0x20 + run++ % 16, 0x20));
    bg.blur = true;
    painter.setBackground(bg);
    EXPECT_EQ(paintOnce(painter).pixel(10, 10), 0xFFE6EBEEu) << "the standard fill while it loads";
    // Made after the first paint, so the test relies on the signal coming through the event loop,
    // which first runs inside wait().
    QSignalSpy ready(&painter, &ChatBackgroundPainter::pictureReady);
    ASSERT_TRUE(ready.wait(5000));
    EXPECT_EQ(painter.picture().width(), 64) << "small data is never scaled up";
    // Blurring a flat colour leaves it as it was in the middle, so the source's red and green can
    // be checked there.
    const QRgb px = paintOnce(painter).pixel(100, 60);
    EXPECT_GT(qRed(px), 240);
    EXPECT_LT(qGreen(px), 50);

    // A file that was deleted, and data that is not base64, show the unblurred standard fill.
    QTemporaryDir dir;
    ChatBackground gone = bg;
    // The data has to be emptied so that the path is the only source left; the fresh directory
    // holds no such file.
    gone.imageData.clear();
    gone.imagePath = dir.filePath(QStringLiteral("bg_1.jpg"));
    for (const ChatBackground& broken : {gone, [&] {
             ChatBackground b = bg;
             b.imageData = QStringLiteral("***not base64***");
             return b;
         }()}) {
        painter.setBackground(broken);
        paintOnce(painter);
        QSignalSpy done(&painter, &ChatBackgroundPainter::pictureReady);
        // A failed load reports pictureReady as well; the null picture is what tells it from a
        // good one.
        ASSERT_TRUE(done.wait(5000));
        EXPECT_TRUE(painter.picture().isNull());
        EXPECT_EQ(paintOnce(painter).pixel(10, 10), 0xFFE6EBEEu);
    }
}

TEST(ChatBackgroundPainterTest, BlurSpreadsAnEdgeAndKeepsFlatAreas) {
    QImage img(120, 40, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::black);
    // The temporary painter ends with this statement, so the image is no longer being painted on
    // when it is blurred.
    QPainter(&img).fillRect(60, 0, 60, 40, Qt::white);
    const QImage blurred = blurredImage(img, 8);
    ASSERT_EQ(blurred.size(), img.size());
    EXPECT_EQ(qGray(blurred.pixel(2, 20)), 0);
    // Pixel 117 is far from the edge at 60 but two steps from the border. Staying at 255 shows
    // that nothing dark is mixed in from outside the image.
    EXPECT_EQ(qGray(blurred.pixel(117, 20)), 255);
    EXPECT_NEAR(qGray(blurred.pixel(60, 20)), 128, 20) << "the edge is half way";
    EXPECT_GT(qGray(blurred.pixel(52, 20)), 20) << "and spread by about a sigma";
    EXPECT_LT(qGray(blurred.pixel(68, 20)), 235);
}

TEST(ChatBackgroundPainterTest, MotionDriftsOnlyWhileShownAndOn) {
    QWidget host;
    host.resize(200, 120);
    ChatBackgroundPainter painter(&host);
    ChatBackground bg;
    bg.type = ChatBackgroundType::gradient;
    bg.color1 = QColor(Qt::black);
    bg.color2 = QColor(Qt::white);
    bg.motion = true;
    painter.setBackground(bg);
    EXPECT_FALSE(painter.drifting()) << "not on screen yet";
    host.show();
    // No call was made on the painter since it was told to move: showing the host is enough to
    // start the drift, and hiding it stops it.
    EXPECT_TRUE(painter.drifting());
    EXPECT_GE(painter.driftOffset(), -8);
    EXPECT_LE(painter.driftOffset(), 8);
    host.hide();
    EXPECT_FALSE(painter.drifting());
    host.show();
    bg.motion = false;
    painter.setBackground(bg);
    EXPECT_FALSE(painter.drifting());
    // Turning motion off puts the offset back to zero instead of leaving the picture where the
    // drift had taken it.
    EXPECT_EQ(painter.driftOffset(), 0);
}
