#pragma once

#include "core/clock.h"

#include <QObject>

#include <vector>

namespace zuno {

// The frame clock of a GIF that plays once: from the first frame to the last,
// each shown for its delay clamped to 20 … 2,000 ms, then it rests on the last.
class GifSequence : public QObject {
    Q_OBJECT
public:
    explicit GifSequence(std::vector<int> delaysMs, QObject* parent = nullptr);

    // Starts from frame 0; with fewer than two frames nothing plays.
    void start();
    // Stops the clock; indexChanged is not emitted any more.
    void dispose();

    int index() const { return _index; }
    bool running() const { return _running; }
    int frameCount() const { return int(_delays.size()); }

    static constexpr int kMinDelayMs = 20;
    static constexpr int kMaxDelayMs = 2000;

Q_SIGNALS:
    void indexChanged(int index);

private:
    void _fire();
    void _notify();

    std::vector<int> _delays;
    core::TimerHandle _timer;
    int _index = 0;
    bool _running = false;
    bool _disposed = false;
};

} // namespace zuno
