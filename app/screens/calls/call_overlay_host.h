#pragma once

#include "screens/calls/call_screen.h"

#include <QObject>
#include <QPointer>

namespace kit {
class Navigator;
}

namespace zuno {

class CallScreen;
class CallService;
class ZunoSession;

// Keeps the call screen on the root navigator in step with the call: pushed
// while a call runs and is not collapsed, removed when it ends or collapses.
// A call screen that something else closed comes back while still wanted.
class CallOverlayHost : public QObject {
    Q_OBJECT
public:
    CallOverlayHost(ZunoSession& session, CallService& calls, kit::Navigator& navigator, QObject* parent = nullptr);
    ~CallOverlayHost() override;

    CallScreen* route() const { return qobject_cast<CallScreen*>(_route.data()); }

private:
    void _sync();
    void _push();

    ZunoSession& _session;
    CallService& _calls;
    QPointer<kit::Navigator> _navigator;
    QPointer<QWidget> _route; // a CallScreen (held as a widget: it may be mid-destruction)
};

} // namespace zuno
