/*
 * Steps a frame index through a list of delays with one single-shot timer, armed anew for each
 * frame.
 */
#include "ui/media/gif_sequence.h"

#include <algorithm>

namespace zuno {

GifSequence::GifSequence(std::vector<int> delaysMs, QObject* parent) : QObject(parent), _delays(std::move(delaysMs)) {}

void GifSequence::start() {
    if (_disposed || _delays.size() < 2)
        return;
    _running = true;
    _index = 0;
    _fire();
}

void GifSequence::dispose() {
    _timer.reset();
    _running = false;
    _disposed = true;
}

void GifSequence::_fire() {
    _timer.reset();
    const int delay = std::clamp(_delays[size_t(_index)], kMinDelayMs, kMaxDelayMs);
    _timer = core::Clock::I().singleShot(delay, [this] {
        if (!_running)
            return;
        // Three frames make the timer fire three times: to index 1, to index 2, and after the last
        // frame's delay once more, which clears _running and repeats index 2.
        if (_index + 1 < int(_delays.size())) {
            ++_index;
            _notify();
            _fire();
        } else {
            _running = false;
            _notify();
        }
    });
}

void GifSequence::_notify() {
    if (!_disposed)
        Q_EMIT indexChanged(_index);
}

} // namespace zuno
