#pragma once

#include "shell/method_channel.h"

#include <QMap>
#include <QObject>
#include <QString>
#include <QVariant>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace zuno {

// The native side of this platform: there is none, so every call fails at once
// with MissingChannelError and no call ever comes the other way.
class NullNativeSide final : public MethodChannel {
public:
    QCoro::Task<ChannelReply> invokeMethod(QString method, QVariant argument) override;
};

// Whether the device's lock screen is showing. Listeners hear only real changes.
class KeyguardNotifier final : public QObject {
    Q_OBJECT
public:
    bool value() const { return _value; }
    void setValue(bool locked);

Q_SIGNALS:
    void changed(bool locked);

private:
    bool _value = false;
};

// The call state as the system shows it.
enum class NativeCallPhase { idle, outgoing, incoming, active };

struct NativeCallState {
    qint64 callId = 0; // 0 when there is no call
    qint64 chatId = 0;
    NativeCallPhase phase = NativeCallPhase::idle;
    bool isVideo = false;
    bool cameraOn = false;
    QString peer;
};

// What a package installer request came to: "status" is the native side's word
// ("started", "needPermission", "oldVersion", "badPackage", …), "error" when it
// answered something unusable, "unsupported" when nothing answered.
struct InstallerAnswer {
    QString status;
    std::optional<QString> detail;

    bool operator==(const InstallerAnswer&) const = default;
};

// The app's one gateway to the native service side of other platforms, over the
// method channel "dev.brexo.zuno/background" in both directions. No outgoing
// call ever fails towards its caller: a missing native side, an error or an
// answer of the wrong kind yields the method's fixed default, so callers need no
// error handling and behave the same on a platform where nothing answers.
class BackgroundBridge {
public:
    static inline const QString channelName = QStringLiteral("dev.brexo.zuno/background");

    BackgroundBridge() = delete;

    // The native side that outgoing calls go to; not owned. nullptr puts the
    // null side back.
    static void setChannel(MethodChannel* channel);
    static MethodChannel& channel();

    // ---- Outgoing calls without a result (every failure ignored) ----
    static QCoro::Task<> start();
    static QCoro::Task<> stop();
    static QCoro::Task<> ready();
    static QCoro::Task<> replyEngineDone();
    static QCoro::Task<> wakeEngineDone();
    static QCoro::Task<> notifyMessage(qint64 chatId, QString title, QString body);
    static QCoro::Task<> notifyReplyDone(qint64 chatId);
    static QCoro::Task<> cancelMessageNotif(qint64 chatId);
    static QCoro::Task<> updateCall(NativeCallState call);
    static QCoro::Task<> setSecureScreen(bool on);
    static QCoro::Task<> setProximity(bool on);
    static QCoro::Task<> setHidePreview(bool value);
    static QCoro::Task<> requestIgnoreBatteryOptimizations();

    // ---- Outgoing calls with a result; the comment gives null / no answer ----
    static QCoro::Task<bool> setScreenShare(bool on);             // true / true
    static QCoro::Task<bool> requestUnlock();                     // false / false
    static QCoro::Task<bool> isKeyguardLocked();                  // false / false
    static QCoro::Task<bool> canRequestPackageInstalls();         // false / false
    static QCoro::Task<bool> openAppSettings();                   // false / false
    static QCoro::Task<bool> openInstallSourceSettings();         // false / false
    static QCoro::Task<bool> openAutostartSettings();             // false / false
    static QCoro::Task<bool> openFullScreenIntentSettings();      // false / false
    static QCoro::Task<bool> openNotificationSettings();          // false / false
    static QCoro::Task<bool> canUseFullScreenIntent();            // true / true
    // A request nobody can answer counts as granted, one refused outright as not.
    static QCoro::Task<bool> ensureCallPermissions(bool camera = false); // false / true
    static QCoro::Task<bool> ensureNotificationPermission();      // false / true
    static QCoro::Task<std::optional<bool>> isIgnoringBatteryOptimizations(); // none / none
    static QCoro::Task<qint64> sdkInt();                          // 0 / 0
    static QCoro::Task<QString> installSource();                  // "" / ""
    // Permission name to granted (only an answer of exactly true grants).
    static QCoro::Task<std::optional<QMap<QString, bool>>> queryPermissions();
    static QCoro::Task<InstallerAnswer> installProviderApk(QString path);
    static QCoro::Task<InstallerAnswer> installUpdateApk(QString path);
    // The link the native side holds for its kind, if any.
    static QCoro::Task<std::optional<QString>> takePendingConference();
    static QCoro::Task<std::optional<QString>> takePendingInvite();
    static QCoro::Task<std::optional<QString>> takePendingProfileUsername();
    static QCoro::Task<std::optional<QString>> takePendingLoginToken();
    static QCoro::Task<std::optional<QString>> takePendingEmojiSetToken();

    // ---- State ----
    // Created on first use, unlocked.
    static KeyguardNotifier& keyguard();
    static bool keyguardLocked() { return keyguard().value(); }
    static void setKeyguardLocked(bool locked) { keyguard().setValue(locked); }
    static bool appInForeground();
    static void setAppInForeground(bool inForeground);
    // The user is looking at the window: in the foreground and not behind the lock screen.
    static bool userSeesApp() { return appInForeground() && !keyguardLocked(); }

    // The slots the incoming calls reach; each empty until its owner sets it.
    struct Hooks {
        std::function<void(qint64 callId, const QString& action)> onCallAction;
        std::function<void(qint64 chatId)> onOpenChat;
        std::function<void(qint64 chatId, const QString& text)> onReplyAction;
        std::function<void(qint64 callId, bool incomingOnly)> onPushCallStop;
        // "keep", "stop", "acceptedHere" or none.
        std::function<QCoro::Task<std::optional<QString>>(qint64 callId)> onVerifyRinging;
        std::function<void(qint64 callId)> onCallAcceptedHere;
        std::function<void(const QString& token)> onInviteLink;
        std::function<void()> onConferenceLink;
        std::function<void(const QString& username)> onProfileLink;
        std::function<void(const QString& token)> onLoginLink;
        std::function<void(const QString& token)> onEmojiSetLink;
        // One slot used as a chain: an owner keeps what it found and calls it first.
        std::function<void(bool locked)> onKeyguardChanged;
        std::function<void(const QString& action, qint64 chatId, const QString& text)> onLockscreenAction;
    };
    static Hooks& hooks();

    // ---- Incoming calls ----
    // Installs the handler of incoming calls; later calls do nothing.
    static void wire();
    static bool isWired();
    // What the native side calls for every incoming call. Before wire() nothing
    // is installed and the call is answered "not implemented".
    static QCoro::Task<ChannelReply> handleIncoming(QString method, QVariant argument);

    // Back to the state of a fresh process: the null side, not wired, empty
    // hooks, unlocked, in the foreground.
    static void resetForTests();
};

} // namespace zuno
