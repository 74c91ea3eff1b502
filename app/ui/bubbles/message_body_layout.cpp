#include "ui/bubbles/message_body_layout.h"

#include "domain/formatting.h"
#include "kit/theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextBoundaryFinder>
#include <QTextLine>

#include <algorithm>
#include <cmath>

namespace zuno {

namespace {

qreal channel(qreal c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }

qreal luminance(const QColor& c) {
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

bool validEntity(const v1::Entity& e, int textLength) {
    return e.length() >= 1 && qint64(e.offset()) + qint64(e.length()) <= textLength;
}

// Code is set a little smaller than the text around it.
void setCodeSize(QTextCharFormat& f, const QFont& base) {
    constexpr qreal kCodeShare = 13.5 / 16;
    if (base.pixelSize() > 0)
        f.setProperty(QTextFormat::FontPixelSize, std::max(1, int(std::lround(base.pixelSize() * kCodeShare))));
    else if (base.pointSizeF() > 0)
        f.setFontPointSize(base.pointSizeF() * kCodeShare);
}

// A word joiner has no glyph of its own: with letter spacing it is a gap of
// exactly that width, which the emoji's picture fills. The larger font makes
// its line tall enough for the picture.
constexpr QChar kEmojiStandIn(0x2060);

QTextCharFormat emojiFormat(const QFont& base, qreal size) {
    QFont f = base;
    const QFontMetricsF fm(base);
    const qreal perPixel = base.pixelSize() > 0 ? fm.height() / base.pixelSize() : 1.2;
    f.setPixelSize(std::max(1, int(std::ceil(size / perPixel))));
    QTextCharFormat out;
    out.setFont(f, QTextCharFormat::FontPropertiesSpecifiedOnly);
    out.setFontLetterSpacingType(QFont::AbsoluteSpacing);
    out.setFontLetterSpacing(std::ceil(size) + 2);
    out.setForeground(Qt::transparent);
    return out;
}

// More formatting than a slice of typed text carries; every piece of the text
// weighs each of them, so a peer's thousands would cost the square.
constexpr int kMaxSliceEntities = 256;

} // namespace

int textSliceEnd(const QString& text, int limit) {
    const int n = int(text.size());
    if (n <= limit)
        return n;
    limit = std::max(limit, 2);
    // A break in the last eighth keeps the slice's last word whole.
    const int floor = limit - limit / 8;
    for (int i = limit; i > floor; --i) {
        const QChar before = text[i - 1];
        if (before == u'\n' || before.isSpace())
            return i;
    }
    return text[limit - 1].isHighSurrogate() && text[limit].isLowSurrogate() ? limit - 1 : limit;
}

std::vector<v1::Entity> entitiesWithin(const std::vector<v1::Entity>& entities, int textLength, int end) {
    std::vector<v1::Entity> out;
    for (const v1::Entity& e : entities) {
        if (int(out.size()) == kMaxSliceEntities)
            break;
        if (!validEntity(e, textLength) || qint64(e.offset()) >= end)
            continue;
        v1::Entity& kept = out.emplace_back(e);
        if (qint64(e.offset()) + qint64(e.length()) > end)
            kept.set_length(quint32(end - qint64(e.offset())));
    }
    return out;
}

QColor linkColorOn(const QColor& background) {
    const qreal l = luminance(background);
    if (l > 0.45)
        return QColor(0xFF1F6FBFu);
    const QColor light(0xFF7FBDFFu);
    if (l < 0.04)
        return light;
    const auto toward = [](int c) { return int(std::lround(c + (255 - c) * 0.3)); };
    return QColor(toward(light.red()), toward(light.green()), toward(light.blue()));
}

QColor zunoLinkColor(bool dark, std::optional<QColor> background) {
    if (background)
        return linkColorOn(*background);
    return dark ? QColor(0xFF7FBDFFu) : QColor(0xFF1F6FBFu);
}

BodyStyle bodyStyleFor(const kit::Theme& theme, const QFont& font, std::optional<QColor> background) {
    using kit::ColorRole;
    // In the dark theme the outline tone all but vanishes on a bubble: a lighter veil there.
    QColor veil = theme.color(theme.isDark() ? ColorRole::onSurfaceVariant : ColorRole::outlineVariant);
    if (theme.isDark())
        veil.setAlphaF(0.4);
    return {font,
            theme.color(ColorRole::onSurface),
            zunoLinkColor(theme.isDark(), background),
            theme.color(ColorRole::surfaceContainerHighest),
            veil,
            theme.color(ColorRole::primary).lighter(theme.isDark() ? 60 : 170)};
}

QTextCharFormat formatEntityStyle(const std::string& type, const BodyStyle& style, bool revealed, bool spoilerHint) {
    QTextCharFormat f;
    if (type == formatting::bold) {
        f.setFontWeight(QFont::Bold);
    } else if (type == formatting::italic) {
        f.setFontItalic(true);
    } else if (type == formatting::underline) {
        f.setFontUnderline(true);
    } else if (type == formatting::strikethrough) {
        f.setFontStrikeOut(true);
    } else if (type == formatting::code || type == formatting::pre) {
        f.setFontFamilies({QStringLiteral("monospace")});
        f.setFontStyleHint(QFont::Monospace);
        setCodeSize(f, style.font);
        f.setBackground(style.codeBackground);
    } else if (type == formatting::spoiler) {
        if (!revealed)
            f.setForeground(Qt::transparent);
        else if (spoilerHint)
            f.setBackground(style.spoiler);
    } else if (type == "bot_command") {
        f.setForeground(style.link);
        f.setFontWeight(QFont::DemiBold);
    }
    return f;
}

QTextCharFormat linkTextStyle(const QColor& link) {
    QTextCharFormat f;
    f.setForeground(link);
    f.setFontUnderline(true);
    f.setUnderlineColor(link);
    return f;
}

std::vector<BodyFormat> bodyFormats(const QString& text, const std::vector<v1::Entity>& entities,
                                    const QList<TextLink>& links, const BodyStyle& style, bool revealSpoilers,
                                    bool spoilerHint) {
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
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());

