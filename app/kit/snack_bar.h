#pragma once

#include "core/clock.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <deque>
#include <memory>
#include <optional>

namespace kit {

struct SnackBarOptions {
    std::optional<QString> actionLabel = std::nullopt; // a text button at the end, when given
    qint64 durationMs = 4000;
};

enum class SnackBarClosedReason { action, timeout, dismissed };

// The snack bars of one window: one shown at a time, floating near the bottom
// edge, the others waiting in order. Texts are always plain (they are often a
// server's or a peer's words). Time runs on the app's clock.
class SnackBarHost : public QObject {
    Q_OBJECT
public:
    // The host of the window `w` belongs to, created on first use.
    static SnackBarHost* of(QWidget* w);
    ~SnackBarHost() override;

    // Queues a snack bar; completes when it closes, with why.
    QCoro::Task<SnackBarClosedReason> show(const QString& text, SnackBarOptions options = {});
    // Starts one whose outcome nobody waits for.
    void post(const QString& text, SnackBarOptions options = {});

    // Closes the one on screen (the next one follows).
    void hideCurrent();
    // Closes the one on screen and drops the queue.
    void clear();

    std::optional<QString> currentText() const;
    int queuedCount() const { return int(_queue.size()); }
    QWidget* currentWidget() const { return _view; }

private:
    explicit SnackBarHost(QWidget* window);
    bool eventFilter(QObject* watched, QEvent* e) override;

    struct Entry;
    void _showNext();
    void _close(SnackBarClosedReason reason);
    void _place();

    QPointer<QWidget> _window;
    std::deque<std::shared_ptr<Entry>> _queue;
    std::shared_ptr<Entry> _current;
    QPointer<QWidget> _view;
    core::TimerHandle _timer;
};

} // namespace kit
