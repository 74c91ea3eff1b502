#pragma once

#include "core/clock.h"
#include "shell/update_offers.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <memory>

class QWidget;

namespace zuno {

class MediaAttachments;

class CallService;
class CallServiceCalls;
class DesktopNotificationAlerts;
class FirstFrameUpdates;
class NotificationActions;
class ThemeController;
class ZunoApp;
class ZunoSession;

// The four ways the process can start; the first flag present wins, in this order.
enum class StartMode { unifiedPushRegistration, fcmWake, quickReply, foreground };
StartMode startModeFor(const QStringList& arguments);

// True only in the push wake and quick-reply starts: the call engine and the
// notification actions then act as a headless ringer.
bool headlessMode();
void setHeadlessMode(bool on);

// The host window the root view lives in.
class AppHost {
public:
    virtual ~AppHost() = default;
    // The host takes the view and fills its window with it.
    virtual void showRootView(QWidget* view) = 0;
};

// The notification actions as the headless starts drive them. Until they land
// there is nothing to attach and nothing to settle.
class HeadlessActions {
public:
    virtual ~HeadlessActions() = default;
    virtual void attach() = 0;
    virtual void detach() = 0;
    // Completes once every reply started from a notification has settled.
    virtual QCoro::Task<> settleAll() = 0;
};

// The normal app: the session, everything the first frame needs, the root view,
// and the hooks tying the session and the native side to the window. Created
// once and kept until the process quits.
class ForegroundRun : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kResumeDelayMs = 300;
    static constexpr qint64 kPauseDelayMs = 300;
    static constexpr qint64 kStopCheckDelayMs = 800;

    // `updates` stands for the update controller; none means nothing is ever offered.
    explicit ForegroundRun(AppHost& host, UpdateOffers* updates = nullptr);
    ~ForegroundRun() override;

    QCoro::Task<> start();
    // Closes the root view, the session and its database; the caller then
    // leaves the event loop.
    QCoro::Task<> shutdown();

    ZunoSession* session() const { return _session.get(); }
    CallService* calls() const { return _calls.get(); }
    ZunoApp* rootView() const;

    void windowTitleTick();
    void syncCallStateToNative();
    void onResumed();
    void onPaused();
    void scheduleFgsStop();
    bool inCallFlag() const { return _inCall; }
    bool stopCheckPending() const { return _stopCheckTimer != nullptr; }
    bool pauseTimerPending() const { return _pauseTimer != nullptr; }

private:
    void _syncForegroundService();
    void _stopCheck();
    void _onCallChanged();

    AppHost& _host;
    NoUpdates _noUpdates;
    UpdateOffers& _updates;
    // The root view's: its first check waits for the home's first frame.
    std::unique_ptr<FirstFrameUpdates> _rootUpdates;
    // Before the session: it goes after the session, which holds it.
    std::unique_ptr<DesktopNotificationAlerts> _alerts;
    std::unique_ptr<ZunoSession> _session;
    // Sends, receives and relays the session's attachments; goes before the session.
    std::unique_ptr<MediaAttachments> _uploads;
    std::unique_ptr<ThemeController> _theme;
    std::unique_ptr<CallService> _calls;
    std::unique_ptr<CallServiceCalls> _callActions;
    std::unique_ptr<NotificationActions> _actions;
    QPointer<ZunoApp> _root;
    core::TimerHandle _resumeTimer;
    core::TimerHandle _pauseTimer;
    core::TimerHandle _stopCheckTimer;
    bool _inCall = false;
    bool _ringing = false;
};

// The process entry of the app code. The foreground run it starts is kept in
// `foreground()` until `quit()`.
class EntryPoint {
public:
    // Completes when the chosen start has completed (the foreground start once
    // its hooks are installed; the process then lives on in the event loop).
    static QCoro::Task<> main(QStringList arguments, AppHost& host);
    static QCoro::Task<> runFcmWakeBoot(HeadlessActions* actions = nullptr);
    static QCoro::Task<> runQuickReplyBoot(HeadlessActions* actions = nullptr);

    static ForegroundRun* foreground();
    // Ends the foreground run in order (root view, session, database), then
    // leaves the event loop with `exitCode`. Never a hard exit.
    static QCoro::Task<> quit(int exitCode = 0);
};

} // namespace zuno
