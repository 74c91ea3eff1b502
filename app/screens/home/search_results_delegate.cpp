/*
 * Sizes and paints the rows of the search results, with the matched part of the text highlighted.
 * heightOf gives each kind a height from fonts and avatar size alone, never from the text or
 * width, and paint centres its content in that height, so their gaps must agree. Text goes through
 * layoutHighlighted, which lays it out once to see whether it overflows and again with "…" if it
 * does. Status rows are left blank, and their height comes from the _statusHeight callback.
 */
#include "screens/home/search_results_delegate.h"

#include "kit/focus_marks.h"
#include "kit/theme.h"
#include "models/search_results_model.h"
#include "ui/avatars/avatar.h"
#include "ui/list_kit.h"

#include <QAbstractItemView>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace zuno {

namespace {

using Kind = SearchRow::Kind;
constexpr qreal kPadH = 16;
constexpr qreal kPadV = 10;
constexpr qreal kGap = 12;

// Built anew for each measurement or paint, so a change of theme fonts is picked up without any
// cache to clear.
struct Fonts {
    QFont heading = [] {
        QFont f = kit::theme().font(kit::TextStyle::labelSmall);
        f.setWeight(QFont::DemiBold);
        f.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
        return f;
    }();
    QFont title = [] {
        QFont f = kit::theme().font(kit::TextStyle::bodyLarge);
        f.setWeight(QFont::DemiBold);
        return f;
    }();
    QFont chatName = [] {
        QFont f = kit::theme().font(kit::TextStyle::bodyMedium);
        f.setWeight(QFont::DemiBold);
        return f;
    }();
    QFont body = kit::theme().font(kit::TextStyle::bodyMedium);
    QFont label = kit::theme().font(kit::TextStyle::labelSmall);
};

qreal lineHeight(const QFont& font) { return QFontMetricsF(font).height(); }

const SearchRow& rowOf(const QModelIndex& index) {
    // The cast is unchecked: the index must belong directly to a SearchResultsModel. Putting a
    // proxy model between it and the view would break this.
    return static_cast<const SearchResultsModel*>(index.model())->rowAt(index.row());
}

// The kind badge: a small label on a rounded box.
qreal paintBadge(QPainter& p, const QString& text, qreal right, qreal centerY, const QFont& font) {
    const kit::Theme& t = kit::theme();
    const QFontMetricsF fm(font);
    // Leaves 7 pixels on each side of the text and 3 above and below. A text 30 wide makes a badge
    // 44 wide, and that width is returned so the caller can shorten the text beside it.
    const QSizeF size(fm.horizontalAdvance(text) + 14, fm.height() + 6);
    const QRectF box(right - size.width(), centerY - size.height() / 2, size.width(), size.height());
    p.setPen(Qt::NoPen);
    p.setBrush(t.color(kit::ColorRole::surfaceContainerHighest));
    p.drawRoundedRect(box, 6, 6);
    p.setFont(font);
    p.setPen(t.color(kit::ColorRole::onSurfaceVariant));
    p.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, text);
    return box.width();
}

void paintText(QPainter& p, const QPointF& topLeft, const QString& text, const QString& query, const QFont& font,
               const QColor& color, qreal width, int maxLines) {
    // Nothing is drawn when the badge or a narrow row leaves no width.
    if (text.isEmpty() || width <= 0)
        return;
    QTextLayout layout;
    layoutHighlighted(layout, text, query, font, width, maxLines);
    p.setPen(color);
    layout.draw(&p, topLeft);
}

} // namespace

