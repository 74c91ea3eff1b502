#pragma once

#include "zuno/v1/calls.pb.h"
#include "zuno/v1/envelope.pb.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

#include <optional>

namespace zuno {

class ZunoConnection;
class ZunoSession;

enum class CallPhase { idle, outgoing, incoming, active, ended };

// The call engine as the session sees it. Until the engine itself lands this
// holds no call: every operation is a no-op and the phase stays idle.
class CallService : public QObject {
    Q_OBJECT
public:
    explicit CallService(QObject* parent = nullptr);
    ~CallService() override;

    // The engine sends its requests on the session's current connection.
    void setSession(ZunoSession* session) { _session = session; }
    ZunoSession* session() const { return _session; }

    CallPhase phase() const { return _phase; }
    bool inCall() const { return _phase != CallPhase::idle && _phase != CallPhase::ended; }

    // Call pushes: ringing, accepted, ICE, renegotiation, media state, joins,
    // leaves, upgrades, invitations, answered elsewhere, ended.
    void handlePush(const v1::Envelope& push);
    // Ends the call in progress; nothing when there is none.
    QCoro::Task<> hangUp(std::optional<v1::CallEndReason> reason = std::nullopt);
    // After each adopted connection: a live call moves its signalling there.
    void onSignalingRestored(ZunoConnection* connection);

Q_SIGNALS:
    void changed();

private:
    QPointer<ZunoSession> _session;
    CallPhase _phase = CallPhase::idle;
};

} // namespace zuno
