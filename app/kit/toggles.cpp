/*
 * Draws three checkable controls on top of QAbstractButton, which keeps the checked and pressed
 * state and handles clicks. The code here adds sizes, painting and key handling: colours come from
 * the current theme at each paint, and a disabled control gets them faded. A ChoiceRow paints only
 * its indicator and state layer; its texts are child labels placed by hand, so the height it
 * reports and the geometry it sets must be computed from the same paddings.
 */
#include "kit/toggles.h"

#include "kit/focus_marks.h"

#include "kit/clamped_label.h"
#include "kit/icons.h"
#include "kit/theme.h"

#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QKeyEvent>
#include <QPainter>

namespace kit {

namespace {
// Measures of a ChoiceRow: its texts start at x = 16 + 20 + 16 = 52 and end 16 before the right
// edge.
constexpr int rowPadH = 16;
constexpr int rowPadV = 10;
constexpr int indicator = 20;
constexpr int indicatorGap = 16;

// Scales the alpha instead of replacing it, so a colour that is already translucent stays lighter
// than an opaque one: 1.0 becomes 0.38, 0.5 becomes 0.19.
QColor faded(QColor c, bool enabled) {
    if (!enabled)
        c.setAlphaF(c.alphaF() * 0.38f);
    return c;
}
} // namespace

Switch::Switch(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // The thumb positions in paintEvent are offsets from the ends of this fixed size.
    setFixedSize(52, 32);
}

void Switch::paintEvent(QPaintEvent*) {
    const Theme& t = theme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool on = isChecked(), en = isEnabled();
    // The 2 px outline is centred on its path, so a 1 px inset keeps it inside the widget. The
    // track is then 50 × 30 with a radius of 15.
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    if (on) {
        p.setPen(Qt::NoPen);
        p.setBrush(faded(t.color(ColorRole::primary), en));
    } else {
        p.setPen(QPen(faded(t.color(ColorRole::outline), en), 2));
        p.setBrush(faded(t.color(ColorRole::surfaceContainerHighest), en));
    }
    p.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    // The thumb's centre stays 16 px from its end of the track. When on, it sits at x = 36 and
    // spans 24 to 48; when off, it spans 8 to 24, or 4 to 28 while held down.
    const qreal d = on || isDown() ? 24 : 16;
    const QPointF c(on ? width() - 16 : 16, height() / 2.0);
    p.setPen(Qt::NoPen);
    p.setBrush(faded(t.color(on ? ColorRole::onPrimary : ColorRole::outline), en));
    p.drawEllipse(c, d / 2, d / 2);
    if (FocusMarks::shown(this))
        paintFocusRing(p, QRectF(rect()), height() / 2.0, t.textColor(ColorRole::primary));
}

void Switch::keyPressEvent(QKeyEvent* e) {
    // Keys that clickOnEnter does not take must still reach the base class, which handles Space.
    if (!clickOnEnter(this, e))
        QAbstractButton::keyPressEvent(e);
}

Chip::Chip(const QString& text, QWidget* parent) : QAbstractButton(parent) {
    setText(text);
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setFont(theme().font(TextStyle::labelLarge));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize Chip::sizeHint() const {
    const QFontMetrics fm(font());
    // The room before the text, equal to x in paintEvent: 34 with the check mark, 16 without. A 40
    // px text therefore asks for 90 px when checked and 72 px when not.
    const int lead = isChecked() ? 8 + 18 + 8 : 16;
    return {lead + fm.horizontalAdvance(text()) + 16, 32};
}

void Chip::paintEvent(QPaintEvent*) {
    const Theme& t = theme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool on = isChecked(), en = isEnabled();
    // Half a pixel in, the 1 px outline covers whole pixels and is not cut off at the widget's
    // edge.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (on) {
        p.setPen(Qt::NoPen);
        p.setBrush(faded(t.color(ColorRole::secondaryContainer), en));
    } else {
        p.setPen(QPen(faded(t.color(ColorRole::outline), en), 1));
        p.setBrush(Qt::NoBrush);
        if (underMouse()) {
            QColor hover = t.color(ColorRole::onSurface);
            hover.setAlphaF(0.08f);
            p.setBrush(hover);
        }
    }
    p.drawRoundedRect(r, 8, 8);
    const QColor fg = faded(t.color(on ? ColorRole::onSecondaryContainer : ColorRole::onSurfaceVariant), en);
    int x = 16;
    if (on) {
        p.drawPixmap(8, (height() - 18) / 2, iconPixmap(QStringLiteral("check"), fg, 18, devicePixelRatioF()));
        x = 8 + 18 + 8;
    }
    p.setPen(fg);
    p.setFont(font());
    // The 16 px kept free on the right is the same as in sizeHint; if the two differ, the text is
    // clipped or sits off balance.
    p.drawText(QRect(x, 0, width() - x - 16, height()), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, text());
    if (FocusMarks::shown(this))
        paintFocusRing(p, QRectF(rect()), 8, t.textColor(ColorRole::primary));
}

void Chip::keyPressEvent(QKeyEvent* e) {
    if (!clickOnEnter(this, e))
        QAbstractButton::keyPressEvent(e);
}

ChoiceRow::ChoiceRow(Kind kind, const QString& title, const QString& subtitle, QWidget* parent)
    : QAbstractButton(parent), _kind(kind) {
    setCheckable(true);
    setText(title);
    setAccessibleName(title);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    _title = makeLabel(title, TextStyle::bodyLarge, ColorRole::onSurface, this);
    _title->setWordWrap(true);
    // Clicks and hovering over the labels have to reach the row, or only the area around the texts
    // would react.
    _title->setAttribute(Qt::WA_TransparentForMouseEvents);
    _subtitle = new ClampedLabel(subtitle, 0, this);
    setTextStyle(_subtitle, TextStyle::bodyMedium);
    setTextColor(_subtitle, ColorRole::onSurfaceVariant);
    _subtitle->setAttribute(Qt::WA_TransparentForMouseEvents);
    _subtitle->setVisible(!subtitle.isEmpty());
    // Auto-exclusive buttons with the same parent uncheck one another, and clicking the checked
    // one leaves it checked. Check rows toggle independently.
    if (kind == Kind::radio)
        setAutoExclusive(true);
}

void ChoiceRow::setTexts(const QString& title, const QString& subtitle) {
    setText(title);
    setAccessibleName(title);
    _title->setText(title);
    _subtitle->setText(subtitle);
    _subtitle->setVisible(!subtitle.isEmpty());
    // Tells the parent layout that the wanted height may have changed. The labels are also placed
    // right away, since no resize event comes if the row keeps its size.
    updateGeometry();
    _layoutTexts();
}

QString ChoiceRow::subtitle() const { return _subtitle->text(); }

int ChoiceRow::heightForWidth(int w) const {
    // The width left for text, never negative: a 320 px row leaves 320 - 32 - 20 - 16 = 252.
    const int textW = std::max(0, w - 2 * rowPadH - indicator - indicatorGap);
    int h = _title->heightForWidth(textW);
    // isVisibleTo ignores whether the row itself is on screen, so the height is also right before
    // the row is first shown.
    if (_subtitle->isVisibleTo(this))
        h += 2 + _subtitle->heightForWidth(textW);
    // A 24 px title alone needs 44 and is raised to 56; with a 20 px subtitle it needs 24 + 2 + 20
    // + 20 = 66.
    return std::max(56, h + 2 * rowPadV);
}

QSize ChoiceRow::sizeHint() const { return {320, heightForWidth(320)}; }

void ChoiceRow::_layoutTexts() {
    const int x = rowPadH + indicator + indicatorGap;
    const int textW = std::max(0, width() - x - rowPadH);
    const int th = _title->heightForWidth(textW);
    const int sh = _subtitle->isVisibleTo(this) ? 2 + _subtitle->heightForWidth(textW) : 0;
    // Centres both texts as one block, with sh including the 2 px gap. In a 66 px row with heights
    // 24 and 20, the title starts at y = 10 and the subtitle at 36.
    int y = (height() - th - sh) / 2;
    _title->setGeometry(x, y, textW, th);
    if (sh)
        _subtitle->setGeometry(x, y + th + 2, textW, sh - 2);
}

void ChoiceRow::resizeEvent(QResizeEvent*) { _layoutTexts(); }

void ChoiceRow::changeEvent(QEvent* e) {
    QAbstractButton::changeEvent(e);
    if (e->type() == QEvent::EnabledChange) {
        _title->setEnabled(isEnabled());
        _subtitle->setEnabled(isEnabled());
    }
}

void ChoiceRow::paintEvent(QPaintEvent*) {
    const Theme& t = theme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool on = isChecked(), en = isEnabled();
    const bool keyboardFocus = FocusMarks::shown(this);
    if (underMouse() || keyboardFocus) {
        QColor hover = t.color(ColorRole::onSurface);
        hover.setAlphaF(keyboardFocus ? 0.10f : 0.06f);
        p.fillRect(rect(), hover);
    }
    if (keyboardFocus)
        paintFocusRing(p, QRectF(rect()), 0, t.textColor(ColorRole::primary));
    // Centred on the whole row, not on the title's first line: in a 56 px row the box spans y = 18
    // to 38.
    const QRectF box(rowPadH, (height() - indicator) / 2.0, indicator, indicator);
    const QColor accent = faded(t.color(on ? ColorRole::primary : ColorRole::onSurfaceVariant), en);
    if (_kind == Kind::radio) {
        p.setPen(QPen(accent, 2));
        p.setBrush(Qt::NoBrush);
        // The inset leaves room for the outer half of the 2 px ring within the indicator box.
        p.drawEllipse(box.adjusted(1, 1, -1, -1));
        if (on) {
            p.setPen(Qt::NoPen);
            p.setBrush(accent);
            p.drawEllipse(box.center(), 5, 5);
        }
        return;
    }
    const QRectF sq = box.adjusted(1, 1, -1, -1);
    if (on) {
        p.setPen(Qt::NoPen);
        p.setBrush(accent);
        p.drawRoundedRect(sq, 2, 2);
        QPen tick(faded(t.color(ColorRole::onPrimary), en), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(tick);
        const QPointF o = sq.topLeft();
        // These points are laid out for the 18 px square that the inset leaves of the 20 px
        // indicator; they do not scale, so a new indicator size needs new points.
        p.drawPolyline(QPolygonF{o + QPointF(4, 9), o + QPointF(7.5, 12.5), o + QPointF(14, 5.5)});
    } else {
        p.setPen(QPen(accent, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(sq, 2, 2);
    }
}

void ChoiceRow::keyPressEvent(QKeyEvent* e) {
    if (!clickOnEnter(this, e))
        QAbstractButton::keyPressEvent(e);
}

} // namespace kit
