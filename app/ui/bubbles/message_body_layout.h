#pragma once

#include "domain/message_links.h"

#include "zuno/v1/model.pb.h"

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>
#include <QTextLayout>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QPainter;

namespace kit {
struct Theme;
}

namespace zuno {

// Draws the picture of one custom emoji (by file id) into a square box.
using EmojiPainter = std::function<void(QPainter& p, const QRectF& box, const QString& fileId)>;

// The colours and font a message text is drawn with.
struct BodyStyle {
    QFont font;
    QColor text;
    QColor link;
    QColor codeBackground;
    QColor spoiler; // the cover of a hidden spoiler
    QColor selection;
    // Custom emoji are drawn as pictures of `emojiSize` only where this is set;
    // elsewhere their placeholder stays a character of the text.
    EmojiPainter customEmoji = {};
    qreal emojiSize = 28;
};

// The colours of text drawn on `background` in this theme (none: a surface of
// the theme itself, as in the composer).
BodyStyle bodyStyleFor(const kit::Theme& theme, const QFont& font, std::optional<QColor> background = std::nullopt);

// The link colour for text on `background`: dark surfaces get a light blue,
// light ones a deep blue, those between a blue lightened towards white.
QColor linkColorOn(const QColor& background);
// The same rule, and without a background the theme's own link colour.
QColor zunoLinkColor(bool dark, std::optional<QColor> background = std::nullopt);

// The look of one entity type over the surrounding text (it sets only what the
// type changes): bold, italic, underline, strikethrough, code and pre, bot
// commands and spoilers. A hidden spoiler's text turns transparent (its cover
// is drawn by whoever paints the text); a revealed one shows a tint only with
// `spoilerHint`. Every other type changes nothing.
QTextCharFormat formatEntityStyle(const std::string& type, const BodyStyle& style, bool revealed, bool spoilerHint);
// The look of a link: its colour and an underline of that colour.
QTextCharFormat linkTextStyle(const QColor& link);

// One character range [start, end) of the text with its look.
struct BodyFormat {
    int start = 0;
    int end = 0;
    QTextCharFormat format;
    bool hiddenSpoiler = false;
    QString emojiFileId; // a custom emoji drawn as a picture here
};

// The formatting of a message text, cut at every entity and link edge:
// bold, italic, underline, strikethrough, code and pre, bot commands, links
// and spoilers (hidden ones drawn as a covered box), and custom emoji as
// pictures when the style has a painter for them. Invalid entities are ignored.
// The text itself is never read as markup. Only pieces with a look come back.
std::vector<BodyFormat> bodyFormats(const QString& text, const std::vector<v1::Entity>& entities,
                                    const QList<TextLink>& links, const BodyStyle& style, bool revealSpoilers,
                                    bool spoilerHint = false);

// How much of a long text a bubble lays out at once, and how much more each
// "Show more" adds: a screenful or two, so that a text of any length costs a
// frame to show.
inline constexpr int kTextSliceLength = 4000;

// Where the part of `text` shown at most `limit` code units long ends: after
// its last line break or space when one is near the limit, else at the limit
// but never between the halves of a surrogate pair. The text's length when
// it is not longer.
int textSliceEnd(const QString& text, int limit);
// The valid entities of a text `textLength` long within its first `end` code
// units, those crossing the end cut there. Only so many are kept: each is
// weighed for every piece of the text.
std::vector<v1::Entity> entitiesWithin(const std::vector<v1::Entity>& entities, int textLength, int end);

// A message text laid out for painting and hit testing, from its entities.
// Lines wrap at words, and a word wider than the line anywhere, in time that
// grows with the text's length.
class MessageBodyLayout {
public:
    MessageBodyLayout(const QString& text, const std::vector<v1::Entity>& entities, const BodyStyle& style,
                      bool revealSpoilers);

    // Lays the text out in lines at most `maxWidth` wide; the size it takes.
    QSizeF layout(qreal maxWidth);
    QSizeF size() const { return _size; }
    // The right end and the bottom of the last line (for a time after it).
    qreal lastLineWidth() const;
    int lineCount() const { return _layout.lineCount(); }
    QTextLine lineAt(int i) const { return _layout.lineAt(i); }

    // Draws at `origin`; the selection is a character range.
    void draw(QPainter& p, QPointF origin, std::optional<std::pair<int, int>> selection = std::nullopt) const;
    // The character position nearest to a point given relative to the origin.
    int cursorAt(QPointF point) const;
    std::optional<TextLink> linkAt(QPointF point) const;
    const QString& text() const { return _text; }
    // The plain text of a character range; hidden spoilers stay hidden.
    QString plainText(int from, int to) const;
    bool hasHiddenSpoiler() const { return !_hidden.empty(); }
    // Where the custom emoji pictures go, relative to the origin.
    struct EmojiBox {
        int position = 0;
        QString fileId;
        QRectF box;
    };
    std::vector<EmojiBox> emojiBoxes() const;

private:
    int _cursorAt(QPointF point, QTextLine::CursorPosition mode) const;

    QString _text;
    QList<TextLink> _links;
    std::vector<std::pair<int, int>> _hidden;
    QColor _spoiler;
    QColor _selection;
    EmojiPainter _paintEmoji;
    qreal _emojiSize = 0;
    qreal _textAscent = 0;
    qreal _textDescent = 0;
    std::vector<std::pair<int, QString>> _emoji; // position and file id
    QTextLayout _layout;
    QSizeF _size;
};

} // namespace zuno
