/*
 * Checks how message text with entities and links is cut into formatted ranges, and how those
 * ranges are then wrapped, drawn and hit-tested. Some tests call the free functions, such as
 * bodyFormats, on their own. Others build a MessageBodyLayout, call layout() with a width, and
 * read lines, links, plain text or emoji boxes from it afterwards. The entity() and style()
 * helpers feed both kinds, and several expected values are the colours and font size that style()
 * sets. Wrapping is compared with a plain QTextLayout run over the same text.
 */
#include "ui/bubbles/message_body_layout.h"

#include <QFont>
#include <QFontMetricsF>
#include <QTextLayout>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

using zuno::BodyFormat;
using zuno::BodyStyle;
namespace v1 = zuno::v1;

// Offset and length count QString units, so a Cyrillic letter is one and an emoji outside the
// basic plane is two. Both pass through a cast to quint32: a negative int comes out as a huge
// offset, which one test below relies on.
v1::Entity entity(const char* type, int offset, int length, const char* value = "") {
    v1::Entity e;
    e.set_type(type);
    e.set_offset(quint32(offset));
    e.set_length(quint32(length));
    e.set_value(value);
    return e;
}

// The roles have different colours, so a test can tell from a colour which role was applied: blue
// for links, light gray behind code, dark gray over spoilers. pieces() compares against this same
// blue and the code look is measured against 15 pixels, so a change here has to be carried over
// there.
BodyStyle style() {
    QFont f;
    f.setPixelSize(15);
    return {f, Qt::black, QColor(0xFF1F6FBFu), Qt::lightGray, Qt::darkGray, Qt::cyan};
}

// The one format covering [start, end), or null.
const BodyFormat* at(const std::vector<BodyFormat>& formats, int start, int end) {
    // Both ends must match exactly; a range that merely contains [start, end) is not found. The
    // result points into the given vector and is valid only as long as that vector is alive and
    // unchanged.
    for (const auto& f : formats)
        if (f.start == start && f.end == end)
            return &f;
    return nullptr;
}

TEST(MessageBodyLayoutTest, EntitiesBecomeFormatRangesAndInvalidOnesAreIgnored) {
    const QString text = QStringLiteral("жирный курсив код");
    // The text has 17 units: the words lie at 0 to 6, 7 to 13 and 14 to 17. The bold at 10 would
    // end at 110 and the italic at 3 is empty. Both are dropped whole, not clamped, which leaves
    // three ranges.
    const std::vector<v1::Entity> entities = {entity("bold", 0, 6), entity("italic", 7, 6), entity("code", 14, 3),
                                              entity("bold", 10, 100), entity("italic", 3, 0)};
    const auto formats = zuno::bodyFormats(text, entities, {}, style(), false);
    ASSERT_EQ(formats.size(), 3u);
    ASSERT_TRUE(at(formats, 0, 6));
    EXPECT_EQ(at(formats, 0, 6)->format.fontWeight(), QFont::Bold);
    ASSERT_TRUE(at(formats, 7, 13));
    EXPECT_TRUE(at(formats, 7, 13)->format.fontItalic());
    // An absent property is more than a normal weight: the range says nothing about weight and
    // leaves it to the font of the layout.
    EXPECT_FALSE(at(formats, 7, 13)->format.hasProperty(QTextFormat::FontWeight));
    ASSERT_TRUE(at(formats, 14, 17));
    EXPECT_TRUE(at(formats, 14, 17)->format.fontFamilies().toStringList().contains(QStringLiteral("monospace")));
    EXPECT_EQ(at(formats, 14, 17)->format.background().color(), QColor(Qt::lightGray));
}

TEST(MessageBodyLayoutTest, LaterDecorationReplacesEarlierOnTheSameRange) {
    // Both entities cover 0 to 4, so they fall into one range. Their order in the vector decides
    // which decoration survives: the strikethrough comes second and clears the underline.
    const auto formats = zuno::bodyFormats(QStringLiteral("text"),
                                           {entity("underline", 0, 4), entity("strikethrough", 0, 4)}, {}, style(),
                                           false);
    ASSERT_EQ(formats.size(), 1u);
    EXPECT_TRUE(formats[0].format.fontStrikeOut());
    EXPECT_FALSE(formats[0].format.fontUnderline());
}

