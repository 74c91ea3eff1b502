/*
 * Turns a message text and its entities into a styled QTextLayout, paints it, and maps points back
 * to characters and links. bodyFormats cuts the text into pieces of uniform look; the constructor
 * hands these to the layout and collects the covered spoiler ranges in _hidden. layout() must then
 * break the text into lines before draw, cursorAt or linkAt can give useful results, and again
 * when the width changes. draw, linkAt and plainText share _hidden, so a covered spoiler can be
 * neither read, clicked nor copied.
 */
#include "ui/message_body_layout.h"

#include <QPainter>
#include <QTextLine>

#include <algorithm>
#include <cmath>

namespace zuno {

namespace {

// Undoes the sRGB curve so that brightness can be added up linearly: a channel of 0.5 becomes
// about 0.214, while 0 and 1 stay as they are.
qreal channel(qreal c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }

// The weights sum to 1, so the result runs from 0 for black to 1 for white, with green counting
// most.
qreal luminance(const QColor& c) {
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// The sum is made in 64 bits so that large values cannot wrap round and pass. In a text of 10,
// offset 8 with length 2 fits and length 3 does not.
bool validEntity(const v1::Entity& e, int textLength) {
    return e.length() >= 1 && qint64(e.offset()) + qint64(e.length()) <= textLength;
}

// Merges the look of one entity type into the format; later entities win.
void mergeEntity(QTextCharFormat& f, const std::string& type, const BodyStyle& style) {
    if (type == "bold") {
        f.setFontWeight(QFont::Bold);
    } else if (type == "italic") {
        f.setFontItalic(true);
    } else if (type == "underline") {
        f.setFontUnderline(true);
        // Underline and strikeout switch each other off, so where both cover a piece, the one
        // later in the entity list remains.
        f.setFontStrikeOut(false);
    } else if (type == "strikethrough") {
        f.setFontStrikeOut(true);
        f.setFontUnderline(false);
    } else if (type == "code" || type == "pre") {
        f.setFontFamilies({QStringLiteral("monospace")});
        f.setFontStyleHint(QFont::Monospace);
        // QTextCharFormat has a setter for point sizes only, so the pixel size is set as a
        // property.
        f.setProperty(QTextFormat::FontPixelSize, 13);
        f.setBackground(style.codeBackground);
    } else if (type == "bot_command") {
        f.setForeground(style.link);
        f.setFontWeight(QFont::DemiBold);
    }
}

} // namespace

QColor linkColorOn(const QColor& background) {
    const qreal l = luminance(background);
    if (l > 0.45)
        return QColor(0xFF1F6FBFu);
    const QColor light(0xFF7FBDFFu);
    if (l < 0.04)
        return light;
    // Moves a channel 30 % of the way to white: 127 becomes 165, 189 becomes 209 and 255 stays.
    const auto toward = [](int c) { return int(std::lround(c + (255 - c) * 0.3)); };
    return QColor(toward(light.red()), toward(light.green()), toward(light.blue()));
}

// With 10 characters, bold on 0 to 6 and italic on 4 to 8, the cuts are 0, 4, 6, 8, 10. That gives
// bold, both, italic, and a last piece without a look, which is left out. The pieces come out in
// text order and do not overlap.
std::vector<BodyFormat> bodyFormats(const QString& text, const std::vector<v1::Entity>& entities,
                                    const QList<TextLink>& links, const BodyStyle& style, bool revealSpoilers) {
    const int n = int(text.size());
    std::vector<int> cuts{0, n};
    for (const auto& e : entities) {
        if (!validEntity(e, n))
            continue;
        cuts.push_back(int(e.offset()));
        cuts.push_back(int(e.offset() + e.length()));
    }
    for (const auto& l : links) {
        cuts.push_back(int(std::clamp<qsizetype>(l.start(), 0, n)));
        cuts.push_back(int(std::clamp<qsizetype>(l.end(), 0, n)));
    }
    // unique drops only neighbouring duplicates, so the sort must come first. Duplicates would
    // make empty pieces; an empty text shrinks to the single cut 0 and yields no piece.
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());