    std::vector<BodyFormat> out;
    for (size_t i = 0; i + 1 < cuts.size(); ++i) {
        const int a = cuts[i], b = cuts[i + 1];
        QTextCharFormat f;
        bool hidden = false;
        QString emoji;
        for (const auto& e : entities) {
            if (!validEntity(e, n) || int(e.offset()) > a || int(e.offset() + e.length()) < b)
                continue;
            if (e.type() == formatting::customEmoji) {
                if (style.customEmoji && int(e.offset()) == a && int(e.offset() + e.length()) == b)
                    emoji = QString::fromStdString(e.value());
                continue;
            }
            if (e.type() == formatting::spoiler && !revealSpoilers) {
                hidden = true;
                continue; // the cover is drawn over the piece; its text goes transparent below
            }
            // Properties of a later entity replace those of an earlier one; the
            // two lines through the text exclude each other.
            const QTextCharFormat look = formatEntityStyle(e.type(), style, revealSpoilers, spoilerHint);
            if (look.hasProperty(QTextFormat::TextUnderlineStyle) || look.hasProperty(QTextFormat::FontUnderline))
                f.clearProperty(QTextFormat::FontStrikeOut);
            if (look.hasProperty(QTextFormat::FontStrikeOut)) {
                f.clearProperty(QTextFormat::FontUnderline);
                f.clearProperty(QTextFormat::TextUnderlineStyle);
            }
            f.merge(look);
        }
        const auto link = std::find_if(links.begin(), links.end(),
                                       [&](const TextLink& l) { return l.start() <= a && l.end() >= b; });
        if (link != links.end() && !hidden)
            f.merge(linkTextStyle(style.link));
        if (hidden) {
            f.setForeground(Qt::transparent);
            f.setUnderlineColor(Qt::transparent);
        }
        if (!emoji.isEmpty()) {
            // The picture is the piece: no other look applies to it.
            out.push_back({a, b, emojiFormat(style.font, style.emojiSize), hidden, emoji});
            continue;
        }
        if (!f.properties().isEmpty() || hidden)
            out.push_back({a, b, f, hidden, {}});
    }
    return out;
}

MessageBodyLayout::MessageBodyLayout(const QString& text, const std::vector<v1::Entity>& entities,
                                     const BodyStyle& style, bool revealSpoilers)
    : _text(text), _links(messageLinks(text, entities)), _spoiler(style.spoiler), _selection(style.selection),
      _paintEmoji(style.customEmoji), _emojiSize(style.emojiSize), _textAscent(QFontMetricsF(style.font).ascent()),
      _textDescent(QFontMetricsF(style.font).descent()), _layout(text, style.font) {
    QList<QTextLayout::FormatRange> ranges;
    QString shown = text;
    for (const BodyFormat& f : bodyFormats(text, entities, _links, style, revealSpoilers)) {
        ranges.push_back({f.start, f.end - f.start, f.format});
        if (!f.emojiFileId.isEmpty()) {
            shown[f.start] = kEmojiStandIn;
            _emoji.emplace_back(f.start, f.emojiFileId);
        }
        if (f.hiddenSpoiler) {
            if (!_hidden.empty() && _hidden.back().second == f.start)
                _hidden.back().second = f.end;
            else
                _hidden.emplace_back(f.start, f.end);
        }
    }
    // A text layout breaks lines only at line separators; a message's line
    // breaks become those (one code unit each, so every position stays).
    shown.replace(u'\n', QChar::LineSeparator);
    if (shown != text)
        _layout.setText(shown);
    _layout.setFormats(ranges);
    _layout.setCacheEnabled(true);
}

QSizeF MessageBodyLayout::layout(qreal maxWidth) {
    // Words wrap, and a word wider than the line breaks where it must. The text
    // layout's own mode for that measures the whole rest of an overlong word for
    // every line it takes (a run without spaces costs the square of its length),
    // so each line is first filled character by character, which stops at the
    // width, and only when that ends inside a word after an earlier break
    // opportunity is it laid again up to whole words.
    const qreal width = std::max<qreal>(maxWidth, 1);
    const QString& shown = _layout.text();
    QTextBoundaryFinder finder(QTextBoundaryFinder::Line, shown);
    const auto breaksAt = [&finder](int position) {
        finder.setPosition(position);
        return finder.isAtBoundary();
    };
    QTextOption anywhere, words;
    anywhere.setWrapMode(QTextOption::WrapAnywhere);
    words.setWrapMode(QTextOption::WordWrap);
    _layout.setTextOption(anywhere);
    _layout.beginLayout();
    qreal y = 0, widest = 0;
    for (;;) {
        QTextLine line = _layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        const int start = line.textStart(), end = start + line.textLength();
        if (end < shown.size() && !breaksAt(end)) {
            int last = end - 1;
            while (last > start && !breaksAt(last))
                --last;
            if (last > start) {
                _layout.setTextOption(words);
                line.setLineWidth(width);
                _layout.setTextOption(anywhere);
            }
        }
        line.setPosition(QPointF(0, y));
        y += line.height();
        widest = std::max(widest, line.naturalTextWidth());
    }
    _layout.endLayout();
    _size = QSizeF(std::ceil(widest), std::ceil(y));
    return _size;
}

qreal MessageBodyLayout::lastLineWidth() const {
    if (_layout.lineCount() == 0)
        return 0;
    return _layout.lineAt(_layout.lineCount() - 1).naturalTextWidth();
}

void MessageBodyLayout::draw(QPainter& p, QPointF origin, std::optional<std::pair<int, int>> selection) const {
    QList<QTextLayout::FormatRange> selections;
    if (selection && selection->second > selection->first) {
        QTextCharFormat f;
        f.setBackground(_selection);
        selections.push_back({selection->first, selection->second - selection->first, f});
    }
    _layout.draw(&p, origin, selections);
    // Pictures before the covers: an emoji inside a hidden spoiler stays hidden.
    if (_paintEmoji)
        for (const EmojiBox& e : emojiBoxes())
            _paintEmoji(p, e.box.translated(origin), e.fileId);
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
            p.drawRoundedRect(QRectF(origin.x() + std::min(x1, x2), origin.y() + line.y() + 1, std::abs(x2 - x1),
                                     line.height() - 2),
                              3, 3);
        }
    }
    p.restore();
}