TEST(MessageBodyLayoutTest, HiddenSpoilerIsCoveredAndNeverALink) {
    const QString text = QStringLiteral("see https://example.com now");
    // Offset 4 plus length 19 ends at 23, exactly where the address ends. With the same edges for
    // spoiler and link there is a single range, whether hidden or shown.
    const std::vector<v1::Entity> entities = {entity("spoiler", 4, 19)};
    const auto links = zuno::messageLinks(text, entities);
    ASSERT_FALSE(links.isEmpty());

    const auto hidden = zuno::bodyFormats(text, entities, links, style(), false);
    ASSERT_EQ(hidden.size(), 1u);
    EXPECT_TRUE(hidden[0].hiddenSpoiler);
    EXPECT_EQ(hidden[0].format.foreground().color(), QColor(Qt::transparent));

    // Once revealed, the same range takes the link's look, underline and colour, in place of the
    // transparent text.
    const auto shown = zuno::bodyFormats(text, entities, links, style(), true);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_FALSE(shown[0].hiddenSpoiler);
    EXPECT_TRUE(shown[0].format.fontUnderline());
    EXPECT_EQ(shown[0].format.foreground().color(), QColor(0xFF1F6FBFu));

    zuno::MessageBodyLayout layout(text, entities, style(), false);
    layout.layout(1000);
    EXPECT_TRUE(layout.hasHiddenSpoiler());
    // The first four units are plain and the next four belong to the spoiler. Each covered unit
    // gives one block character, so positions in the copied text still match positions in the
    // message.
    EXPECT_EQ(layout.plainText(0, 8), QStringLiteral("see ▒▒▒▒"));
    EXPECT_FALSE(layout.linkAt(QPointF(60, 5)));
}

TEST(MessageBodyLayoutTest, TappingALinkFindsItsAddress) {
    const QString text = QStringLiteral("go https://example.com/x");
    zuno::MessageBodyLayout layout(text, {}, style(), false);
    const QSizeF size = layout.layout(1000);
    // The points below are derived from this size; with a width of zero the first one would fall
    // left of the text.
    ASSERT_GT(size.width(), 0);
    // The address ends the single line, so a point 3 pixels in from the right edge is on its last
    // letter. The point 2 pixels from the left edge is on "go" and must find nothing.
    const auto link = layout.linkAt(QPointF(size.width() - 3, size.height() / 2));
    ASSERT_TRUE(link);
    EXPECT_EQ(link->address(), QStringLiteral("https://example.com/x"));
    EXPECT_FALSE(layout.linkAt(QPointF(2, size.height() / 2)));
}

TEST(MessageBodyLayoutTest, PeerTextIsNeverMarkup) {
    zuno::MessageBodyLayout layout(QStringLiteral("<b>not bold</b>"), {}, style(), false);
    layout.layout(1000);
    // Read as rich text, the tags would vanish and leave "not bold". The text has 15 units, so
    // this also shows that an end of 100 stops at the end of the text.
    EXPECT_EQ(layout.plainText(0, 100), QStringLiteral("<b>not bold</b>"));
}

TEST(MessageBodyLayoutTest, WrapsAtTheGivenWidth) {
    // Forty words of five letters and a space make 240 units, far more than three lines of 200
    // pixels can hold at this font size.
    zuno::MessageBodyLayout layout(QStringLiteral("слово ").repeated(40), {}, style(), false);
    const QSizeF size = layout.layout(200);
    EXPECT_LE(size.width(), 200);
    EXPECT_GT(layout.lineCount(), 3);
}

TEST(MessageBodyLayoutTest, LineBreaksOfTheTextStartNewLines) {
    const QString text = QStringLiteral("Пример:\nfor (;;)\n    run();");
    zuno::MessageBodyLayout layout(text, {entity("pre", 8, 18)}, style(), false);
    // At 1000 pixels no line is wrapped for its width, so the three lines come from the two line
    // breaks alone.
    layout.layout(1000);
    EXPECT_EQ(layout.lineCount(), 3);
    // However the breaks are represented for layout, the copied text has to contain the original
    // '\n' characters.
    EXPECT_EQ(layout.plainText(0, int(text.size())), text);
}

