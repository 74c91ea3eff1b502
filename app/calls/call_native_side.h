#pragma once

// What the call engine tells the platform's native side: whether the window is
// kept out of screenshots and recordings, and that a screen share ended. The
// shell hands it on to the background bridge; the default side is silent.

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace zuno {

// The call as the system shows it. `phase` is "idle" (also for an ended call),
// "outgoing", "incoming" or "active".
struct NativeCallMirror {
    qint64 callId = 0;
    qint64 chatId = 0;
    QString phase = QStringLiteral("idle");
    bool isVideo = false;
    bool cameraOn = false;
    QString peer;
};

class CallNativeSide {
public:
    virtual ~CallNativeSide() = default;
    // Sent when the phase, the camera or the call changed.
    virtual void updateCall(const NativeCallMirror& call) { (void)call; }
    // The screen stays on (no screen saver, no blanking) while on.
    virtual void keepAwake(bool on) { (void)on; }
    // Why this platform cannot protect the window; none when it can.
    virtual std::optional<QString> secureScreenUnavailable() const { return std::nullopt; }
    virtual void setSecureScreen(bool on) { (void)on; }
    // True when the native side took it, or gave no answer.
    virtual QCoro::Task<bool> setScreenShare(bool on) {
        (void)on;
        co_return true;
    }
};

} // namespace zuno
