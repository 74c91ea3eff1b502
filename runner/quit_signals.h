#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

namespace zuno::runner {

// SIGINT, SIGTERM and SIGHUP end the program through the event loop like the
// window's close does, so the session and its database close in order. The
// handler only writes a byte to a pipe; the loop reads it.
class QuitSignals : public QObject {
    Q_OBJECT
public:
    explicit QuitSignals(std::function<void()> onQuit, QObject* parent = nullptr);
    ~QuitSignals() override;

private:
    std::function<void()> _onQuit;
    QSocketNotifier* _notifier = nullptr;
};

} // namespace zuno::runner
