/*
 * Shows one shared picture over the call screen and lets the user zoom and move it. Buttons, keys,
 * wheel and dragging all build a new transform and pass it to _set, which clamps it, hands it to
 * the video view and updates the bar. The viewer widget receives the mouse input through
 * eventFilter, because the video view on top of it lets the mouse through. The limits depend on
 * the viewer size and the last frame size, so a new frame size, or a resize while zoomed, sends
 * the current transform through _set again.
 */
#include "screens/calls/call_slide.h"

#include "kit/idle_controls.h"
#include "l10n/texts_calls.h"
#include "l10n/texts_media.h"
#include "l10n/texts_session.h"
#include "screens/calls/call_layout.h"
#include "screens/calls/call_widgets.h"

#include <QAccessible>
#include <QBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QWheelEvent>

#include <cmath>

namespace zuno {

namespace {

CallCircleButton* barButton(const QString& icon, const QString& tip, const QString& name, QWidget* parent) {
    auto* b = new CallCircleButton(icon, tip, 40, parent);
    b->setObjectName(name);
    b->setColors(QColor(255, 255, 255, 30), Qt::white);
    return b;
}

} // namespace

CallSlide::CallSlide(CallTileData tile, std::function<void()> onExit, QWidget* controls, QWidget* parent)
    : QWidget(parent), _tile(std::move(tile)), _onExit(std::move(onExit)), _controls(controls) {
    setObjectName(QStringLiteral("callSlide"));
    setFocusPolicy(Qt::StrongFocus);
    _viewer = new QWidget(this);
    _viewer->setObjectName(QStringLiteral("callSlideViewer"));
    _viewer->installEventFilter(this);
    _viewer->setCursor(Qt::OpenHandCursor);
    _video = new CallVideoView(_tile.renderer, _viewer);
    _video->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The view may already hold a frame and signals only later changes of size, so the starting
    // size is read here.
    _frame = _video->frameSize();
    connect(_video, &CallVideoView::frameSizeChanged, this, [this](QSize size) {
        _frame = size;
        _set(_transform);
    });

    _bar = new QWidget;
    _bar->setObjectName(QStringLiteral("callSlideBar"));
    _bar->setAttribute(Qt::WA_StyledBackground);
    _bar->setStyleSheet(QStringLiteral("#callSlideBar{background: rgba(0,0,0,170);}"));
    auto* column = new QVBoxLayout(_bar);
    column->setContentsMargins(12, 8, 12, 8);
    column->setSpacing(6);
    auto* top = new QBoxLayout(QBoxLayout::LeftToRight);
    top->setSpacing(8);
    _label = callLabel(label(), kit::TextStyle::bodyMedium, kit::ColorRole::onSurface);
    _label->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    _label->setWordWrap(true);
    _label->setMaximumHeight(_label->fontMetrics().lineSpacing() * 2 + 2);
    _label->setObjectName(QStringLiteral("callSlideLabel"));
    top->addWidget(_label, 1);
    _zoomBar = new QWidget;
    auto* zoomRow = new QHBoxLayout(_zoomBar);
    zoomRow->setContentsMargins(0, 0, 0, 0);
    zoomRow->setSpacing(4);
    _minus = barButton(QStringLiteral("remove"), L::zoomOut(), QStringLiteral("callSlideZoomOut"), _zoomBar);
    _percent = callLabel(QString(), kit::TextStyle::labelLarge, kit::ColorRole::onSurface, _zoomBar);
    _percent->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    _percent->setObjectName(QStringLiteral("callSlideScale"));
    // Reserves room for the widest value, so the buttons do not shift as the number of digits
    // changes.
    _percent->setMinimumWidth(_percent->fontMetrics().horizontalAdvance(QStringLiteral("800 %")));
    _percent->setAlignment(Qt::AlignCenter);
    _plus = barButton(QStringLiteral("add"), L::zoomIn(), QStringLiteral("callSlideZoomIn"), _zoomBar);
    auto* fitButton = barButton(QStringLiteral("fit_screen"), L::callFitSlide() + QStringLiteral(" (0)"),
                                QStringLiteral("callSlideFit"), _zoomBar);
    auto* exit = barButton(QStringLiteral("fullscreen_exit"), L::exitFullScreen(), QStringLiteral("callSlideExit"), _zoomBar);
    for (QWidget* w : {static_cast<QWidget*>(_minus), static_cast<QWidget*>(_percent), static_cast<QWidget*>(_plus),
                       static_cast<QWidget*>(fitButton), static_cast<QWidget*>(exit)})
        zoomRow->addWidget(w);
    top->addWidget(_zoomBar, 0, Qt::AlignCenter);
    column->addLayout(top);
    // The controls are optional. Adding them to the column makes _bar their parent, so they are
    // destroyed with it.
    if (_controls)
        column->addWidget(_controls);
    // 0.8 is the inverse of 1.25, so within the limits one step out undoes one step in.
    connect(_minus, &QAbstractButton::clicked, this, [this] { zoom(0.8); });
    connect(_plus, &QAbstractButton::clicked, this, [this] { zoom(1.25); });
    connect(fitButton, &QAbstractButton::clicked, this, &CallSlide::fit);
    connect(exit, &QAbstractButton::clicked, this, [this] {
        if (_onExit)
            _onExit();
    });
    _barHolder = new kit::IdleToolbar(_bar, this);
    _refreshBar();
    // Asks for the focus so that the keys work without a click first.
    setFocus(Qt::OtherFocusReason);
}

// The diagonal of the matrix holds the zoom as long as nothing is rotated; the identity gives 1.
double CallSlide::scale() const { return std::max(_transform.m11(), _transform.m22()); }

QString CallSlide::label() const {
    const QString status = _tile.isReconnecting ? L::restoring()
                         : _tile.videoStale     ? L::callVideoUnavailable()
                                                : L::callScreenShare();
    return status + QStringLiteral(" · ") + (_tile.isLocal ? L::callYou() : _tile.name);
}

QSizeF CallSlide::viewport() const { return _viewer->size(); }

// A 1920×1080 frame gives an aspect of about 1.78. Before the first frame the height is not
// positive, and 0 is passed instead of dividing by it.
QRectF CallSlide::content() const {
    const double aspect = _frame.height() > 0 ? double(_frame.width()) / _frame.height() : 0;
    return calllayout::fitted(viewport(), aspect);
}

// The one place that assigns _transform. Callers may pass a position out of range, and what is
// stored, drawn and shown in the bar is the clamped result.
void CallSlide::_set(const QTransform& t) {
    _transform = calllayout::clampSlide(t, viewport(), content());
    _video->setTransform(_transform);
    _refreshBar();
}

void CallSlide::zoom(double factor) {
    if (viewport().isEmpty())
        return;
    _set(calllayout::zoomSlide(_transform, factor, viewport(), content()));
}

// The identity is enough, because the video view itself already fits the picture into its area.
void CallSlide::fit() { _set(QTransform()); }

void CallSlide::_refreshBar() {
    const double s = scale();
    _percent->setText(QString::number(std::lround(100 * s)) + QLatin1Char('%'));
    // The small margin absorbs rounding: a scale of 1.0005 left over from zooming out counts as
    // fitted.
    _minus->setEnabled(s > 1.001);
    _plus->setEnabled(s < 8);
    const QString text = label();
    // This runs on every drag step, so the text is compared first and assistive tools are told
    // only of a real change.
    if (_label->text() != text) {
        _label->setText(text);
        QAccessibleEvent event(_label, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&event);
    }
}

void CallSlide::keyPressEvent(QKeyEvent* e) {
    const int key = e->key();
    if (key == Qt::Key_Plus || key == Qt::Key_Equal) {
        zoom(1.25);
    } else if (key == Qt::Key_Minus) {
        zoom(0.8);
    } else if (key == Qt::Key_0 || key == Qt::Key_F) {
        fit();
    } else if (key == Qt::Key_Escape) {
        if (_onExit)
            _onExit();
    } else if ((key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down) &&
               !_transform.isIdentity()) {
        // The picture moves against the key: Left adds 48 to dx, which shifts it right and
        // uncovers what lies to the left. In the fitted position the arrows go to the base class
        // instead.
        const double dx = key == Qt::Key_Left ? 48 : key == Qt::Key_Right ? -48 : 0;
        const double dy = key == Qt::Key_Up ? 48 : key == Qt::Key_Down ? -48 : 0;
        QTransform t = _transform;
        _set(QTransform(t.m11(), t.m12(), t.m21(), t.m22(), t.dx() + dx, t.dy() + dy));
    } else {
        QWidget::keyPressEvent(e);
        // Leaves before accept(), so a key not used here can still reach the parent.
        return;
    }
    e->accept();
}

bool CallSlide::eventFilter(QObject* watched, QEvent* e) {
    if (watched != _viewer)
        return false;
    switch (e->type()) {
    case QEvent::Wheel: {
        auto* wheel = static_cast<QWheelEvent*>(e);
        // A usual wheel notch is 120 and zooms by 1.25; 30 from a touchpad gives about 1.057, and
        // -120 gives 0.8. A purely horizontal scroll is consumed without zooming.
        const int steps = wheel->angleDelta().y();
        if (steps != 0)
            zoom(std::pow(1.25, steps / 120.0));
        return true;
    }
    case QEvent::MouseButtonPress: {
        auto* m = static_cast<QMouseEvent*>(e);
        // The flag is rewritten on each press, so pressing another button ends a running drag.
        _dragging = m->button() == Qt::LeftButton;
        _dragFrom = m->position();
        setFocus(Qt::MouseFocusReason);
        return _dragging;
    }
    case QEvent::MouseMove: {
        if (!_dragging)
            return false;
        auto* m = static_cast<QMouseEvent*>(e);
        const QPointF d = m->position() - _dragFrom;
        // Moving the start point along makes d the step since the last event; otherwise the whole
        // distance would be added again each time.
        _dragFrom = m->position();
        const QTransform t = _transform;
        // The offset applies after the scale, so 10 pixels of mouse travel move the picture 10
        // pixels at any zoom.
        _set(QTransform(t.m11(), t.m12(), t.m21(), t.m22(), t.dx() + d.x(), t.dy() + d.y()));
        return true;
    }
    case QEvent::MouseButtonRelease:
        _dragging = false;
        return true;
    default:
        return false;
    }
}

void CallSlide::_layoutBar() {
    const bool oneRow = width() >= 500 && QFontMetrics(callTheme().font(kit::TextStyle::bodyMedium)).height() <= 21 + 4;
    // Item 0 is the label row because the constructor adds it before the controls. Keep that
    // order, or the direction is no longer switched.
    if (auto* top = qobject_cast<QBoxLayout*>(_bar->layout()->itemAt(0)->layout()))
        top->setDirection(oneRow ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    // Read after the direction is set, since stacking the rows changes the height.
    const int h = _bar->sizeHint().height();
    _barHolder->setGeometry(0, height() - h, width(), h);
}

void CallSlide::resizeEvent(QResizeEvent*) {
    // The viewer is sized before _set runs, because viewport() and the clamping read its size.
    _viewer->setGeometry(rect());
    _video->setGeometry(_viewer->rect());
    _layoutBar();
    if (!_transform.isIdentity())
        _set(_transform);
}

void CallSlide::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
}

} // namespace zuno
