#pragma once

#include "domain/message_links.h"

#include "zuno/v1/model.pb.h"

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>
#include <QTextLayout>

#include <optional>
#include <utility>
#include <vector>

class QPainter;

namespace zuno {

// The colours and font a message text is drawn with.
struct BodyStyle {
    QFont font;
    QColor text;
    QColor link;
    QColor codeBackground;
    QColor spoiler; // the cover of a hidden spoiler
    QColor selection;
};

// The link colour for text on `background`: dark surfaces get a light blue,
// light ones a deep blue, those between a blue lightened towards white.
QColor linkColorOn(const QColor& background);

// One character range [start, end) of the text with its look.
struct BodyFormat {
    int start = 0;
    int end = 0;
    QTextCharFormat format;
    bool hiddenSpoiler = false;
};

// The formatting of a message text, cut at every entity and link edge:
// bold, italic, underline, strikethrough, code and pre, bot commands, links
// and spoilers (hidden ones drawn as a covered box). Invalid entities are
// ignored. The text itself is never read as markup.
std::vector<BodyFormat> bodyFormats(const QString& text, const std::vector<v1::Entity>& entities,
                                    const QList<TextLink>& links, const BodyStyle& style, bool revealSpoilers);

// A message text laid out for painting and hit testing, from its entities.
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

    // Draws at `origin`; the selection is a character range.
    void draw(QPainter& p, QPointF origin, std::optional<std::pair<int, int>> selection = std::nullopt) const;
    // The character position nearest to a point given relative to the origin.
    int cursorAt(QPointF point) const;
    std::optional<TextLink> linkAt(QPointF point) const;
    const QString& text() const { return _text; }
    // The plain text of a character range; hidden spoilers stay hidden.
    QString plainText(int from, int to) const;
    bool hasHiddenSpoiler() const { return !_hidden.empty(); }

private:
    int _cursorAt(QPointF point, QTextLine::CursorPosition mode) const;

    QString _text;
    QList<TextLink> _links;
    std::vector<std::pair<int, int>> _hidden;
    QColor _spoiler;
    QColor _selection;
    QTextLayout _layout;
    QSizeF _size;
};

} // namespace zuno