// Line starts of the text layout's own word-or-anywhere wrapping, for texts short
// enough for it.
std::vector<int> referenceLineStarts(const QString& text, const QFont& font, qreal width) {
    QString shown = text;
    // QTextLayout does not start a new line at '\n', but it does at U+2028. The replacement is one
    // unit for one unit, so the line starts still count positions in the original text.
    shown.replace(u'\n', QChar::LineSeparator);
    QTextLayout layout(shown, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    std::vector<int> starts;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width decides how much text the line takes, so it has to be set before the next
        // createLine(), which continues where this line ended. Past the end of the text
        // createLine() returns an invalid line and the loop stops.
        line.setLineWidth(width);
        starts.push_back(line.textStart());
    }
    layout.endLayout();
    return starts;
}

// Needs a layout that has been laid out. Starts are enough to compare two wrappings, because a
// line ends where the next one begins, and vectors of different size already differ.
std::vector<int> lineStarts(const zuno::MessageBodyLayout& layout) {
    std::vector<int> starts;
    for (int i = 0; i < layout.lineCount(); ++i)
        starts.push_back(layout.lineAt(i).textStart());
    return starts;
}

TEST(MessageBodyLayoutTest, WordsWrapWholeAndAWordWiderThanTheLineBreaksAnywhere) {
    // The word has 34 letters, so the run is 136 letters without a space, wider than any of the
    // widths used with it below. It can only be broken between letters.
    const QString run = QStringLiteral("Оченьдлинноесловобезединогопробела").repeated(4);
    const struct {
        const char* what;
        QString text;
        qreal width;
    } rows[] = {
        {"words only", QStringLiteral("слово и ещё одно слово, и так далее ").repeated(6), 180},
        {"a run without spaces", run, 150},
        {"a run between words", QStringLiteral("начало ") + run + QStringLiteral(" и конец строки тут"), 170},
        {"a run after a line break", QStringLiteral("первая строка\n") + run + QStringLiteral("\nпоследняя"), 160},
        {"latin with hyphens and a long address", QStringLiteral("see https://example.com/") +
                                                       QString(120, u'a') + QStringLiteral(" and well-known words"),
         140},
        {"a line narrower than one letter", QStringLiteral("ab cd"), 2},
    };
    // The rows carry no entities, so the reference needs nothing but the base font to wrap the
    // same way. In the last row no letter fits into 2 pixels, yet each line still has to take
    // something, or wrapping would not reach the end of the text.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        zuno::MessageBodyLayout layout(row.text, {}, style(), false);
        layout.layout(row.width);
        EXPECT_EQ(lineStarts(layout), referenceLineStarts(row.text, style().font, row.width));
    }
}

TEST(MessageBodyLayoutTest, ALongRunWithoutSpacesFillsEveryLine) {
    // 262144 equal letters with no space: there is no word boundary to break at, and each full
    // line must hold the same number of letters.
    const QString text(256 * 1024, u'ж');
    zuno::MessageBodyLayout layout(text, {}, style(), false);
    const qreal width = 300;
    layout.layout(width);
    const qreal letter = QFontMetricsF(style().font).horizontalAdvance(u'ж');
    ASSERT_GT(layout.lineCount(), 1);
    const int perLine = layout.lineAt(0).textLength();
    // The cast rounds down: if a letter were 9 pixels wide, 300 / 9 = 33.3 would give 33 letters
    // per line.
    EXPECT_EQ(perLine, int(width / letter));
    int covered = 0;
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        // Each line must start where the lines before it ended. Together with the total after the
        // loop this proves that no letter is skipped or laid out twice.
        ASSERT_EQ(line.textStart(), covered) << "line " << i;
        ASSERT_LE(line.naturalTextWidth(), width) << "line " << i;
        // The last line holds whatever remains and may be shorter, so it is left out of this
        // check.
        if (i + 1 < layout.lineCount())
            ASSERT_EQ(line.textLength(), perLine) << "line " << i << " is full";
        covered += line.textLength();
    }
    EXPECT_EQ(covered, text.size());
}

