#include "screens/calls/call_overlay_host.h"

#include "calls/call_service.h"
#include "kit/navigator.h"
#include "screens/calls/call_screen.h"

#include <QTimer>

namespace zuno {

CallOverlayHost::CallOverlayHost(ZunoSession& session, CallService& calls, kit::Navigator& navigator, QObject* parent)
    : QObject(parent), _session(session), _calls(calls), _navigator(&navigator) {
    connect(&_calls, &CallService::changed, this, &CallOverlayHost::_sync);
    // Once after the first frame: a call may already be running.
    QTimer::singleShot(0, this, &CallOverlayHost::_sync);
}

CallOverlayHost::~CallOverlayHost() = default;

void CallOverlayHost::_sync() {
    if (!_navigator)
        return;
    const bool wanted = _calls.reads().phase() != CallPhase::idle && !_calls.reads().minimized();
    if (wanted && !_route) {
        _push();
        return;
    }
    if (!wanted && _route) {
        QPointer<QWidget> route = std::exchange(_route, nullptr);
        if (_navigator->isCurrent(route))
            _navigator->pop();
        else
            _navigator->remove(route); // routes pushed over it stay
    }
}

void CallOverlayHost::_push() {
    auto* screen = new CallScreen(_calls, _session);
    _route = screen;
    QPointer<CallOverlayHost> self(this);
    QPointer<QWidget> pushed(screen);
    auto done = [](QPointer<CallOverlayHost> self, QPointer<QWidget> pushed, kit::Navigator* nav,
                   CallScreen* raw) -> QCoro::Task<> {
        co_await nav->pushAny(raw);
        // Closed by anybody while still ours: in step again (pushed back if wanted).
        if (self && !pushed.isNull() && self->_route == pushed.data()) {
            self->_route = nullptr;
            // On the next turn: the navigator may be going away right now.
            QTimer::singleShot(0, self.data(), &CallOverlayHost::_sync);
        }
    };
    done(self, pushed, _navigator, screen);
}

} // namespace zuno
