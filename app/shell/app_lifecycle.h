#pragma once

#include <QObject>

#include <optional>

namespace zuno {

// Where the app stands towards the user: resumed (window shown and active),
// inactive (shown, another window active), hidden (minimised or in the tray)
// and paused (hidden long enough that background work takes over). The host
// reports every change; listeners hear only real changes.
enum class AppLifecycleState { resumed, inactive, hidden, paused };

class AppLifecycle : public QObject {
    Q_OBJECT
public:
    static AppLifecycle& I();

    // None until the host has reported anything.
    std::optional<AppLifecycleState> state() const { return _state; }
    void set(AppLifecycleState state);
    // Back to "nothing reported", for tests.
    void reset() { _state.reset(); }

Q_SIGNALS:
    void stateChanged(zuno::AppLifecycleState state);
    void resumed();
    void paused();

private:
    std::optional<AppLifecycleState> _state;
};

} // namespace zuno