std::vector<MessageBodyLayout::EmojiBox> MessageBodyLayout::emojiBoxes() const {
    std::vector<EmojiBox> out;
    for (const auto& [pos, fileId] : _emoji) {
        const QTextLine line = _layout.lineForTextPosition(pos);
        if (!line.isValid())
            continue;
        const qreal x = line.cursorToX(pos) + 1;
        // Centred on the text's own letters, as far as the line's box allows.
        const qreal centre = line.y() + line.ascent() - (_textAscent - _textDescent) / 2;
        const qreal y = std::clamp(centre - _emojiSize / 2, line.y(), line.y() + std::max<qreal>(0, line.height() - _emojiSize));
        out.push_back({pos, fileId, QRectF(x, y, _emojiSize, _emojiSize)});
    }
    return out;
}

int MessageBodyLayout::cursorAt(QPointF point) const { return _cursorAt(point, QTextLine::CursorBetweenCharacters); }

int MessageBodyLayout::_cursorAt(QPointF point, QTextLine::CursorPosition mode) const {
    if (_layout.lineCount() == 0)
        return 0;
    for (int i = 0; i < _layout.lineCount(); ++i) {
        const QTextLine line = _layout.lineAt(i);
        if (point.y() < line.y() + line.height() || i == _layout.lineCount() - 1)
            return line.xToCursor(point.x(), mode);
    }
    return int(_text.size());
}

std::optional<TextLink> MessageBodyLayout::linkAt(QPointF point) const {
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
    to = std::clamp(to, from, int(_text.size()));
    QString out = _text.mid(from, to - from);
    for (const auto& [a, b] : _hidden) {
        for (int i = std::max(a, from); i < std::min(b, to); ++i)
            out[i - from] = QChar(0x2592); // ▒: what a hidden spoiler looks like
    }
    return out;
}

} // namespace zuno
