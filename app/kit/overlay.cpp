/*
 * Covers a window with a dimming scrim and one panel, a bottom sheet or a centred dialog, and
 * hands a value to whoever awaits result(). The constructor takes over the window's area and the
 * focus, setPanel() places the panel and animates it in, and close() plays the way out and
 * completes _done. Size changes go through relayout(), which asks _panelRect() for the panel's
 * place. Mouse presses, keys and Tab are kept from the page below until close() sets _closed.
 */
#include "kit/overlay.h"

#include "kit/theme.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QVariantAnimation>

namespace kit {

namespace {
constexpr int sheetMaxWidth = 640;
constexpr int dialogMaxWidth = 560;
constexpr int dialogMargin = 40;
constexpr int animationMs = 220;
constexpr qreal scrimAlpha = 0.32;
} // namespace

// The parent is the window, so the overlay covers all of it even for a small anchor.
// _previousFocus is built in the initialiser list, before setFocus() below moves the focus here.
ModalOverlay::ModalOverlay(QWidget* anchor, Placement placement, bool animate, const QString& objectName)
    : QWidget(anchor->window()),
      _placement(placement),
      _animate(animate),
      _maxPanelWidth(placement == Placement::bottom ? sheetMaxWidth : dialogMaxWidth),
      _window(anchor->window()),
      _previousFocus(anchor->window()),
      _anchor(anchor) {
    setObjectName(objectName);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::StrongFocus);
    _window->installEventFilter(this);
    setGeometry(_window->rect());
    raise();
    show();
    setFocus(Qt::OtherFocusReason);
}

ModalOverlay::~ModalOverlay() {
    // A window closed under an open sheet: the waiting caller gets "nothing".
    _done.complete({});
}

ModalOverlay* ModalOverlay::of(const QWidget* inside) {
    for (auto* p = const_cast<QWidget*>(inside); p; p = p->parentWidget())
        if (auto* o = qobject_cast<ModalOverlay*>(p))
            return o;
    return nullptr;
}

void ModalOverlay::setPanel(QWidget* panel) {
    _panel = panel;
    panel->setParent(this);
    panel->installEventFilter(this);
    // setParent() has hidden the panel; it gets its place first and is shown after that.
    relayout();
    panel->show();
    // Only the next widget in the chain is tried. If it lies outside the panel or takes no focus,
    // the focus stays where it is.
    if (QWidget* first = panel->nextInFocusChain(); first && panel->isAncestorOf(first)
        && first->focusPolicy() != Qt::NoFocus)
        first->setFocus(Qt::OtherFocusReason);
    _animateIn();
}

void ModalOverlay::setMaxPanelWidth(int w) {
    _maxPanelWidth = w;
    relayout();
}

int ModalOverlay::availableHeight() const { return height(); }

QCoro::Task<std::any> ModalOverlay::result() {
    auto done = _done; // outlives the overlay
    co_return co_await done.wait();
}

QRect ModalOverlay::_panelRect() const {
    if (!_panel)
        return {};
    if (_placement == Placement::bottom) {
        const int w = std::min(width(), _maxPanelWidth);
        int h = _panel->hasHeightForWidth() ? _panel->heightForWidth(w) : _panel->sizeHint().height();
        // The window's height and the panel's maximum win over its minimum: a minimum of 400 in a
        // window 350 high gives 350.
        h = std::min(std::max(h, _panel->minimumHeight()), std::min(availableHeight(), _panel->maximumHeight()));
        return {(width() - w) / 2, height() - h, w, h};
    }
    const int w = std::clamp(_panel->sizeHint().width(), std::min(280, width()),
                             std::max(0, std::min(_maxPanelWidth, width() - dialogMargin)));
    int h = _panel->hasHeightForWidth() ? _panel->heightForWidth(w) : _panel->sizeHint().height();
    // In a window 700 high, a dialog wanting 900 gets 660 and sits at y = 20.
    h = std::min(h, height() - dialogMargin);
    return {(width() - w) / 2, (height() - h) / 2, w, h};
}

void ModalOverlay::relayout() {
    // The overlay is resized first because _panelRect() reads its width and height.
    if (_window)
        setGeometry(_window->rect());
    if (_panel)
        _panel->setGeometry(_panelRect());
}