    std::vector<BodyFormat> out;
    for (size_t i = 0; i + 1 < cuts.size(); ++i) {
        const int a = cuts[i], b = cuts[i + 1];
        QTextCharFormat f;
        bool any = false, hidden = false;
        for (const auto& e : entities) {
            // Valid entities have both edges among the cuts, so an entity covers a piece fully or
            // not at all, and comparing the ends is enough.
            if (!validEntity(e, n) || int(e.offset()) > a || int(e.offset() + e.length()) < b)
                continue;
            if (e.type() == "spoiler") {
                if (!revealSpoilers)
                    hidden = true;
                continue;
            }
            mergeEntity(f, e.type(), style);
            any = true;
        }
        const bool isLink = !hidden && std::any_of(links.begin(), links.end(), [&](const TextLink& l) {
            return l.start() <= a && l.end() >= b;
        });
        if (isLink) {
            f.setForeground(style.link);
            f.setFontUnderline(true);
            f.setUnderlineColor(style.link);
            any = true;
        }
        // Applied last so that transparency overrides a colour set by a link or a bot command.
        if (hidden) {
            f.setForeground(Qt::transparent);
            f.setUnderlineColor(Qt::transparent);
            any = true;
        }
        if (any)
            out.push_back({a, b, f, hidden});
    }
    return out;
}

MessageBodyLayout::MessageBodyLayout(const QString& text, const std::vector<v1::Entity>& entities,
                                     const BodyStyle& style, bool revealSpoilers)
    : _text(text), _links(messageLinks(text, entities)), _spoiler(style.spoiler), _selection(style.selection),
      _layout(text, style.font) {
    QList<QTextLayout::FormatRange> ranges;
    for (const BodyFormat& f : bodyFormats(text, entities, _links, style, revealSpoilers)) {
        // A FormatRange holds start and length, a BodyFormat start and end.
        ranges.push_back({f.start, f.end - f.start, f.format});
        if (f.hiddenSpoiler) {
            // Joins touching pieces of a spoiler. A spoiler on 0 to 10 with bold on 3 to 6 arrives
            // as three pieces but becomes one range, so draw paints one cover per line and not
            // three with rounded seams.
            if (!_hidden.empty() && _hidden.back().second == f.start)
                _hidden.back().second = f.end;
            else
                _hidden.emplace_back(f.start, f.end);
        }
    }
    _layout.setFormats(ranges);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    _layout.setTextOption(option);
    _layout.setCacheEnabled(true);
}

QSizeF MessageBodyLayout::layout(qreal maxWidth) {
    _layout.beginLayout();
    qreal y = 0, widest = 0;
    for (;;) {
        QTextLine line = _layout.createLine();
        if (!line.isValid())
            break;
        // A zero or negative width is raised to 1, so that lines still get a usable width.
        line.setLineWidth(std::max<qreal>(maxWidth, 1));
        line.setPosition(QPointF(0, y));
        y += line.height();
        widest = std::max(widest, line.naturalTextWidth());
    }
    _layout.endLayout();
    // Rounded up so that the size is never smaller than the text: 120.3 by 33.5 gives 121 by 34.
    // The width is that of the widest line, which can be less than maxWidth.
    _size = QSizeF(std::ceil(widest), std::ceil(y));
    return _size;
}

qreal MessageBodyLayout::lastLineWidth() const {
    // There are no lines before layout() has run, and lineAt needs a valid index.
    if (_layout.lineCount() == 0)
        return 0;
    return _layout.lineAt(_layout.lineCount() - 1).naturalTextWidth();
}

void MessageBodyLayout::draw(QPainter& p, QPointF origin, std::optional<std::pair<int, int>> selection) const {
    QList<QTextLayout::FormatRange> selections;
    // An empty or reversed range paints no selection.
    if (selection && selection->second > selection->first) {
        QTextCharFormat f;
        f.setBackground(_selection);
        selections.push_back({selection->first, selection->second - selection->first, f});
    }
    _layout.draw(&p, origin, selections);
    // Hidden spoilers: a rounded cover over every line piece they take.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(_spoiler);
    for (const auto& [from, to] : _hidden) {
        for (int i = 0; i < _layout.lineCount(); ++i) {
            const QTextLine line = _layout.lineAt(i);
            const int a = std::max(from, line.textStart()), b = std::min(to, line.textStart() + line.textLength());
            if (a >= b)
                continue;
            const qreal x1 = line.cursorToX(a), x2 = line.cursorToX(b);
            // In right-to-left text the end can lie left of the start, hence the minimum and the
            // absolute value. The cover is one unit short at top and bottom, so covers on
            // neighbouring lines do not touch.
            p.drawRoundedRect(QRectF(origin.x() + std::min(x1, x2), origin.y() + line.y() + 1, std::abs(x2 - x1),
                                     line.height() - 2),
                              3, 3);
        }
    }
    p.restore();
}

int MessageBodyLayout::cursorAt(QPointF point) const { return _cursorAt(point, QTextLine::CursorBetweenCharacters); }

int MessageBodyLayout::_cursorAt(QPointF point, QTextLine::CursorPosition mode) const {
    if (_layout.lineCount() == 0)
        return 0;
    for (int i = 0; i < _layout.lineCount(); ++i) {
        const QTextLine line = _layout.lineAt(i);
        // Takes the first line whose bottom lies below the point. A point above the text falls to
        // the first line and one below it to the last, so dragging a selection outside still gives
        // a position.
        if (point.y() < line.y() + line.height() || i == _layout.lineCount() - 1)
            return line.xToCursor(point.x(), mode);
    }
    return int(_text.size());
}

std::optional<TextLink> MessageBodyLayout::linkAt(QPointF point) const {
    // Unlike cursorAt, a point outside the text hits nothing. Before layout() the size is QSizeF's
    // default of -1 by -1, so no point can pass.
    if (point.x() < 0 || point.y() < 0 || point.x() > _size.width() || point.y() > _size.height())
        return std::nullopt;
    // The character under the point, not the nearest gap between two.
    const int pos = _cursorAt(point, QTextLine::CursorOnCharacter);
    for (const TextLink& l : _links) {
        if (pos < l.start() || pos >= l.end())
            continue;
        const bool hidden = std::any_of(_hidden.begin(), _hidden.end(),
                                        [&](const auto& h) { return pos >= h.first && pos < h.second; });
        if (!hidden)
            return l;
    }
    return std::nullopt;
}

QString MessageBodyLayout::plainText(int from, int to) const {
    from = std::clamp(from, 0, int(_text.size()));
    // Uses the already clamped from as lower bound, so a reversed range gives an empty string.
    to = std::clamp(to, from, int(_text.size()));
    QString out = _text.mid(from, to - from);
    for (const auto& [a, b] : _hidden) {
        // One character replaces one, so the length stays. With a hidden range of 3 to 9, asking
        // for 0 to 5 keeps three characters and masks two.
        for (int i = std::max(a, from); i < std::min(b, to); ++i)
            out[i - from] = QChar(0x2592); // ▒: what a hidden spoiler looks like
    }
    return out;
}

} // namespace zuno