TEST(MessageBodyLayoutTest, ASliceEndsAfterASpaceNearItsLimitAndNeverInsideAPair) {
    const QString words = QStringLiteral("abc ").repeated(10); // 40 units, a space every fourth
    const QString emoji = QString(7, u'x') + QStringLiteral("😀😀");
    // In words a space ends each group of four, so a limit of 38 goes back to 36, just after the
    // ninth space. A hundred letters without a space are cut at the limit itself, 64. In emoji the
    // pairs take units 7 to 8 and 9 to 10: a limit of 8 would split the first and goes back to 7,
    // while 9 lies between the two and stands.
    const struct {
        const char* what;
        QString text;
        int limit;
        int end;
    } rows[] = {
        {"a text within the limit", words, 40, 40},
        {"after the last space before the limit", words, 38, 36},
        {"no space near the limit", QString(100, u'x'), 64, 64},
        {"not between the halves of a pair", emoji, 8, 7},
        {"after a whole pair", emoji, 9, 9},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(zuno::textSliceEnd(row.text, row.limit), row.end);
    }
}

TEST(MessageBodyLayoutTest, EntitiesOfASliceAreCutAtItsEnd) {
    const std::vector<v1::Entity> entities = {entity("bold", 0, 10),  entity("italic", 5, 20),
                                              entity("code", 30, 5), entity("bold", 2, 100),
                                              entity("italic", 3, 0)};
    // The whole text has 40 units and the slice ends at 20. Validity is judged against the whole
    // text before anything is cut: the bold from 2 to 102 is dropped, though cutting first would
    // have kept it as 2 to 20. The italic from 5 to 25 is valid and is cut to length 15, and the
    // code at 30 starts beyond the slice.
    const auto kept = zuno::entitiesWithin(entities, 40, 20);
    ASSERT_EQ(kept.size(), 2u) << "past the end, invalid in the whole text or empty: gone";
    EXPECT_EQ(kept[0].length(), 10u);
    EXPECT_EQ(kept[1].offset(), 5u);
    EXPECT_EQ(kept[1].length(), 15u) << "cut at the slice's end";

    // However many a peer sends, a slice weighs a bounded number.
    const std::vector<v1::Entity> many(50000, entity("bold", 0, 1));
    // All 50000 entities are valid and lie inside the slice, so nothing but a limit on their
    // number can reduce them.
    EXPECT_LE(zuno::entitiesWithin(many, 40, 40).size(), 256u);
}

