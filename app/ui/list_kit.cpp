/*
 * Small widgets for list screens, from the placeholder of an empty list to names with the search
 * match marked. Those that paint themselves read the theme's colours in paintEvent(), so a repaint
 * picks up changed ones. For search results highlightMatch() cuts a text into pieces,
 * HighlightLabel keeps them, and its paintEvent() turns them into format ranges. The pieces must
 * join up to the whole text in order, since the ranges are placed by counting their lengths.
 */
#include "ui/list_kit.h"

#include "kit/clamped_label.h"
#include "kit/icons.h"
#include "kit/theme.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace zuno {

using kit::ColorRole;
using kit::TextStyle;
using kit::theme;

namespace {

class EmptyCircle : public QWidget {
public:
    EmptyCircle(const QString& icon, QWidget* parent) : QWidget(parent), _icon(icon) { setFixedSize(88, 88); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor bg = theme().color(ColorRole::primaryContainer);
        bg.setAlphaF(0.55f);
        p.setPen(Qt::NoPen);
        p.setBrush(bg);
        p.drawEllipse(QRectF(rect()));
        const QPixmap pm =
            kit::iconPixmap(_icon, theme().color(ColorRole::onPrimaryContainer), 40, devicePixelRatioF());
        p.drawPixmap((width() - 40) / 2, (height() - 40) / 2, pm);
    }

private:
    QString _icon;
};

} // namespace

EmptyState::EmptyState(const QString& icon, const QString& title, const QString& subtitle, QWidget* action,
                       QWidget* parent)
    : QScrollArea(parent), _action(action) {
    setObjectName(QStringLiteral("emptyState"));
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::NoFocus); // not a Tab stop: Tab goes from control to control
    // The canvas takes the viewport's size, so the stretches above and below the column can centre
    // it; once the content is taller, the area scrolls vertically.
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* canvas = new QWidget;
    auto* outer = new QVBoxLayout(canvas);
    outer->setContentsMargins(32, 12, 32, 12);
    auto* column = new QWidget(canvas);
    column->setMaximumWidth(400);
    auto* box = new QVBoxLayout(column);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    box->addWidget(new EmptyCircle(icon, column), 0, Qt::AlignHCenter);
    box->addSpacing(18);
    _title = new kit::ClampedLabel(title, 0, column);
    _title->setObjectName(QStringLiteral("emptyStateTitle"));
    kit::setTextStyle(_title, TextStyle::titleMedium);
    kit::setTextColor(_title, ColorRole::onSurface);
    _title->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    box->addWidget(_title);
    if (!subtitle.isEmpty()) {
        box->addSpacing(8);
        _subtitle = new kit::ClampedLabel(subtitle, 0, column);
        _subtitle->setObjectName(QStringLiteral("emptyStateSubtitle"));
        kit::setTextStyle(_subtitle, TextStyle::bodyMedium);
        kit::setTextColor(_subtitle, ColorRole::onSurfaceVariant);
        _subtitle->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        box->addWidget(_subtitle);
    }
    // The column takes over the action, which is then deleted together with this placeholder.
    if (action) {
        box->addSpacing(18);
        action->setParent(column);
        box->addWidget(action, 0, Qt::AlignHCenter);
    }
    outer->addStretch(1);
    outer->addWidget(column, 0, Qt::AlignHCenter);
    outer->addStretch(1);
    // The Maximum policy keeps the column no taller than its size hint, so spare height goes to
    // the stretches.
    column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    setWidget(canvas);
}

SearchKindBadge::SearchKindBadge(const QString& label, QWidget* parent) : QWidget(parent), _text(label) {
    setFont(theme().font(TextStyle::labelSmall));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize SearchKindBadge::sizeHint() const {
    const QFontMetrics fm(font());
    // Leaves 7 on each side and 3 above and below: a text of 30×12 gives a badge of 44×18.
    return {fm.horizontalAdvance(_text) + 14, fm.height() + 6};
}

void SearchKindBadge::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(theme().color(ColorRole::surfaceContainerHighest));
    p.drawRoundedRect(QRectF(rect()), 6, 6);
    p.setPen(theme().color(ColorRole::onSurfaceVariant));
    p.setFont(font());
    p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, _text);
}

