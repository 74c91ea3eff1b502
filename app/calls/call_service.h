#pragma once

#include "session/call_link.h"

#include "zuno/v1/calls.pb.h"
#include "zuno/v1/envelope.pb.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <optional>

namespace zuno {

class ZunoConnection;

enum class CallPhase { idle, outgoing, incoming, active, ended };

// The call engine as the session sees it. Until the engine itself lands this
// holds no call: every operation is a no-op and the phase stays idle.
class CallService : public QObject, public CallEvents {
    Q_OBJECT
public:
    // Requests go out on `signaling`'s current connection.
    explicit CallService(CallSignaling& signaling, QObject* parent = nullptr);
    ~CallService() override;

    CallPhase phase() const { return _phase; }
    bool inCall() const { return _phase != CallPhase::idle && _phase != CallPhase::ended; }
    // The call the phase is about (none while idle) and what the system's call
    // display shows of it.
    std::optional<qint64> callId() const { return _callId; }
    bool isVideo() const { return _video; }
    // The camera flag, or a screen share being asked for: either lights the camera.
    bool cameraOn() const { return _camera || _screenShareRequested; }
    bool screenSharing() const { return _screenSharing; }
    bool screenShareRequested() const { return _screenShareRequested; }
    QString peerName() const { return _peerName; }
    // Shows the full call screen again after it was minimised.
    void restore() {}

    void handlePush(const v1::Envelope& push) override;
    // Ends the call in progress; nothing when there is none.
    QCoro::Task<> hangUp(std::optional<v1::CallEndReason> reason = std::nullopt);
    QCoro::Task<> onLogout() override;
    void onSignalingRestored(ZunoConnection* connection) override;

Q_SIGNALS:
    void changed();

private:
    CallSignaling& _signaling;
    CallPhase _phase = CallPhase::idle;
    std::optional<qint64> _callId;
    bool _video = false;
    bool _camera = false;
    bool _screenSharing = false;
    bool _screenShareRequested = false;
    QString _peerName;
};

} // namespace zuno