TEST(MessageBodyLayoutTest, LinkColourFollowsTheBackground) {
    struct Case {
        QColor background;
        QColor link;
    };
    // Light backgrounds get the dark blue and the darkest one the light blue. In the last row the
    // light blue (127, 189, 255) moves 30 % towards white: 127 + 0.3 * 128 = 165 and 189 + 0.3 *
    // 66 = 209, rounded.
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

// The pieces a text is cut into, each with the look that matters here.
struct Piece {
    int start, end;
    // The order of these flags is part of how the expected rows are written: {5, 10, true, true}
    // means bold and italic, and flags left out at the end are false.
    bool bold = false, italic = false, hidden = false, link = false;
    QString emoji;
    // The defaulted comparison covers all fields, so an unexpected flag or file id makes a piece
    // differ as well.
    bool operator==(const Piece&) const = default;
};

// Keeps the order of the formats. A piece counts as a link only when it is underlined and has the
// link blue of style(); an underline entity alone does not set the flag.
std::vector<Piece> pieces(const std::vector<BodyFormat>& formats) {
    std::vector<Piece> out;
    for (const auto& f : formats)
        out.push_back({f.start, f.end, f.format.fontWeight() == QFont::Bold, f.format.fontItalic(), f.hiddenSpoiler,
                       f.format.fontUnderline() && f.format.foreground().color() == QColor(0xFF1F6FBFu),
                       f.emojiFileId});
    return out;
}

void printTo(const Piece& p, std::ostream* os) {
    *os << "[" << p.start << "," << p.end << ")" << (p.bold ? " bold" : "") << (p.italic ? " italic" : "")
        << (p.hidden ? " hidden" : "") << (p.link ? " link" : "") << " " << p.emoji.toStdString();
}

TEST(MessageBodyLayoutTest, TextIsCutAtEveryEntityAndLinkEdge) {
    const QString fifteen = QStringLiteral("abcdefghijklmno");
    const QString withEmoji = QStringLiteral("a") + QChar(0xFFFC) + QStringLiteral("b");
    // The two links overlap from 5 to 10, which forces cuts inside both of them.
    const zuno::TextLink first(zuno::TextLinkKind::url, 0, 10, QStringLiteral("https://a.example"));
    const zuno::TextLink second(zuno::TextLinkKind::url, 5, 15, QStringLiteral("https://b.example"));
    BodyStyle withPictures = style();
    // The callback draws nothing because bodyFormats does not paint; its presence alone makes a
    // custom emoji a piece of its own.
    withPictures.customEmoji = [](QPainter&, const QRectF&, const QString&) {};
    struct Case {
        const char* name;
        QString text;
        std::vector<v1::Entity> entities;
        QList<zuno::TextLink> links;
        BodyStyle style;
        bool revealed;
        std::vector<Piece> expected;
    };
    // Bold over 0 to 10 and italic over 5 to 15 are cut at 5 and 10, so the middle piece carries
    // both. Neighbours are not merged when they look alike: the hidden spoiler is still split at
    // 10, where the link ends. Text without a look gives no piece, as with 10 to 15 under the
    // revealed spoiler. The offset 0xFFFFFFF0 plus 100 would wrap to 84 in 32 bits and must still
    // count as invalid. An emoji piece does not take the bold around it.
    const std::vector<Case> cases = {
        {"overlapping bold and italic", fifteen, {entity("bold", 0, 10), entity("italic", 5, 10)}, {}, style(), false,
         {{0, 5, true}, {5, 10, true, true}, {10, 15, false, true}}},
        {"invalid entities cut nothing", fifteen,
         {entity("bold", 3, 0), entity("bold", 10, 6), entity("italic", 20, 1), entity("spoiler", 0xFFFFFFF0u, 100)},
         {}, style(), false, {}},
        {"a spoiler over a link hides it", fifteen, {entity("spoiler", 0, 15)}, {first}, style(), false,
         {{0, 10, false, false, true}, {10, 15, false, false, true}}},
        {"a revealed spoiler leaves the link", fifteen, {entity("spoiler", 0, 15)}, {first}, style(), true,
         {{0, 10, false, false, false, true}}},
        {"overlapping links style every piece they cover", fifteen, {}, {first, second}, style(), false,
         {{0, 5, false, false, false, true}, {5, 10, false, false, false, true}, {10, 15, false, false, false, true}}},
        {"a custom emoji with pictures", withEmoji, {entity("custom_emoji", 1, 1, "77"), entity("bold", 0, 3)}, {},
         withPictures, false, {{0, 1, true}, {1, 2, false, false, false, false, QStringLiteral("77")}, {2, 3, true}}},
        {"a custom emoji without pictures stays text", withEmoji, {entity("custom_emoji", 1, 1, "77")}, {}, style(),
         false, {}},
    };
    // Vectors compare element by element, so the pieces must also come in the order of the text.
    for (const auto& c : cases)
        EXPECT_EQ(pieces(zuno::bodyFormats(c.text, c.entities, c.links, c.style, c.revealed)), c.expected) << c.name;
}

TEST(MessageBodyLayoutTest, EachEntityTypeHasItsLook) {
    const BodyStyle s = style();
    // Both flags are off by default, so look("spoiler") is the hidden spoiler; the last flag
    // matters here for a revealed one.
    const auto look = [&](const char* type, bool revealed = false, bool hint = false) {
        return zuno::formatEntityStyle(type, s, revealed, hint);
    };
    EXPECT_EQ(look("bold").fontWeight(), QFont::Bold);
    EXPECT_TRUE(look("italic").fontItalic());
    EXPECT_TRUE(look("underline").fontUnderline());
    EXPECT_TRUE(look("strikethrough").fontStrikeOut());
    for (const char* code : {"code", "pre"}) {
        EXPECT_TRUE(look(code).fontFamilies().toStringList().contains(QStringLiteral("monospace"))) << code;
        EXPECT_EQ(look(code).background().color(), QColor(Qt::lightGray)) << code;
        EXPECT_LT(look(code).intProperty(QTextFormat::FontPixelSize), 15) << code;
    }
    EXPECT_EQ(look("bot_command").foreground().color(), QColor(0xFF1F6FBFu));
    EXPECT_EQ(look("bot_command").fontWeight(), QFont::DemiBold);
    EXPECT_EQ(look("spoiler").foreground().color(), QColor(Qt::transparent));
    // A revealed spoiler with the hint keeps a gray background but sets no foreground, so the text
    // shows in its own colour. Without the hint it has no look at all.
    EXPECT_EQ(look("spoiler", true, true).background().color(), QColor(Qt::darkGray));
    EXPECT_FALSE(look("spoiler", true, true).hasProperty(QTextFormat::ForegroundBrush));
    // These types add no character format of their own. A custom emoji, for one, shows through its
    // picture and not through a text style.
    for (const char* none : {"mention", "text_link", "custom_emoji", "hashtag"})
        EXPECT_TRUE(look(none).properties().isEmpty()) << none;
    EXPECT_TRUE(look("spoiler", true, false).properties().isEmpty());

    const auto link = zuno::linkTextStyle(QColor(0xFF7FBDFFu));
    EXPECT_EQ(link.foreground().color(), QColor(0xFF7FBDFFu));
    EXPECT_TRUE(link.fontUnderline());
    EXPECT_EQ(link.underlineColor(), QColor(0xFF7FBDFFu));
}

TEST(MessageBodyLayoutTest, WithoutABackgroundTheLinkColourFollowsTheTheme) {
    EXPECT_EQ(zuno::zunoLinkColor(true), QColor(0xFF7FBDFFu));
    EXPECT_EQ(zuno::zunoLinkColor(false), QColor(0xFF1F6FBFu));
    // A given background outweighs the theme flag: the flag says light, but the dark background
    // brings the light blue.
    EXPECT_EQ(zuno::zunoLinkColor(false, QColor(0xFF182533u)), QColor(0xFF7FBDFFu));
}

TEST(MessageBodyLayoutTest, ACustomEmojiTakesItsPictureBoxInTheLine) {
    // U+FFFC takes exactly one unit and holds the place of the picture, so the letters are at 0
    // and 2 and the emoji at 1.
    const QString text = QStringLiteral("a") + QChar(0xFFFC) + QStringLiteral("b");
    BodyStyle s = style();
    // Larger than the 15 pixel font, so the line has to grow to make room for the picture.
    s.emojiSize = 28;
    QStringList painted;
    // Records the file id and fills the box with red, so the test can check both that the picture
    // was asked for and where it landed.
    s.customEmoji = [&](QPainter& p, const QRectF& box, const QString& fileId) {
        painted << fileId;
        p.fillRect(box, Qt::red);
    };
    const std::vector<v1::Entity> entities = {entity("custom_emoji", 1, 1, "77")};
    zuno::MessageBodyLayout layout(text, entities, s, false);
    const QSizeF size = layout.layout(1000);
    EXPECT_GE(size.height(), 28);
    const auto boxes = layout.emojiBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].fileId, QStringLiteral("77"));
    EXPECT_EQ(boxes[0].box.size(), QSizeF(28, 28));
    // The box lies between the letters around it.
    EXPECT_GE(layout.cursorAt(QPointF(boxes[0].box.right() + 2, 10)), 2);
    EXPECT_LE(layout.cursorAt(QPointF(boxes[0].box.left() - 2, 10)), 1);
    // Selection and copy give the text as it came.
    EXPECT_EQ(layout.plainText(0, 3), text);

    QImage image(int(size.width()) + 4, int(size.height()) + 4, QImage::Format_ARGB32);
    // A new QImage has undefined pixels; the white fill makes anything painted later stand out.
    image.fill(Qt::white);
    {
        // The inner scope ends the painter before the pixels are read.
        QPainter p(&image);
        layout.draw(p, QPointF(0, 0));
    }
    EXPECT_EQ(painted, QStringList{QStringLiteral("77")});
    // The layout was drawn at (0, 0), so box coordinates are also image coordinates.
    EXPECT_EQ(image.pixelColor(boxes[0].box.center().toPoint()), QColor(Qt::red));

    // Inside a hidden spoiler the picture is covered too.
    zuno::MessageBodyLayout hidden(text, {entities[0], entity("spoiler", 0, 3)}, s, false);
    hidden.layout(1000);
    image.fill(Qt::white);
    {
        QPainter p(&image);
        hidden.draw(p, QPointF(0, 0));
    }
    // The box is still reported under the spoiler, but its centre shows the cover colour instead
    // of the red from the callback.
    EXPECT_EQ(image.pixelColor(hidden.emojiBoxes()[0].box.center().toPoint()), QColor(Qt::darkGray));
}

} // namespace
