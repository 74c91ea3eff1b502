#include "screens/media/photo_dialogs.h"
#include "screens/media/cover_picker.h"

#include <gtest/gtest.h>

namespace {

using zuno::CustomColorModel;

TEST(CustomColorModel, HexAndChannels) {
    struct Row {
        QColor color;
        const char* hex;
    };
    for (const Row& r : {Row{QColor(255, 107, 107), "#FF6B6B"}, Row{QColor(0, 0, 0), "#000000"},
                         Row{QColor(10, 200, 15), "#0AC80F"}})
        EXPECT_EQ(CustomColorModel(r.color).hex(), QString::fromLatin1(r.hex));
}

TEST(CustomColorModel, AGreyKeepsTheHueTheUserWasOn) {
    CustomColorModel m(QColor(0, 0, 255));
    EXPECT_NEAR(m.hsv().h, 240, 0.5);
    for (int c = 0; c < 3; ++c)
        m.setChannel(c, 128);
    EXPECT_EQ(m.hex(), QStringLiteral("#808080"));
    EXPECT_NEAR(m.hsv().h, 240, 0.5) << "grey remembers blue";
    m.pickField(QPointF(100, 0), 100); // full saturation, full value
    EXPECT_EQ(m.hex(), QStringLiteral("#0000FF"));
    m.setChannel(0, 255.4);
    EXPECT_EQ(m.r(), 255);
    EXPECT_NEAR(m.rememberedHue(), 300, 0.5) << "a coloured slider move takes its hue";
}

TEST(CustomColorModel, StripAndFieldClampAtTheirEdges) {
    CustomColorModel m(QColor(255, 0, 0));
    m.pickHue(500, 200);
    EXPECT_NEAR(m.rememberedHue(), 0.999999 * 360, 1e-6) << "the right end stays under 360";
    m.pickHue(-20, 200);
    EXPECT_EQ(m.rememberedHue(), 0);
    m.pickField(QPointF(-50, 400), 200);
    EXPECT_EQ(m.hex(), QStringLiteral("#000000")) << "value 0 below the field";
    m.pickField(QPointF(-50, -50), 200);
    EXPECT_EQ(m.hex(), QStringLiteral("#FFFFFF")) << "saturation 0 left of it";
}

TEST(CoverTime, MinutesAreNotWrapped) {
    struct Row {
        qint64 ms;
        const char* text;
    };
    for (const Row& r : {Row{9'000, "00:09"}, Row{(75 * 60 + 5) * 1000, "75:05"}, Row{999, "00:00"}, Row{-5, "00:00"}})
        EXPECT_EQ(zuno::formatCoverTime(r.ms), QString::fromLatin1(r.text));
}

} // namespace
