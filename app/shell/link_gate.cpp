#include "shell/link_gate.h"

namespace zuno {

LinkGate::LinkGate(std::function<bool()> open, QObject* parent) : QObject(parent), _open(std::move(open)) {}

void LinkGate::run(std::function<void()> step) {
    _held.push_back(std::move(step));
    recheck();
}

void LinkGate::recheck() {
    if (_held.empty() || _releasing || !_open())
        return;
    // Never inside the paint, show or lock change that told us.
    _releasing = true;
    QMetaObject::invokeMethod(this, &LinkGate::_release, Qt::QueuedConnection);
}

void LinkGate::_release() {
    _releasing = false;
    // Checked again: the cover may have come back meanwhile.
    if (!_open())
        return;
    auto steps = std::move(_held);
    _held.clear();
    for (auto& step : steps)
        step();
}

} // namespace zuno
