#include "kit/idle_controls.h"

#include "kit/overlay.h"

#include <QAccessible>
#include <QApplication>
#include <QFocusEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPointer>
#include <QTouchEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

namespace kit {

namespace {

// Mouse buttons, fingers and trackpad gestures share one set of pointer ids;
// the mouse and gestures take ids no finger gets.
constexpr int mousePointerId = -1;
constexpr int gesturePointerId = -2;

} // namespace

// Whether an assistive technology is in use; tells every IdleControls when that changes.
class AssistiveWatch : public QAccessible::ActivationObserver {
public:
    static AssistiveWatch& I() {
        static AssistiveWatch* watch = new AssistiveWatch; // the observer list keeps a plain pointer
        return *watch;
    }
    bool assistive() const { return _source ? _source() : QAccessible::isActive(); }
    void setSource(std::function<bool()> source) {
        _source = std::move(source);
        _changed();
    }
    void accessibilityActiveChanged(bool) override { _changed(); }

    // `check` runs on every change while `c` is registered.
    void add(const IdleControls* c, std::function<void()> check) { _views.push_back({c, std::move(check)}); }
    void remove(const IdleControls* c) {
        std::erase_if(_views, [c](const View& v) { return v.controls == c; });
    }

private:
    AssistiveWatch() { QAccessible::installActivationObserver(this); }
    struct View {
        const IdleControls* controls;
        std::function<void()> check;
    };
    void _changed() {
        const auto views = _views; // a check may create or end views
        for (const View& v : views)
            if (std::ranges::any_of(_views, [&](const View& w) { return w.controls == v.controls; }))
                v.check();
    }
    std::function<bool()> _source;
    std::vector<View> _views;
};

void IdleControls::setAssistiveSource(std::function<bool()> source) {
    AssistiveWatch::I().setSource(std::move(source));
}

IdleControls::IdleControls(QWidget* child, bool hidingEnabled, QWidget* parent)
    : QWidget(parent), _child(child), _enabled(hidingEnabled) {
    setObjectName(QStringLiteral("idleControls"));
    setFocusPolicy(Qt::NoFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(child);
    // Every event of the application passes here first, so that the area sees
    // what its children handle too; none is ever consumed.
    qApp->installEventFilter(this);
    AssistiveWatch::I().add(this, [this] { _checkActive(); });
}

IdleControls::~IdleControls() {
    AssistiveWatch::I().remove(this);
    if (qApp)
        qApp->removeEventFilter(this);
}

void IdleControls::setHidingEnabled(bool on) {
    if (on == _enabled)
        return;
    _enabled = on;
    _restart();
}

bool IdleControls::_inArea(const QObject* o) const {
    if (!o || !o->isWidgetType())
        return false;
    const auto* w = static_cast<const QWidget*>(o);
    return w == this || isAncestorOf(w);
}

bool IdleControls::_focusInArea() const { return _inArea(QApplication::focusWidget()); }

bool IdleControls::_focusInToolbar() const {
    for (QWidget* w = QApplication::focusWidget(); w && w != this; w = w->parentWidget())
        if (auto* bar = qobject_cast<IdleToolbar*>(w))
            return bar->controls() == this;
    return false;
}

bool IdleControls::_computeActive() const {
    if (AssistiveWatch::I().assistive())
        return false;
    QWidget* win = window();
    if (!isVisible() || !win->isActiveWindow())
        return false;
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != win)
        return false;
    // A sheet or dialog of the kit lies over the window.
    for (QObject* o : win->children())
        if (auto* overlay = qobject_cast<ModalOverlay*>(o);
            overlay && overlay->isVisible() && !overlay->isClosed() && !overlay->isAncestorOf(this))
            return false;
    return true;
}

void IdleControls::_checkActive() {
    const bool active = _computeActive();
    if (active == _active)
        return;
    _active = active;
    _restart();
}

void IdleControls::_restart() {
    _hideTimer.reset();
    _setVisible(true);
    if (_enabled && _active && _pressed.isEmpty())
        _hideTimer = core::Clock::I().singleShot(idleMs, [this] { _hideTimerFired(); });
}

void IdleControls::_hideTimerFired() {
    _hideTimer.reset();
    // The keyboard user is working in a toolbar: it stays until the next activity.
    if (_keyActivity && _focusInToolbar())
        return;
    _setVisible(false);
}

void IdleControls::_setVisible(bool visible) {
    if (visible == _visible)
        return;
    _visible = visible;
    // The focus leaves a toolbar that goes, but stays in the area so that the
    // next key press still shows the toolbars.
    if (!visible && _focusInToolbar())
        setFocus(Qt::OtherFocusReason);
    for (IdleToolbar* bar : findChildren<IdleToolbar*>())
        if (bar->controls() == this)
            bar->followControls();
    Q_EMIT controlsVisibleChanged(visible);
}

void IdleControls::_pointer(QEvent* e) {
    _keyActivity = false;
    switch (e->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease:
        // Held while any button is down, not only the one that went down first.
        if (static_cast<QMouseEvent*>(e)->buttons() != Qt::NoButton)
            _pressed.insert(mousePointerId);
        else
            _pressed.remove(mousePointerId);
        break;
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
        for (const QEventPoint& point : static_cast<QTouchEvent*>(e)->points()) {
            if (point.state() == QEventPoint::Pressed)
                _pressed.insert(point.id());
            else if (point.state() == QEventPoint::Released)
                _pressed.remove(point.id());
        }
        break;
    case QEvent::TouchCancel:
        for (auto it = _pressed.begin(); it != _pressed.end();)
            it = *it >= 0 ? _pressed.erase(it) : std::next(it);
        break;
    case QEvent::NativeGesture: {
        const auto type = static_cast<QNativeGestureEvent*>(e)->gestureType();
        if (type == Qt::BeginNativeGesture)
            _pressed.insert(gesturePointerId);
        else if (type == Qt::EndNativeGesture)
            _pressed.remove(gesturePointerId);
        break;
    }
    default:
        break;
    }
    _restart();
}

bool IdleControls::eventFilter(QObject* watched, QEvent* e) {
    switch (e->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::NativeGesture:
        if (_inArea(watched))
            _pointer(e);
        break;
    case QEvent::MouseMove: {
        // Hover only: moves with a button held belong to a press that keeps the
        // toolbars anyway. A move that goes nowhere is the toolkit refreshing
        // the hover after a toolbar went, not the user.
        auto* move = static_cast<QMouseEvent*>(e);
        if (!_inArea(watched) || move->buttons() != Qt::NoButton)
            break;
        if (move->globalPosition() == _lastHover)
            break;
        _lastHover = move->globalPosition();
        _pointer(e);
        break;
    }
    case QEvent::ShortcutOverride: // a shortcut takes the key before any press arrives
    case QEvent::KeyPress:
        if (_enabled && _active && _focusInArea()) {
            _keyActivity = true;
            _restart();
        }
        break;
    case QEvent::FocusIn: {
        // Tabbing into the area from outside: the key went elsewhere, the focus came here.
        const auto reason = static_cast<QFocusEvent*>(e)->reason();
        if (_enabled && _active && (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason)
            && _inArea(watched)) {
            _keyActivity = true;
            _restart();
        }
        break;
    }
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
    case QEvent::WindowBlocked:
    case QEvent::WindowUnblocked:
    case QEvent::ChildRemoved:
    case QEvent::ApplicationStateChange:
        // Something may have come over the view or gone from it.
        if (watched == qApp || (watched->isWidgetType() && static_cast<QWidget*>(watched)->window() == window())
            || (watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow()))
            _checkActive();
        break;
    default:
        break;
    }
    return false;
}

// ---- IdleToolbar ------------------------------------------------------------

IdleToolbar::IdleToolbar(QWidget* child, QWidget* parent) : QWidget(parent), _child(child) {
    setObjectName(QStringLiteral("idleToolbar"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(child);
    followControls();
}

IdleControls* IdleToolbar::controls() const {
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* controls = qobject_cast<IdleControls*>(w))
            return controls;
    return nullptr;
}

void IdleToolbar::followControls() {
    const IdleControls* c = controls();
    const bool shown = !c || c->controlsVisible();
    if (_idleHidden == !shown)
        return;
    _idleHidden = !shown;
    setVisible(shown);
}

bool IdleToolbar::event(QEvent* e) {
    // Placed under (or moved to) a view whose toolbars are hidden right now.
    if (e->type() == QEvent::ParentChange)
        followControls();
    return QWidget::event(e);
}

} // namespace kit