SectionLabel::SectionLabel(const QString& text, bool accent, QWidget* parent) : QWidget(parent) {
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(16, 14, 16, 6);
    _label = kit::makeLabel(text.toUpper(), TextStyle::labelSmall, accent ? ColorRole::primary : ColorRole::onSurfaceVariant,
                            this);
    // An invalid QVariant removes the dynamic property, so the label no longer carries it when it
    // gets its own font below.
    _label->setProperty("kitText", QVariant());
    QFont f = theme().font(TextStyle::labelSmall);
    f.setWeight(QFont::DemiBold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    _label->setFont(f);
    box->addWidget(_label);
}

RowDivider::RowDivider(int indent, QWidget* parent) : QWidget(parent), _indent(indent) {
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void RowDivider::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // An indent of 72 in a width of 300 leaves a line of 228; a row narrower than the indent draws
    // none.
    p.fillRect(QRect(_indent, 0, std::max(0, width() - _indent), 1), theme().divider);
}

std::vector<TextPiece> highlightMatch(const QString& text, const QString& query) {
    const QString q = query.trimmed();
    const QString lowerText = text.toLower();
    const QString lowerQuery = q.toLower();
    // Hits are found in the lower-cased text but cut from the original, so both need the same
    // length for positions to agree; "İ", for one, lower-cases to two units. An empty query must
    // leave here too: indexOf() would find it at pos each time and the loop would not advance.
    if (q.isEmpty() || lowerQuery.size() != q.size() || lowerText.size() != text.size())
        return {{text, false}};
    std::vector<TextPiece> out;
    qsizetype pos = 0;
    // For "banana" and "ana": "b" plain, "ana" marked, then the search goes on at 4 and leaves
    // "na" plain. An empty text with a non-empty query gives no pieces.
    while (pos < text.size()) {
        const qsizetype at = lowerText.indexOf(lowerQuery, pos);
        if (at < 0) {
            out.push_back({text.mid(pos), false});
            break;
        }
        if (at > pos)
            out.push_back({text.mid(pos, at - pos), false});
        out.push_back({text.mid(at, lowerQuery.size()), true});
        pos = at + lowerQuery.size();
    }
    return out;
}

HighlightLabel::HighlightLabel(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void HighlightLabel::setText(const QString& text, const QString& query) {
    _text = text;
    _pieces = highlightMatch(text, query);
    // The size hint is measured from the text, so the layout must ask for it again.
    updateGeometry();
    update();
}

void HighlightLabel::setBoldMatches(bool bold) {
    _bold = bold;
    update();
}

QSize HighlightLabel::sizeHint() const {
    const QFontMetrics fm(font());
    return {fm.horizontalAdvance(_text) + 2, fm.height()};
}

// A minimum width of 0 lets a layout squeeze the label; paintEvent() then shortens the text.
QSize HighlightLabel::minimumSizeHint() const { return {0, QFontMetrics(font()).height()}; }

void HighlightLabel::paintEvent(QPaintEvent*) {
    // Formats over plain text: the name is never read as markup. A text too
    // wide for the label ends in "…"; highlights stop where the text was cut.
    const QFontMetrics fm(font());
    QString shown = _text;
    int kept = int(_text.size());
    if (fm.horizontalAdvance(_text) > width()) {
        shown = fm.elidedText(_text, Qt::ElideRight, width());
        // Counts what is left of the text itself, without the ellipsis: "Anna S…" keeps 6.
        kept = int(shown.endsWith(QChar(0x2026)) ? shown.size() - 1 : shown.size());
    }
    QTextLayout layout(shown, font());
    QList<QTextLayout::FormatRange> formats;
    int pos = 0;
    for (const TextPiece& piece : _pieces) {
        // Clips each piece to what is left. With 6 kept, a plain "Anna " (5) and a marked "Smi"
        // give a range of length 1 at 5, and the next piece, starting at 8, ends the loop.
        const int length = std::min(int(piece.text.size()), kept - pos);
        if (length <= 0)
            break;
        if (piece.highlight) {
            QTextCharFormat f;
            f.setForeground(theme().textColor(ColorRole::primary));
            if (_bold)
                f.setFontWeight(QFont::DemiBold);
            formats.append({pos, length, f});
        }
        pos += int(piece.text.size());
    }
    // Set before the layout is made, because bold matches change the widths.
    layout.setFormats(formats);
    QTextOption opt;
    opt.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(opt);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid())
        line.setLineWidth(1e6);
    layout.endLayout();
    QPainter p(this);
    // Pieces without a range of their own are drawn in this pen.
    p.setPen(palette().color(foregroundRole()));
    p.setClipRect(rect());
    const qreal y = (height() - fm.height()) / 2.0;
    layout.draw(&p, QPointF(0, y));
}

} // namespace zuno
