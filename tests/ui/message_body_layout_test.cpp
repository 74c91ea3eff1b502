#include "ui/message_body_layout.h"

#include <QFont>
#include <QGuiApplication>

#include <gtest/gtest.h>

namespace {

using zuno::BodyFormat;
using zuno::BodyStyle;
namespace v1 = zuno::v1;

v1::Entity entity(const char* type, int offset, int length, const char* value = "") {
    v1::Entity e;
    e.set_type(type);
    e.set_offset(quint32(offset));
    e.set_length(quint32(length));
    e.set_value(value);
    return e;
}

BodyStyle style() {
    QFont f;
    f.setPixelSize(15);
    return {f, Qt::black, QColor(0xFF1F6FBFu), Qt::lightGray, Qt::darkGray, Qt::cyan};
}

// The one format covering [start, end), or null.
const BodyFormat* at(const std::vector<BodyFormat>& formats, int start, int end) {
    for (const auto& f : formats)
        if (f.start == start && f.end == end)
            return &f;
    return nullptr;
}

TEST(MessageBodyLayoutTest, EntitiesBecomeFormatRangesAndInvalidOnesAreIgnored) {
    const QString text = QStringLiteral("жирный курсив код");
    const std::vector<v1::Entity> entities = {entity("bold", 0, 6), entity("italic", 7, 6), entity("code", 14, 3),
                                              entity("bold", 10, 100), entity("italic", 3, 0)};
    const auto formats = zuno::bodyFormats(text, entities, {}, style(), false);
    ASSERT_EQ(formats.size(), 3u);
    ASSERT_TRUE(at(formats, 0, 6));
    EXPECT_EQ(at(formats, 0, 6)->format.fontWeight(), QFont::Bold);
    ASSERT_TRUE(at(formats, 7, 13));
    EXPECT_TRUE(at(formats, 7, 13)->format.fontItalic());
    EXPECT_FALSE(at(formats, 7, 13)->format.hasProperty(QTextFormat::FontWeight));
    ASSERT_TRUE(at(formats, 14, 17));
    EXPECT_TRUE(at(formats, 14, 17)->format.fontFamilies().toStringList().contains(QStringLiteral("monospace")));
    EXPECT_EQ(at(formats, 14, 17)->format.background().color(), QColor(Qt::lightGray));
}

TEST(MessageBodyLayoutTest, LaterDecorationReplacesEarlierOnTheSameRange) {
    const auto formats = zuno::bodyFormats(QStringLiteral("text"),
                                           {entity("underline", 0, 4), entity("strikethrough", 0, 4)}, {}, style(),
                                           false);
    ASSERT_EQ(formats.size(), 1u);
    EXPECT_TRUE(formats[0].format.fontStrikeOut());
    EXPECT_FALSE(formats[0].format.fontUnderline());
}

TEST(MessageBodyLayoutTest, HiddenSpoilerIsCoveredAndNeverALink) {
    const QString text = QStringLiteral("see https://example.com now");
    const std::vector<v1::Entity> entities = {entity("spoiler", 4, 19)};
    const auto links = zuno::messageLinks(text, entities);
    ASSERT_FALSE(links.isEmpty());

    const auto hidden = zuno::bodyFormats(text, entities, links, style(), false);
    ASSERT_EQ(hidden.size(), 1u);
    EXPECT_TRUE(hidden[0].hiddenSpoiler);
    EXPECT_EQ(hidden[0].format.foreground().color(), QColor(Qt::transparent));

    const auto shown = zuno::bodyFormats(text, entities, links, style(), true);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_FALSE(shown[0].hiddenSpoiler);
    EXPECT_TRUE(shown[0].format.fontUnderline());
    EXPECT_EQ(shown[0].format.foreground().color(), QColor(0xFF1F6FBFu));

    zuno::MessageBodyLayout layout(text, entities, style(), false);
    layout.layout(1000);
    EXPECT_TRUE(layout.hasHiddenSpoiler());
    EXPECT_EQ(layout.plainText(0, 8), QStringLiteral("see ▒▒▒▒"));
    EXPECT_FALSE(layout.linkAt(QPointF(60, 5)));
}

TEST(MessageBodyLayoutTest, TappingALinkFindsItsAddress) {
    const QString text = QStringLiteral("go https://example.com/x");
    zuno::MessageBodyLayout layout(text, {}, style(), false);
    const QSizeF size = layout.layout(1000);
    ASSERT_GT(size.width(), 0);
    const auto link = layout.linkAt(QPointF(size.width() - 3, size.height() / 2));
    ASSERT_TRUE(link);
    EXPECT_EQ(link->address(), QStringLiteral("https://example.com/x"));
    EXPECT_FALSE(layout.linkAt(QPointF(2, size.height() / 2)));
}

TEST(MessageBodyLayoutTest, PeerTextIsNeverMarkup) {
    zuno::MessageBodyLayout layout(QStringLiteral("<b>not bold</b>"), {}, style(), false);
    layout.layout(1000);
    EXPECT_EQ(layout.plainText(0, 100), QStringLiteral("<b>not bold</b>"));
}

TEST(MessageBodyLayoutTest, WrapsAtTheGivenWidth) {
    zuno::MessageBodyLayout layout(QStringLiteral("слово ").repeated(40), {}, style(), false);
    const QSizeF size = layout.layout(200);
    EXPECT_LE(size.width(), 200);
    EXPECT_GT(layout.lineCount(), 3);
}

TEST(MessageBodyLayoutTest, LinkColourFollowsTheBackground) {
    struct Case {
        QColor background;
        QColor link;
    };
    const std::vector<Case> cases = {
        {Qt::white, QColor(0xFF1F6FBFu)},
        {QColor(0xFFEFFDDEu), QColor(0xFF1F6FBFu)},
        {QColor(0xFF182533u), QColor(0xFF7FBDFFu)},
        // Between the two: 30 % of the way from the light blue to white.
        {QColor(0xFF2B5278u), QColor(165, 209, 255)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(zuno::linkColorOn(c.background), c.link) << c.background.name().toStdString();
}

} // namespace
