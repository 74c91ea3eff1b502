#include "runner/host_window.h"

#include <QCloseEvent>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <utility>

namespace zuno::runner {

namespace {

QMargins windowFrameMargins(const QWidget& window) {
    const QWindow* handle = window.windowHandle();
    return handle ? handle->frameMargins() : QMargins();
}

} // namespace

HostWindow::HostWindow(const ScreenSource& screens, QWidget* parent)
    : QWidget(parent), _screens(screens), _frameMargins(windowFrameMargins) {
    setObjectName(QStringLiteral("hostWindow"));
    setWindowTitle(QStringLiteral("Zuno"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Always on the primary monitor at first, whatever the last run used; the
    // app's stored placement moves it afterwards.
    if (const auto primary = primaryMonitor(_screens.monitors())) {
        const QRect frame = logicalRect(*primary, initialWindowRect(*primary));
        _setFrame(frame);
        _applyMinimumSize(frame);
    }
}

HostWindow::~HostWindow() = default;

void HostWindow::setContent(QWidget* content) {
    if (_content == content)
        return;
    if (_content) {
        _content->removeEventFilter(this);
        delete _content;
    }
    _content = content;
    if (!_content)
        return;
    layout()->addWidget(_content);
    _content->setFocus();
    if (_firstFrame.isCompleted())
        return;
    _content->installEventFilter(this);
    // Later, so the caller can finish building the view first.
    QMetaObject::invokeMethod(this, &HostWindow::_drawFirstFrame, Qt::QueuedConnection);
}

void HostWindow::placeGuarded(const QRect& frame) {
    _placing = true;
    setMinimumSize(1, 1); // the old monitor's minimum must not reshape the new rectangle
    _setFrame(frame);
    _placing = false;
    _applyMinimumSize(frame);
}

QRect HostWindow::outerRect() const { return geometry().marginsAdded(_frameMargins(*this)); }

void HostWindow::setFrameMargins(FrameMargins margins) {
    _frameMargins = margins ? std::move(margins) : FrameMargins(windowFrameMargins);
}

QCoro::Task<> HostWindow::ensureInitialized() { co_return; }

QCoro::Task<> HostWindow::firstFrameDrawn() { co_await _firstFrame.wait(); }

void HostWindow::setTitle(const QString& title) { setWindowTitle(title); }

void HostWindow::show() {
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    QWidget::show();
    raise();
}

void HostWindow::focus() {
    raise();
    activateWindow();
}

void HostWindow::hide() { QWidget::hide(); }

bool HostWindow::isFullScreen() const { return QWidget::isFullScreen(); }

void HostWindow::addListener(WindowListener* listener) {
    if (listener && std::find(_listeners.begin(), _listeners.end(), listener) == _listeners.end())
        _listeners.push_back(listener);
}

void HostWindow::removeListener(WindowListener* listener) { std::erase(_listeners, listener); }

bool HostWindow::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate)
        _notify(&WindowListener::onWindowFocus);
    else if (event->type() == QEvent::WindowDeactivate)
        _notify(&WindowListener::onWindowBlur);
    return QWidget::event(event);
}

bool HostWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _content && event->type() == QEvent::Paint && !_firstPaintSeen) {
        _firstPaintSeen = true;
        _content->removeEventFilter(this);
        // Not from inside the paint.
        QMetaObject::invokeMethod(this, &HostWindow::_onFirstFrame, Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}

void HostWindow::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    if (!_placing) {
        _followFrame();
        _applyMinimumSize(outerRect());
    }
    _notify(&WindowListener::onWindowMove);
}

void HostWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (!_placing)
        _followFrame();
    _notify(&WindowListener::onWindowResize);
}

void HostWindow::closeEvent(QCloseEvent* event) {
    _notify(&WindowListener::onWindowClose);
    QWidget::closeEvent(event);
}

void HostWindow::_setFrame(const QRect& frame) {
    // The rectangle is the outer one; the frame's share comes off the client.
    // Placed as a client rectangle, so that no window manager's idea of where a
    // frame goes moves it again.
    const QMargins margins = _frameMargins(*this);
    const QRect client(frame.left() + margins.left(), frame.top() + margins.top(),
                       std::max(1, frame.width() - margins.left() - margins.right()),
                       std::max(1, frame.height() - margins.top() - margins.bottom()));
    _wantedFrame = frame;
    _assumedMargins = margins;
    _placedClient = client;
    const bool placing = std::exchange(_placing, true);
    setGeometry(client);
    _placing = placing;
}

void HostWindow::_followFrame() {
    if (!_wantedFrame)
        return;
    // Resized by someone else: from now on the window is as they made it.
    if (size() != _placedClient.size()) {
        _wantedFrame.reset();
        return;
    }
    const QMargins margins = _frameMargins(*this);
    if (margins != _assumedMargins) {
        // The frame arrived (or changed) after the window was placed; a window
        // manager that puts a frame around a window may also move it.
        const QRect frame = *_wantedFrame;
        _setFrame(frame);
        _applyMinimumSize(frame);
        return;
    }
    if (geometry().topLeft() != _placedClient.topLeft())
        _wantedFrame.reset(); // moved by someone else
}

void HostWindow::_applyMinimumSize(const QRect& frame) {
    const auto monitor = monitorUnder(_screens.monitors(), frame);
    if (!monitor)
        return;
    const Size minimum = minimumTrackSize(*monitor);
    const QMargins margins = _frameMargins(*this);
    const QSize decoration(margins.left() + margins.right(), margins.top() + margins.bottom());
    const int width = static_cast<int>(std::lround(minimum.width / monitor->scale)) - decoration.width();
    const int height = static_cast<int>(std::lround(minimum.height / monitor->scale)) - decoration.height();
    setMinimumSize(std::max(1, width), std::max(1, height));
}

void HostWindow::_drawFirstFrame() {
    if (!_content || _firstPaintSeen)
        return;
    // Laid out at the window's size and painted off screen: the window shows a
    // finished view, never an empty frame.
    layout()->activate();
    _content->grab();
}

void HostWindow::_onFirstFrame() {
    QWidget::show();
    _firstFrame.complete(true);
    // Follow the screen the system moves the window to, not only our own moves.
    if (QWindow* handle = windowHandle())
        connect(handle, &QWindow::screenChanged, this, [this] {
            if (!_placing)
                _applyMinimumSize(outerRect());
        });
}

void HostWindow::_notify(void (WindowListener::*event)()) {
    const auto listeners = _listeners; // a listener may remove itself
    for (WindowListener* listener : listeners)
        (listener->*event)();
}

} // namespace zuno::runner
