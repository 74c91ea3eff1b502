/*
 * Lays out wrapped plain text with QTextLayout, both to measure it and to paint it. _measure()
 * answers the size and clamping questions, and paintEvent() repeats the same line breaking to
 * draw. The two have to agree on text, wrap mode, width and line spacing, or the label would get a
 * height that does not fit what it paints; _layoutText() and _prepare() hold the shared part.
 */
#include "kit/clamped_label.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace kit {

ClampedLabel::ClampedLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
}

ClampedLabel::ClampedLabel(const QString& text, int maxLines, QWidget* parent) : ClampedLabel(parent) {
    setText(text);
    _maxLines = maxLines;
}

void ClampedLabel::setMaxLines(int lines) {
    _maxLines = lines;
    updateGeometry();
    update();
}

QString ClampedLabel::_layoutText() const {
    // QTextLayout breaks lines only at the line separator, not at "\n".
    QString t = text();
    t.replace(u'\n', QChar::LineSeparator);
    return t;
}

// Leaves the layout open: the caller creates the lines and then has to call endLayout().
void ClampedLabel::_prepare(QTextLayout& layout) const {
    QTextOption opt(alignment());
    opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(opt);
    layout.beginLayout();
}

// Clamping is noticed one line late: with a limit of 2 and text for 3 lines, the third
// createLine() is still valid while lines is 2, so clamped is set and the height stays at 2 line
// spacings. Empty text or no width gives a zero Layout.
ClampedLabel::Layout ClampedLabel::_measure(int width) const {
    Layout out;
    if (text().isEmpty() || width <= 0)
        return out;
    const QFontMetrics fm(font());
    QTextLayout layout(_layoutText(), font());
    _prepare(layout);
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        if (_maxLines > 0 && out.lines == _maxLines) {
            out.clamped = true;
            break;
        }
        ++out.lines;
    }
    layout.endLayout();
    out.height = out.lines * fm.lineSpacing();
    return out;
}

bool ClampedLabel::isClamped() const {
    const QMargins m = contentsMargins();
    return _measure(width() - m.left() - m.right()).clamped;
}

// The text wraps inside the margins, so they come off before measuring and the vertical ones go
// back on: with 10 on each side, a width of 200 is measured at 180.
int ClampedLabel::heightForWidth(int w) const {
    const QMargins m = contentsMargins();
    return _measure(w - m.left() - m.right()).height + m.top() + m.bottom();
}

// Short text asks for its one-line width plus a spare pixel. Anything wider is held at 480 and
// gets the height it needs when wrapped there.
QSize ClampedLabel::sizeHint() const {
    const QFontMetrics fm(font());
    const QMargins m = contentsMargins();
    const int natural = fm.horizontalAdvance(text()) + 1 + m.left() + m.right();
    const int w = std::min(natural, 480);
    return {w, heightForWidth(w)};
}

// A minimum width of 0 lets a layout squeeze the label below its text, which then wraps.
QSize ClampedLabel::minimumSizeHint() const {
    const QFontMetrics fm(font());
    return {0, text().isEmpty() ? 0 : fm.lineSpacing()};
}

void ClampedLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setPen(palette().color(foregroundRole()));
    p.setFont(font());
    const QRect r = contentsRect();
    const QFontMetrics fm(font());
    QTextLayout layout(_layoutText(), font());
    _prepare(layout);
    QString elided;
    int y = 0;
    int n = 0;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(r.width());
        line.setPosition(QPointF(0, y));
        ++n;
        if (_maxLines > 0 && n == _maxLines) {
            // Offsets in the layout also fit text(), because _layoutText() swaps one character for
            // one. simplified() turns the remaining line breaks into spaces, so the rest fits on a
            // single line.
            if (line.textStart() + line.textLength() < text().size())
                elided = fm.elidedText(text().mid(line.textStart()).simplified(), Qt::ElideRight, r.width());
            break;
        }
        y += fm.lineSpacing();
    }
    layout.endLayout();
    // When the last line is elided, its laid-out version is left out here and the elided string is
    // drawn in its place, at y, which the loop left at the top of that line.
    const int drawn = elided.isEmpty() ? layout.lineCount() : layout.lineCount() - 1;
    // Vertical alignment of the whole block inside the label.
    const int textHeight = n * fm.lineSpacing();
    int top = r.top();
    if (alignment() & Qt::AlignVCenter)
        top += std::max(0, (r.height() - textHeight) / 2);
    else if (alignment() & Qt::AlignBottom)
        top += std::max(0, r.height() - textHeight);
    for (int i = 0; i < drawn; ++i)
        layout.lineAt(i).draw(&p, QPointF(r.left(), top));
    if (!elided.isEmpty()) {
        // The last allowed line carries the rest of the text, cut with "…".
        const int flags = int(alignment() & Qt::AlignHorizontal_Mask) | Qt::TextSingleLine;
        p.drawText(QRect(r.left(), top + y, r.width(), fm.lineSpacing()), flags, elided);
    }
}

} // namespace kit