void layoutHighlighted(QTextLayout& layout, const QString& text, const QString& query, const QFont& font, qreal width,
                       int maxLines) {
    // One paragraph: line breaks of a message read as spaces (same length, so the pieces still line up).
    QString flat = text;
    flat.replace(QChar(u'\n'), QChar(u' ')).replace(QChar(u'\r'), QChar(u' '));
    const std::vector<TextPiece> pieces = highlightMatch(flat, query);
    const QFontMetricsF fm(font);

    // Lays out `shown` from scratch and returns the position just after the last character that
    // got a line. `kept` is how many leading characters still come from the original text;
    // highlights are clipped to it, so the added "…" is never coloured.
    auto lay = [&](const QString& shown, int kept) {
        layout.clearLayout();
        layout.setText(shown);
        layout.setFont(font);
        QList<QTextLayout::FormatRange> formats;
        int pos = 0;
        for (const TextPiece& piece : pieces) {
            // A match cut in the middle keeps its visible part highlighted. If "hello wonderful
            // world" is shown as "hello won…", kept is 9 and the match "wonderful" starts at 6, so
            // min(9, 9 - 6) = 3 characters, "won", are coloured.
            const int length = std::min(int(piece.text.size()), kept - pos);
            if (length <= 0)
                break;
            if (piece.highlight) {
                QTextCharFormat f;
                f.setForeground(kit::theme().textColor(kit::ColorRole::primary));
                f.setFontWeight(QFont::DemiBold);
                formats.append({pos, length, f});
            }
            // Advances by the whole piece, highlighted or not, because format ranges are positions
            // in the full text.
            pos += int(piece.text.size());
        }
        layout.setFormats(formats);
        QTextOption option;
        option.setWrapMode(maxLines > 1 ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        qreal y = 0;
        int lines = 0;
        int end = 0;
        while (lines < maxLines) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            // A single line gets a practically unlimited width so that its natural width can be
            // compared with the real one afterwards. With several lines the real width drives the
            // wrapping.
            line.setLineWidth(maxLines > 1 ? width : 1e6);
            line.setPosition(QPointF(0, y));
            y += fm.height();
            end = line.textStart() + line.textLength();
            ++lines;
        }
        layout.endLayout();
        return end;
    };

    const int end = lay(flat, int(flat.size()));
    // A handle into the current layout, so its values have to be read before the second pass
    // clears that layout.
    const QTextLine last = layout.lineCount() > 0 ? layout.lineAt(layout.lineCount() - 1) : QTextLine();
    // Two ways to overflow: with wrapping, characters remain after the last allowed line; on a
    // single line all characters are placed, but the line is wider than the space. The half pixel
    // absorbs rounding, so a text that just fits is not cut.
    const bool overflows = end < flat.size() || (last.isValid() && last.naturalTextWidth() > width + 0.5);
    if (!overflows || !last.isValid())
        return;
    // The last line ends in "…"; highlights stop where the text was cut.
    const int start = last.textStart();
    // The whole rest of the text is offered from the start of the last line, so that line is
    // filled up to the width before it is cut. Earlier lines keep their text unchanged.
    const QString elided = fm.elidedText(flat.mid(start), Qt::ElideRight, width);
    // The ellipsis is not part of the original text, so it is not counted. For a last line
    // starting at 40 and elided to 25 characters, kept is 40 + 24 = 64.
    const int kept = start + int(elided.endsWith(QChar(0x2026)) ? elided.size() - 1 : elided.size());
    lay(flat.left(start) + elided, kept);
}

SearchResultsDelegate::SearchResultsDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

qreal SearchResultsDelegate::avatarRadius(const SearchRow& row) {
    switch (row.kind) {
    case Kind::community: return 26;
    case Kind::message: return 18;
    default: return 22;
    }
}

// Left edge of the text, measured from the row's left edge: 16 + 2 * 22 + 12 = 72 for a person or
// chat, 64 for a message and 80 for a community.
qreal SearchResultsDelegate::textLeft(const SearchRow& row) { return kPadH + 2 * avatarRadius(row) + kGap; }

int SearchResultsDelegate::heightOf(const SearchRow& row) const {
    const Fonts f;
    switch (row.kind) {
    // The 14 above, the 6 below and the 9 for the divider are used again in paint. A heading font
    // 16 high gives 36, or 45 with the divider.
    case Kind::section: return int(std::ceil(14 + lineHeight(f.heading) + 6 + (row.dividerAbove ? 9 : 0)));
    case Kind::note: return int(std::ceil(2 * kPadV + lineHeight(f.body)));
    // Without a callback the row collapses to zero height, and a negative answer is treated as
    // zero.
    case Kind::status: return _statusHeight ? std::max(0, _statusHeight()) : 0;
    case Kind::message:
        // Room for two body lines is reserved even if the message needs one, so the height does
        // not depend on how the text wraps. The avatar sets a minimum of 20 + 36 = 56.
        return int(std::ceil(2 * kPadV + std::max(2 * avatarRadius(row),
                                                  lineHeight(f.chatName) + 2 + 2 * lineHeight(f.body))));
    case Kind::chat:
    case Kind::person:
    case Kind::community:
        // The second line is counted even when the subtitle is empty, so rows of one kind are
        // equally high. The avatar makes them at least 64, or 72 for a community.
        return int(std::ceil(2 * kPadV + std::max(2 * avatarRadius(row), lineHeight(f.title) + 3 + lineHeight(f.body))));
    }
    // Reached only by a kind with no case above; a new kind stays invisible until it gets one.
    return 0;
}

QSize SearchResultsDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    return {option.rect.width() > 0 ? option.rect.width() : 360, heightOf(rowOf(index))};
}

void SearchResultsDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
    const SearchRow& row = rowOf(index);
    // Returns before the painter is saved, so there is nothing to restore.
    if (row.kind == Kind::status)
        return; // the status widget covers it
    const kit::Theme& t = kit::theme();
    const Fonts f;
    QPainter& p = *painter;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QRectF r = option.rect;

    if (row.kind == Kind::section) {
        qreal top = r.top() + 14;
        if (row.dividerAbove) {
            p.setPen(QPen(t.divider, 1));
            // The half pixel centres the one pixel line on a pixel row. It lies within the 9 extra
            // pixels that heightOf adds, and the heading below moves down by the same 9.
            p.drawLine(QPointF(r.left(), r.top() + 4.5), QPointF(r.right(), r.top() + 4.5));
            top += 9;
        }
        p.setFont(f.heading);
        p.setPen(t.textColor(row.accent ? kit::ColorRole::primary : kit::ColorRole::onSurfaceVariant));
        const QRectF box(r.left() + kPadH, top, r.width() - 2 * kPadH, lineHeight(f.heading));
        p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(f.heading).elidedText(row.title.toUpper(), Qt::ElideRight, box.width()));
        p.restore();
        return;
    }
    if (row.kind == Kind::note) {
        p.setFont(f.body);
        p.setPen(t.textColor(kit::ColorRole::onSurfaceVariant));
        const QRectF box = r.adjusted(kPadH, 0, -kPadH, 0);
        p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(f.body).elidedText(row.title, Qt::ElideRight, box.width()));
        p.restore();
        return;
    }

    if (option.state & QStyle::State_MouseOver || option.state & QStyle::State_Selected) {
        QColor hover = t.color(kit::ColorRole::onSurface);
        hover.setAlphaF(option.state & QStyle::State_Selected ? 0.08 : 0.05);
        p.fillRect(r, hover);
    }

    const qreal radius = avatarRadius(row);
    const QRectF circle(r.left() + kPadH, r.center().y() - radius, radius * 2, radius * 2);
    Vyl::paintLetterAvatar(p, circle, row.avatarName, row.avatarIcon, t.font(kit::TextStyle::titleMedium));
    const qreal left = r.left() + textLeft(row);
    qreal right = r.right() - (row.kind == Kind::community ? 14 : kPadH);
    const QColor onSurface = t.textColor(kit::ColorRole::onSurface);
    const QColor muted = t.textColor(kit::ColorRole::onSurfaceVariant);

    if (row.kind == Kind::message) {
        const qreal nameH = lineHeight(f.chatName);
        const qreal bodyH = lineHeight(f.body);
        QTextLayout body;
        // The body is laid out before anything is drawn, because its line count decides how high
        // the block is and so where the name and time start. Highlights apply to the body here,
        // not to the chat name.
        layoutHighlighted(body, row.subtitle, row.highlight, f.body, std::max<qreal>(0, right - left), 2);
        // One body line is counted even if the layout produced none, so the name does not jump to
        // the middle of the row.
        const qreal block = nameH + 2 + std::max(1, body.lineCount()) * bodyH;
        const qreal top = r.center().y() - block / 2;
        const QFontMetricsF smallFm(f.label);
        const qreal timeW = smallFm.horizontalAdvance(row.trailing);
        p.setFont(f.label);
        p.setPen(muted);
        p.drawText(QRectF(right - timeW, top, timeW, nameH), Qt::AlignRight | Qt::AlignVCenter, row.trailing);
        // The time is never shortened; the name gets what is left, 8 pixels away from it. With the
        // text between 64 and 344 and a time 40 wide, the name has 344 - 40 - 8 - 64 = 232.
        const qreal nameW = std::max<qreal>(0, right - timeW - 8 - left);
        p.setFont(f.chatName);
        p.setPen(onSurface);
        p.drawText(QRectF(left, top, nameW, nameH), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(f.chatName).elidedText(row.title, Qt::ElideRight, nameW));
        // The pen colours the unmatched text only; highlighted pieces carry their own foreground
        // in the layout's formats.
        p.setPen(muted);
        body.draw(&p, QPointF(left, top + nameH + 2));
    } else {
        // The badge goes first because its width plus a gap of 8 moves the right edge that both
        // text lines are measured against.
        if (!row.trailing.isEmpty())
            right -= paintBadge(p, row.trailing, right, r.center().y(), f.label) + 8;
        const qreal titleH = lineHeight(f.title);
        const qreal bodyH = lineHeight(f.body);
        const bool second = !row.subtitle.isEmpty();
        // With no subtitle the title is centred alone, although the row keeps its two-line height.
        const qreal block = titleH + (second ? 3 + bodyH : 0);
        const qreal top = r.center().y() - block / 2;
        const qreal width = std::max<qreal>(0, right - left);
        paintText(p, QPointF(left, top), row.title, row.highlight, f.title, onSurface, width, 1);
        // A community's detail line names counts, not the query: it is not highlighted.
        const QString query = row.kind == Kind::community ? QString() : row.highlight;
        if (second)
            paintText(p, QPointF(left, top + titleH + 3), row.subtitle, query, f.body, muted, width, 1);
    }

    // Dividers between rows of one section, under the text only.
    const auto* model = index.model();
    // The next row decides: the line is drawn only if that row exists and is tappable. The range
    // check has to come first, since rowAt would otherwise be asked for a row past the end.
    if (index.row() + 1 < model->rowCount() && rowOf(model->index(index.row() + 1, 0)).tappable()) {
        p.setPen(QPen(t.divider, 1));
        const qreal y = r.bottom() + 0.5;
        p.drawLine(QPointF(left, y), QPointF(r.right(), y));
    }
    const bool current = option.state & QStyle::State_HasFocus;
    // Drawn last so that the hover tint and divider do not cover it, and only when the list has
    // focus and is being used by keyboard.
    if (current && option.widget && kit::FocusMarks::I().keyboardDriven() && option.widget->hasFocus())
        kit::paintFocusRing(p, r.adjusted(2, 2, -2, -2), 8, t.color(kit::ColorRole::primary));
    p.restore();
}

} // namespace zuno
