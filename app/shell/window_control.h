#pragma once

#include <QString>

#include <QCoro/QCoroTask>

namespace zuno {

// Events of the main window, as the window-control service reports them.
class WindowListener {
public:
    virtual ~WindowListener() = default;
    virtual void onWindowFocus() {}
    virtual void onWindowBlur() {}
    virtual void onWindowMove() {}
    virtual void onWindowResize() {}
    virtual void onWindowClose() {}
};

// The main window as the app shell drives it; the runner provides it. Any call
// may fail with the platform's own error.
class WindowControl {
public:
    virtual ~WindowControl() = default;

    virtual QCoro::Task<> ensureInitialized() = 0;
    // Completes once the window's content has drawn its first frame; at once
    // when it has already.
    virtual QCoro::Task<> firstFrameDrawn() = 0;

    virtual void setTitle(const QString& title) = 0;
    virtual void show() = 0;
    virtual void focus() = 0;
    virtual void hide() = 0;
    virtual bool isFullScreen() const = 0;

    // A listener is told of events until it is removed; it is not owned.
    virtual void addListener(WindowListener* listener) = 0;
    virtual void removeListener(WindowListener* listener) = 0;
};

} // namespace zuno