void ModalOverlay::_animateIn() {
    if (!_animate || !_panel || !isVisible())
        return;
    const QRect target = _panelRect();
    auto* group = new QParallelAnimationGroup(this);
    auto* move = new QPropertyAnimation(_panel, "pos", group);
    move->setDuration(animationMs);
    move->setEasingCurve(QEasingCurve::OutCubic);
    if (_placement == Placement::bottom) {
        move->setStartValue(QPoint(target.x(), height()));
    } else {
        move->setStartValue(target.topLeft() + QPoint(0, 24));
    }
    move->setEndValue(target.topLeft());
    auto* fade = new QVariantAnimation(group);
    fade->setDuration(animationMs);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    connect(fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        _barrierOpacity = v.toReal();
        update();
    });
    group->addAnimation(move);
    group->addAnimation(fade);
    group->start(QAbstractAnimation::DeleteWhenStopped);
}

void ModalOverlay::close(std::any value) {
    if (_closed)
        return;
    _closed = true;
    // From here on a window resize no longer calls relayout(), which would pull the panel back
    // from its slide-out.
    if (_window)
        _window->removeEventFilter(this);
    // Clicks reach the page again during the 165 ms exit.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Back to what opened it; the overlay itself no longer takes any.
    setFocusPolicy(Qt::NoFocus);
    _previousFocus.restore(this, _anchor);
    if (_animate && _panel && isVisible()) {
        auto* move = new QPropertyAnimation(_panel, "pos", this);
        move->setDuration(animationMs * 3 / 4);
        move->setEasingCurve(QEasingCurve::InCubic);
        move->setEndValue(_placement == Placement::bottom ? QPoint(_panel->x(), height())
                                                          : _panel->pos() + QPoint(0, 24));
        auto* fade = new QVariantAnimation(this);
        fade->setDuration(animationMs * 3 / 4);
        fade->setStartValue(_barrierOpacity);
        fade->setEndValue(0.0);
        connect(fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            _barrierOpacity = v.toReal();
            update();
        });
        connect(move, &QAbstractAnimation::finished, this, &QObject::deleteLater);
        move->start();
        fade->start();
    } else {
        hide();
        deleteLater();
    }
    // Last: the caller resumes inside this call and may open the next sheet.
    auto done = _done;
    // The local copy keeps the completer alive should the resumed caller delete the window, and
    // this overlay with it.
    done.complete(std::move(value));
}

void ModalOverlay::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QColor scrim = theme().color(ColorRole::scrim);
    scrim.setAlphaF(float(scrimAlpha * _barrierOpacity));
    p.fillRect(rect(), scrim);
}

void ModalOverlay::mousePressEvent(QMouseEvent* e) {
    // A press that the panel's own widgets ignore also arrives here, hence the check of the
    // panel's area.
    if (_barrierDismissible && (!_panel || !_panel->geometry().contains(e->position().toPoint())))
        dismiss();
    e->accept();
}

void ModalOverlay::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) {
        dismiss();
        e->accept();
        return;
    }
    e->accept(); // keys never fall through to the page below
}

// Keeps Tab inside the panel. Returning true tells Qt the move is dealt with, so it looks no
// further in the window.
bool ModalOverlay::focusNextPrevChild(bool next) {
    if (_closed)
        return QWidget::focusNextPrevChild(next); // on its way out: the focus may leave
    if (!_panel)
        return true;
    QWidget* from = QApplication::focusWidget();
    if (!from || !_panel->isAncestorOf(from))
        from = _panel;
    QWidget* w = from;
    // The chain is a ring through the whole window, so widgets outside the panel are stepped over:
    // with stops A, B and C, Tab on C passes the page's widgets and lands on A. Coming back to the
    // start ends the search.
    for (;;) {
        w = next ? w->nextInFocusChain() : w->previousInFocusChain();
        if (!w || w == from)
            return true; // nothing else to go to: the focus stays
        if (_panel->isAncestorOf(w) && w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) {
            w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
}

bool ModalOverlay::eventFilter(QObject* watched, QEvent* e) {
    if (watched == _window && e->type() == QEvent::Resize) {
        // The first call gives the overlay its new height, which availableHeight() reports; the
        // second fits the panel to any limits the signal's receivers have just changed.
        relayout();
        Q_EMIT availableHeightChanged(availableHeight());
        relayout();
    } else if (watched == _panel && e->type() == QEvent::LayoutRequest && !_closed) {
        // The panel's content may want another size now, so its rectangle is worked out again.
        relayout();
    }
    return QWidget::eventFilter(watched, e);
}

} // namespace kit
