#pragma once

#include "calls/call_faces.h"
#include "calls/call_host.h"
#include "calls/call_mesh.h"
#include "calls/call_native_side.h"
#include "calls/call_peer.h"
#include "calls/call_quality.h"
#include "domain/call_rules.h"
#include "calls/rtc.h"
#include "core/clock.h"
#include "core/completer.h"
#include "session/calls_link/call_link.h"

#include "zuno/v1/calls.pb.h"
#include "zuno/v1/envelope.pb.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QMap>
#include <QObject>
#include <QString>

#include <coroutine>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <tuple>
#include <set>

namespace zuno {

class CallAudioRoute;
class CallRingtone;
class SpeakingDetector;
class CallFrameWatch;
class ZunoConnection;
class ZunoSession;

// The call engine: the one call that can exist at a time, its phase, its pairs
// (one WebRTC peer connection per remote participant), signalling over the
// session's connection, the ringtone and the audio outputs. Every step after a
// wait re-checks the call generation, so a step of an older call stops quietly.
class CallService : public QObject, public CallEvents {
    Q_OBJECT
public:
    // The app's engine: requests on `session`'s connection, media through webrtcbin.
    explicit CallService(ZunoSession& session, QObject* parent = nullptr);
    CallService(std::unique_ptr<CallHost> host, std::unique_ptr<rtc::IRtcBackend> backend,
                QObject* parent = nullptr);
    ~CallService() override;

    // The parts' public sides.
    const CallReads& reads() const;
    CallMedia& media();
    const CallMedia& media() const;
    CallDevices& devices();
    CallMesh& mesh();
    const CallMesh& mesh() const;
    CallWatches& watches();
    const CallWatches& watches() const;

    // Makes ahead what the first call would wait for (the DTLS certificate,
    // hundreds of milliseconds); the app asks once its window has painted.
    QCoro::Task<> prewarm();

    // Where the secure screen and the end of a share are told; the default side is silent.
    void setNativeSide(std::unique_ptr<CallNativeSide> side);
    // The per-account installation id (the push service's).
    void setInstallationIdSource(std::function<QCoro::Task<QString>(qint64)> source);

    // The STUN server a pair is given when the server names none: the
    // preference "callFallbackStunUrl", else a public one.
    static inline const QString kDefaultFallbackStun = QStringLiteral("stun:stun.l.google.com:19302");
    static QString fallbackStunUrl();
    // How long an ended call stays on screen.
    static qint64 endedHoldMs() { return 1500; }

    // Lifecycle.
    QCoro::Task<> startCall(qint64 chatId);
    // A group call rings `participants` only, or every member when none.
    QCoro::Task<> startCall(qint64 chatId, std::optional<QList<qint64>> participants);
    // Joins a running group call, through a conference link when `token` is set.
    QCoro::Task<> enterConference(v1::ConferencePreview preview, QString token);
    QCoro::Task<> accept();
    QCoro::Task<> decline();
    QCoro::Task<> cancel() { return decline(); }
    QCoro::Task<> hangUp(std::optional<v1::CallEndReason> reason = std::nullopt);
    // Quitting: the call is ended on the server (waiting a short while for it) and
    // its media stops.
    QCoro::Task<> hangUpBeforeQuit();
    void minimize();
    void restore();
    void handleRemoteStop(qint64 callId);
    QCoro::Task<> handleSnapshot(v1::CallStateSnapshot snapshot);
    // Stops everything without telling the server; nothing is notified afterwards.
    void dispose();

    // From the session.
    void handlePush(const v1::Envelope& push) override;
    QCoro::Task<> onLogout() override;
    void onSignalingRestored(ZunoConnection* connection) override;

    void notifyListeners();

Q_SIGNALS:
    void changed();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace zuno
