#pragma once

#include "core/completer.h"
#include "runner/screen_source.h"
#include "shell/window_control.h"

#include <QMargins>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace zuno::runner {

// The process's main window: titled "Zuno", first placed on the primary
// monitor's work area, kept to 420 by 600 logical pixels of the monitor it is on
// (cut to that work area), hosting the app's root view, and shown only once that
// view has drawn its first frame. It is the app shell's window control.
//
// show() and hide() here are the window control's: show() also brings a
// minimised window back, and neither shows the window before its first frame
// is due.
class HostWindow final : public QWidget, public WindowControl {
    Q_OBJECT
public:
    explicit HostWindow(const ScreenSource& screens, QWidget* parent = nullptr);
    ~HostWindow() override;

    // The root view fills the window and gets the keyboard focus; the window owns it.
    void setContent(QWidget* content);
    QWidget* content() const { return _content; }

    // Moves and sizes the window's outer rectangle (Qt's coordinates) as given:
    // the minimum size and the window's own move handling stay out of the way
    // until the window is there.
    void placeGuarded(const QRect& frame);

    // The outer rectangle, frame included: what is saved and what placeGuarded takes.
    QRect outerRect() const;

    // What the window manager's frame adds around the client area. A reparenting
    // window manager tells it only some time after the window is mapped; until
    // then it reads as none. Tests put a stand-in here.
    using FrameMargins = std::function<QMargins(const QWidget& window)>;
    void setFrameMargins(FrameMargins margins);

    // WindowControl
    QCoro::Task<> ensureInitialized() override;
    QCoro::Task<> firstFrameDrawn() override;
    void setTitle(const QString& title) override;
    void show() override;
    void focus() override;
    void hide() override;
    bool isFullScreen() const override;
    void addListener(WindowListener* listener) override;
    void removeListener(WindowListener* listener) override;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void _setFrame(const QRect& frame);
    void _followFrame();
    void _applyMinimumSize(const QRect& frame);
    void _drawFirstFrame();
    void _onFirstFrame();
    void _notify(void (WindowListener::*event)());

    const ScreenSource& _screens;
    QPointer<QWidget> _content;
    std::vector<WindowListener*> _listeners;
    core::Completer<bool> _firstFrame;
    bool _firstPaintSeen = false;
    bool _placing = false;
    FrameMargins _frameMargins;
    // The outer rectangle last asked for, with the frame it was sized for, kept
    // until the frame is known: a frame that turns out different resizes the
    // client so the outer rectangle is still the one asked for.
    std::optional<QRect> _wantedFrame;
    QMargins _assumedMargins;
    QRect _placedClient;
};

} // namespace zuno::runner
