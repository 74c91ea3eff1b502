#pragma once

#include <QCoro/QCoroTask>

namespace zuno {

namespace v1 {
class Envelope;
}
class ZunoConnection;

// What the session tells the call engine. The engine sits above the session and
// registers itself; without one, call events go nowhere.
class CallEvents {
public:
    virtual ~CallEvents() = default;
    // Ringing, accepted, ICE, renegotiation, media state, joins, leaves, ended, …
    virtual void handlePush(const v1::Envelope& push) = 0;
    // The user signs out: the call in progress ends first.
    virtual QCoro::Task<> onLogout() = 0;
    // After each adopted connection: a live call moves its signalling there.
    virtual void onSignalingRestored(ZunoConnection* connection) = 0;
};

// How the call engine reaches the server: the session's current connection.
class CallSignaling {
public:
    virtual ~CallSignaling() = default;
    // The connection while online, else null.
    virtual ZunoConnection* signalingConnection() const = 0;
};

} // namespace zuno
