#pragma once

#include "core/clock.h"

#include <QSet>
#include <QWidget>

#include <functional>

namespace kit {

class AssistiveWatch;

// Hides the IdleToolbar views inside a full-screen media view (a call grid, a
// playing video) after 3 seconds without activity in its area, and shows them
// again at the first pointer movement, click, touch, wheel turn or key press
// there. The area itself keeps working meanwhile. It never hides while an
// assistive technology is in use, while something covers the view (a dialog,
// a sheet, another page, another window in front), while a pointer is held
// down, or while the keyboard user's focus sits in a toolbar.
class IdleControls : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 idleMs = 3000;

    explicit IdleControls(QWidget* child, bool hidingEnabled = true, QWidget* parent = nullptr);
    ~IdleControls() override;

    QWidget* child() const { return _child; }
    // Off: the toolbars stay shown for good; on: they hide 3 s from now.
    void setHidingEnabled(bool on);
    bool hidingEnabled() const { return _enabled; }
    bool controlsVisible() const { return _visible; }
    // Shown, in front, and no assistive technology in use.
    bool isActive() const { return _active; }

    // Whether an assistive technology drives the app; by default Qt's own
    // accessibility state. For tests; an empty function puts the default back.
    static void setAssistiveSource(std::function<bool()> source);

Q_SIGNALS:
    // Only when the value changes.
    void controlsVisibleChanged(bool visible);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void _restart();
    void _hideTimerFired();
    void _setVisible(bool visible);
    void _checkActive();
    bool _computeActive() const;
    bool _inArea(const QObject* o) const;
    bool _focusInArea() const;
    bool _focusInToolbar() const;
    void _pointer(QEvent* e);

    QWidget* _child;
    bool _enabled;
    bool _visible = true;
    bool _active = false;
    bool _keyActivity = false;
    QSet<int> _pressed;
    QPointF _lastHover{-1e9, -1e9};
    core::TimerHandle _hideTimer;
};

// Shown while the nearest IdleControls above it shows its controls (always,
// without one). Hidden, it is not painted, takes no space, gets no pointer
// events and gives up the focus. It shows and hides itself: to hide a toolbar
// for reasons of your own, hide its child.
class IdleToolbar : public QWidget {
    Q_OBJECT
public:
    explicit IdleToolbar(QWidget* child, QWidget* parent = nullptr);

    QWidget* child() const { return _child; }
    // The IdleControls that decides, or none.
    IdleControls* controls() const;
    // Shows or hides itself as that IdleControls' controls are now; harmless
    // to call at any time. The IdleControls calls it when they change.
    void followControls();

protected:
    bool event(QEvent* e) override;

private:
    QWidget* _child;
    bool _idleHidden = false;
};

} // namespace kit
