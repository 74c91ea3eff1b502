/*
 * Draws a round arrow button that comes and goes by opacity rather than by being hidden. setShown
 * switches mouse and keyboard access at once and animates only the opacity, so a button that is
 * fading out already ignores clicks. The constructor sets the invisible state by hand, because
 * setShown(false) returns early while _shown is false.
 */
#include "screens/conversation/feed_scroll_button.h"

#include "kit/focus_marks.h"
#include "kit/icons.h"
#include "kit/theme.h"
#include "l10n/l10n.h"
#include "l10n/texts_conversation.h"

#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QPainter>
#include <QVariantAnimation>

namespace zuno {

FeedScrollButton::FeedScrollButton(QWidget* parent)
    : QAbstractButton(parent), _opacity(new QGraphicsOpacityEffect(this)), _fade(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("scrollToBottomButton"));
    setAccessibleName(L::scrollToTheBottom());
    connect(&localeNotifier(), &LocaleNotifier::changed, this, [this] { setAccessibleName(L::scrollToTheBottom()); });
    setCursor(Qt::PointingHandCursor);
    // In the Tab chain only while shown: a hidden button is disabled.
    setFocusPolicy(Qt::TabFocus);
    setEnabled(false);
    resize(sizeHint());
    _opacity->setOpacity(0);
    setGraphicsEffect(_opacity);
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
    _fade->setDuration(150);
    connect(_fade, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { _opacity->setOpacity(v.toReal()); });
}

void FeedScrollButton::setShown(bool shown) {
    if (_shown == shown)
        return;
    _shown = shown;
    setAttribute(Qt::WA_TransparentForMouseEvents, !shown);
    setEnabled(shown);
    _fade->stop();
    // Starts from the opacity of the moment, so a change of mind halfway, say at 0.4, turns round
    // there without a jump.
    _fade->setStartValue(_opacity->opacity());
    _fade->setEndValue(shown ? 1.0 : 0.0);
    _fade->start();
}

void FeedScrollButton::keyPressEvent(QKeyEvent* e) {
    if (!kit::clickOnEnter(this, e))
        QAbstractButton::keyPressEvent(e);
}

void FeedScrollButton::paintEvent(QPaintEvent*) {
    const kit::Theme& t = kit::theme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The inset leaves room for the shadow: at 40 pixels the circle spans 1 to 39, and the shadow,
    // one pixel lower, ends at 40, still inside the widget.
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    QColor shadow = t.color(kit::ColorRole::shadow);
    shadow.setAlphaF(0.18);
    p.setPen(Qt::NoPen);
    p.setBrush(shadow);
    p.drawEllipse(r.translated(0, 1));
    p.setBrush(underMouse() ? t.color(kit::ColorRole::surfaceContainerHighest)
                            : t.color(kit::ColorRole::surfaceContainerHigh));
    p.drawEllipse(r.adjusted(0, 0, 0, -1));
    const QPixmap icon =
        kit::iconPixmap(QStringLiteral("keyboard_arrow_down"), t.color(kit::ColorRole::onSurfaceVariant), 24,
                        devicePixelRatioF());
    // At 40 pixels this gives x = 8 and y = 7 (15 / 2 rounded down), a little high because the
    // disc is one pixel shorter at its bottom.
    p.drawPixmap(QRect((width() - 24) / 2, (height() - 25) / 2, 24, 24), icon);
    if (kit::FocusMarks::shown(this))
        kit::paintFocusRing(p, r, r.width() / 2, t.color(kit::ColorRole::primary));
}

} // namespace zuno
