#include "shell/entry_point.h"

#include "calls/call_service.h"
#include "core/completer.h"
#include "core/connectivity.h"
#include "core/logging.h"
#include "core/next_turn.h"
#include "kit/animations.h"
#include "l10n/language.h"
#include "l10n/qt_translations.h"
#include "media/attachment_upload.h"
#include "media/gst_pipeline.h"
#include "media/mpv_player.h"
#include "media/playback_speed.h"
#include "media/test_media.h"
#include "media/thumbnail.h"
#include "models/appearance_controller.h"
#include "models/theme_controller.h"
#include "session/session.h"
#include "shell/app_lifecycle.h"
#include "shell/background_bridge.h"
#include "shell/call_native_bridge.h"
#include "shell/desktop_alerts.h"
#include "shell/desktop_tray.h"
#include "shell/desktop_window.h"
#include "shell/notification_actions.h"
#include "shell/notify_platform_wiring.h"
#include "shell/push_service.h"
#include "shell/zuno_app.h"
#include "store/auto_download_policy.h"
#include "store/crash_reporter.h"
#include "store/pin_lock.h"
#include "store/power_saver.h"
#include "store/secure_vault.h"
#include "core/secret_wipe.h"
#include "store/traffic_meter.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>

namespace zuno {

namespace {

bool g_headless = false;
// Before the foreground run, which refers to it: it goes after the run.
std::unique_ptr<AppUpdateOffers> g_updates;
std::unique_ptr<ForegroundRun> g_foreground;

// The notification actions of a headless start, over a call engine of its own
// that rings headless while the start runs.
class HeadlessEngine final {
public:
    explicit HeadlessEngine(ZunoSession& session)
        : _session(session), _calls(session), _callActions(_calls), _actions(session, _callActions) {
        _calls.setNativeSide(makeBridgeCallNativeSide());
        _calls.setInstallationIdSource(&PushService::installationId);
        _session.setCallEvents(&_calls);
    }
    ~HeadlessEngine() {
        _actions.detach();
        _session.setCallEvents(nullptr);
    }
    HeadlessActions& actions() { return _actions; }

private:
    ZunoSession& _session;
    CallService _calls;
    CallServiceCalls _callActions;
    NotificationActions _actions;
};

// Runs `then` on the turn after the signed-in home first paints in the shown
// window: the first frame that matters to the user. When it does not paint (a
// lock screen in front, a window the system keeps hidden), after kLatestMs all
// the same.
class AfterHomeFrame final : public QObject {
public:
    static constexpr qint64 kLatestMs = 3'000;

    AfterHomeFrame(ZunoApp* root, std::function<void()> then) : QObject(root), _then(std::move(then)) {
        // Queued: after the paint it is told of.
        connect(root, &ZunoApp::homePainted, this, &AfterHomeFrame::_finish, Qt::QueuedConnection);
        _latest = core::Clock::I().singleShot(kLatestMs, [this] { _finish(); });
    }

private:
    void _finish() {
        if (!_then)
            return;
        const auto then = std::move(_then);
        _then = nullptr;
        deleteLater();
        then();
    }

    std::function<void()> _then;
    core::TimerHandle _latest;
};

QCoro::Task<> settleThenDrain(HeadlessActions& actions, std::shared_ptr<ZunoSession> session,
                              std::shared_ptr<bool> done) {
    co_await actions.settleAll();
    co_await session->waitOutboxDrained();
    *done = true;
}

} // namespace

StartMode startModeFor(const QStringList& arguments) {
    if (arguments.contains(QStringLiteral("--unifiedpush-bg")))
        return StartMode::unifiedPushRegistration;
    if (arguments.contains(QStringLiteral("--fcm-bg")))
        return StartMode::fcmWake;
    if (arguments.contains(QStringLiteral("--quick-reply-bg")))
        return StartMode::quickReply;
    return StartMode::foreground;
}

bool headlessMode() { return g_headless; }
void setHeadlessMode(bool on) { g_headless = on; }

// ---- the foreground run -----------------------------------------------------------

// The update offers as the root view sees them; its first check waits until it is
// let go after the home's first frame. That check's first request starts the TLS
// library, some milliseconds that frame need not wait for.
class FirstFrameUpdates final : public UpdateOffers {
public:
    explicit FirstFrameUpdates(UpdateOffers& offers) : _offers(offers) {}
    // A run that ends before its first frame lets the waiting check end unasked.
    ~FirstFrameUpdates() override { _frameDrawn.complete(false); }

    void letGo() { _frameDrawn.complete(true); }

    QCoro::Task<std::optional<UpdateManifest>> start() override {
        if (!co_await _frameDrawn.wait())
            co_return std::nullopt;
        auto checking = _offers.start();
        co_return co_await std::move(checking);
    }
    QCoro::Task<std::optional<UpdateManifest>> onResume() override { return _offers.onResume(); }
    QCoro::Task<std::optional<UpdateTarget>> resolveTarget(UpdateManifest manifest) override {
        return _offers.resolveTarget(std::move(manifest));
    }
    void markOffered(const QString& version) override { _offers.markOffered(version); }
    void skip(const QString& version) override { _offers.skip(version); }
    QCoro::Task<> showUpdateDialog(QWidget* context, UpdateManifest manifest, UpdateTarget target,
                                   std::function<void()> onLater) override {
        return _offers.showUpdateDialog(context, std::move(manifest), std::move(target), std::move(onLater));
    }

private:
    UpdateOffers& _offers;
    core::Completer<bool> _frameDrawn;
};

namespace {

// What the home's first frame does not show, after it: the stored history, the
// tray, the call media's warm-up, the player library and the first update
// check, each on a turn of its own so that no frame waits for them together,
// with the file writes and library loads on pooled threads. The loads go one
// after another: a dlopen holds the dynamic loader's lock, and libmpv's (some
// 100 ms) held up every dlopen of the UI thread meanwhile.
QCoro::Task<> followHomeFrame(QPointer<ZunoSession> session, QPointer<CallService> calls, QPointer<ZunoApp> root,
                              FirstFrameUpdates* updates) {
    try {
        if (session)
            session->loadStoredHistory();
        co_await core::nextTurn();
        auto tray = DesktopTray::init(); // its icon files are written to disk
        co_await std::move(tray);
        co_await core::nextTurn();
        if (calls) {
            auto warming = calls->prewarm(); // the webrtc plugins load
            co_await std::move(warming);
        }
        auto player = MpvPlayer::preloadLibrary();
        co_await std::move(player);
        co_await core::nextTurn();
        // Its first request starts the TLS library.
        if (root)
            updates->letGo();
    } catch (const std::exception& e) {
        qCWarning(lcShell) << "ForegroundRun.afterFirstFrame failed:" << e.what();
    }
}

} // namespace

ForegroundRun::ForegroundRun(AppHost& host, UpdateOffers* updates)
    : _host(host), _updates(updates ? *updates : _noUpdates),
      _rootUpdates(std::make_unique<FirstFrameUpdates>(_updates)) {}

ForegroundRun::~ForegroundRun() = default;

ZunoApp* ForegroundRun::rootView() const { return _root; }

QCoro::Task<> ForegroundRun::start() {
    // Calls and recording need GStreamer: its start runs beside the stored chats' load.
    startGstreamerInBackground();
    _session = co_await ZunoSession::withPrefs();
    // Sent and received attachments and avatar pictures go through the media pipeline.
    _uploads = std::make_unique<MediaAttachments>(*_session);
    _uploads->attach();
    // The chat list paints before the rest of the stored history loads (below).
    co_await _session->restoreChatListFirst();
    PushService::init(_session.get()); // not awaited: push comes up on its own time

    // The language before any screen is built: a change after it builds the home anew.
    loadLocale();
    followLocaleWithQtTranslations();
    _theme = co_await ThemeController::load();
    co_await AppearanceController::I().load();
    PlaybackSpeed::I().load();

    co_await DesktopWindow::init();
    // Audio and video playback; with the test media, sound goes nowhere, as a call's does.
    MpvPlayer::initialise(testMediaRequested() ? QByteArrayLiteral("null") : QByteArray());

    connect(_session.get(), &ZunoSession::changed, this, &ForegroundRun::windowTitleTick);
    windowTitleTick();
    _session->setAppOnScreen(DesktopWindow::focused().value());
    connect(&DesktopWindow::focused(), &WindowFocus::changed, this, [this](bool focused) {
        _session->setAppOnScreen(focused);
        if (focused)
            _session->markOpenChatRead();
    });

    _calls = std::make_unique<CallService>(*_session);
    _calls->setNativeSide(makeBridgeCallNativeSide());
    _calls->setInstallationIdSource(&PushService::installationId);
    _session->setCallEvents(_calls.get());
    _alerts = std::make_unique<DesktopNotificationAlerts>([calls = _calls.get()] { return calls->reads().inCall(); });
    _session->setDesktopAlerts(_alerts.get());
    _alerts->setMarkRead([session = _session.get()](qint64 chatId) { session->markChatRead(chatId); });
    wireNotifyPlatform(_alerts.get());
    _root = new ZunoApp(*_session, *_theme, *_calls, *_rootUpdates);
    _host.showRootView(_root);
    // What the first frame does not show follows it.
    new AfterHomeFrame(_root,
                       [session = QPointer<ZunoSession>(_session.get()), calls = QPointer<CallService>(_calls.get()),
                        root = _root, updates = _rootUpdates.get()] {
                           followHomeFrame(session, calls, root, updates); // not awaited: it logs its own faults
                       });
    // Replies, call buttons and the native side's questions from notifications.
    _callActions = std::make_unique<CallServiceCalls>(*_calls);
    _actions = std::make_unique<NotificationActions>(*_session, *_callActions,
                                                     [] { return PinLock::instance().locked(); });
    _actions->setOpenChat([root = _root](qint64 chatId) {
        if (root)
            root->openChat(chatId);
    });
    _actions->setFailureToast([alerts = _alerts.get()](qint64 chatId, QString title, QString body) {
        alerts->showMessage(body, chatId, QString(), false, title);
    });
    _actions->attach();

    try {
        connect(&Connectivity::I(), &Connectivity::changed, this, [this](const ConnectivityResults& results) {
            _session->connectivityChanged(results);
            TrafficMeter::I().updateConnectivity(results);
        });
    } catch (const std::exception& e) {
        qCWarning(lcShell) << "connectivity service unavailable:" << e.what();
    }

    TrafficMeter::I()._ensureLoaded(); // not awaited, like the loads below
    AutoDownloadPolicy::I().load();
    PowerSaver::I().load();
    PowerSaver::I().start();
    connect(&AppLifecycle::I(), &AppLifecycle::resumed, &PowerSaver::I(), &PowerSaver::onResumed);
    kit::AnimationPolicy::setSource([] { return PowerSaver::I().allowsMenuAnimations(); });

    BackgroundBridge::wire();
    const auto lifecycle = AppLifecycle::I().state();
    BackgroundBridge::setAppInForeground(!lifecycle || *lifecycle == AppLifecycleState::resumed ||
                                         *lifecycle == AppLifecycleState::inactive);
    const bool keyguard = co_await BackgroundBridge::isKeyguardLocked();
    BackgroundBridge::setKeyguardLocked(keyguard);
    // The root view has already chained its own hook into the slot; ours goes
    // in front of it instead of replacing it, so both hear every change.
    auto chained = BackgroundBridge::hooks().onKeyguardChanged;
    BackgroundBridge::hooks().onKeyguardChanged = [this, chained](bool locked) {
        if (!locked && BackgroundBridge::appInForeground())
            _session->markOpenChatRead();
        if (chained)
            chained(locked);
    };
    connect(&AppLifecycle::I(), &AppLifecycle::resumed, this, &ForegroundRun::onResumed);
    connect(&AppLifecycle::I(), &AppLifecycle::paused, this, &ForegroundRun::onPaused);

    syncCallStateToNative();

    _inCall = _calls->reads().inCall();
    connect(_calls.get(), &CallService::changed, this, &ForegroundRun::_onCallChanged);
}

void ForegroundRun::windowTitleTick() {
    // On every change notification: the totals the session keeps, read as they are.
    const int unread = _session->unreadOutsideMuted();
    DesktopWindow::setUnread(unread);
    DesktopTray::setUnread(unread);
    const auto open = _session->openChatId();
    DesktopWindow::setOpenChat(open ? _session->chatTitle(*open) : std::nullopt);
}

void ForegroundRun::syncCallStateToNative() {
    const CallService& calls = *_calls;
    NativeCallState state; // idle: no call, camera off, no peer
    if (calls.reads().inCall()) {
        state.callId = calls.reads().callId().value_or(0);
        state.chatId = calls.reads().chatId().value_or(0);
        state.cameraOn = calls.media().cameraOn() || calls.media().screenShareRequested();
        state.isVideo = calls.reads().isVideo();
        state.peer = calls.reads().peerName();
        state.phase = calls.reads().phase() == CallPhase::incoming   ? NativeCallPhase::incoming
                      : calls.reads().phase() == CallPhase::outgoing ? NativeCallPhase::outgoing
                                                                     : NativeCallPhase::active;
    }
    BackgroundBridge::updateCall(std::move(state));
}

void ForegroundRun::onResumed() {
    BackgroundBridge::setAppInForeground(true);
    _session->markOpenChatRead();
    _resumeTimer.reset();
    _pauseTimer.reset();
    _resumeTimer = core::Clock::I().singleShot(kResumeDelayMs, [this] {
        _resumeTimer.reset();
        _session->networkCameBack();
    });
    syncCallStateToNative();
    scheduleFgsStop();
}

void ForegroundRun::onPaused() {
    BackgroundBridge::setAppInForeground(false);
    _pauseTimer.reset();
    _pauseTimer = core::Clock::I().singleShot(kPauseDelayMs, [this] {
        _pauseTimer.reset();
        _syncForegroundService();
    });
}

void ForegroundRun::_syncForegroundService() {
    if (!_session->account() || _session->state() == SessionState::authRequired) {
        BackgroundBridge::stop();
        return;
    }
    BackgroundBridge::start();
    syncCallStateToNative();
}

void ForegroundRun::scheduleFgsStop() {
    _stopCheckTimer.reset();
    _stopCheckTimer = core::Clock::I().singleShot(kStopCheckDelayMs, [this] {
        _stopCheckTimer.reset();
        _stopCheck();
    });
}

void ForegroundRun::_stopCheck() {
    if (_calls->reads().inCall() || _calls->media().screenSharing() || _calls->media().screenShareRequested())
        return;
    BackgroundBridge::stop();
}

void ForegroundRun::_onCallChanged() {
    // The ringing call's toast, from the first ring until it is answered or ends.
    const bool ringing = _calls->reads().phase() == CallPhase::incoming;
    if (ringing && !_ringing)
        _alerts->showCall(_calls->reads().callId().value_or(0), _calls->reads().peerName(), _calls->reads().isVideo());
    else if (!ringing && _ringing)
        _alerts->closeCall();
    _ringing = ringing;
    const bool inCall = _calls->reads().inCall();
    if (_inCall && !inCall && BackgroundBridge::appInForeground())
        scheduleFgsStop();
    _inCall = inCall;
}

QCoro::Task<> ForegroundRun::shutdown() {
    _resumeTimer.reset();
    _pauseTimer.reset();
    _stopCheckTimer.reset();
    if (_calls)
        co_await _calls->hangUpBeforeQuit(); // the other side must not ring on or talk to no one
    if (_session && _session->account()) {
        // A sign-in that could not be remembered is never used again: its server session ends with the run.
        std::optional<QByteArray> key = co_await SecureVault::instance().masterKey();
        if (key) {
            core::wipeSecret(*key);
        } else {
            qCInfo(lcShell) << "quit: the sign-in was not remembered; its server session ends";
            auto ending = _session->endServerSession();
            co_await std::move(ending);
        }
    }
    if (_actions)
        _actions->detach();
    _actions.reset();
    _callActions.reset();
    DesktopTray::shutdown();
    if (_root)
        delete _root.data();
    if (_session) {
        _session->setCallEvents(nullptr);
        _session->setDesktopAlerts(nullptr);
        _session->dispose();
    }
    _calls.reset();
    _uploads.reset();
    // The session's destructor closes the account's database.
    _session.reset();
    co_return;
}

// ---- the entry -----------------------------------------------------------------------

QCoro::Task<> EntryPoint::main(QStringList arguments, AppHost& host) {
    CrashReporter::install();
    applyDecodeAllocationLimit(); // one image decode limit for every reader
    switch (startModeFor(arguments)) {
    case StartMode::unifiedPushRegistration:
        BackgroundBridge::setAppInForeground(false);
        co_await PushService::init(nullptr);
        co_return;
    case StartMode::fcmWake: co_await runFcmWakeBoot(); co_return;
    case StartMode::quickReply: co_await runQuickReplyBoot(); co_return;
    case StartMode::foreground: break;
    }
    g_updates = std::make_unique<AppUpdateOffers>();
    g_foreground = std::make_unique<ForegroundRun>(host, g_updates.get());
    co_await g_foreground->start();
}

QCoro::Task<> EntryPoint::runFcmWakeBoot(HeadlessActions* given) {
    BackgroundBridge::setAppInForeground(false);
    setHeadlessMode(true);
    // The wake's messages are toasted; the headless ringer never holds them back.
    DesktopNotificationAlerts alerts([] { return false; });
    auto session = co_await ZunoSession::withPrefs();
    session->setWakeMode(true);
    session->setDesktopAlerts(&alerts);
    // A restored outbox may hold attachments: they go out from here too.
    MediaAttachments media(*session);
    media.attach();
    co_await session->restore();
    if (session->account()) {
        std::optional<HeadlessEngine> engine;
        if (!given)
            engine.emplace(*session);
        HeadlessActions& actions = given ? *given : engine->actions();
        BackgroundBridge::wire();
        actions.attach();
        co_await BackgroundBridge::ready();
        core::Clock& clock = core::Clock::I();
        const qint64 started = clock.monotonicMs();
        while (session->state() != SessionState::online && clock.monotonicMs() - started < 30'000)
            co_await clock.sleep(200);
        if (session->state() == SessionState::online)
            co_await clock.sleep(15'000);
        actions.detach();
    }
    co_await BackgroundBridge::wakeEngineDone();
    session->dispose();
}

QCoro::Task<> EntryPoint::runQuickReplyBoot(HeadlessActions* given) {
    setHeadlessMode(true);
    // Shared: a reply still settling when the time is up keeps its session alive.
    std::shared_ptr<ZunoSession> session = co_await ZunoSession::withPrefs();
    // A reply may wait behind queued attachments in the outbox it drains.
    MediaAttachments media(*session);
    media.attach();
    co_await session->restore();
    if (session->account()) {
        std::optional<HeadlessEngine> engine;
        if (!given)
            engine.emplace(*session);
        HeadlessActions& actions = given ? *given : engine->actions();
        BackgroundBridge::wire();
        actions.attach();
        co_await BackgroundBridge::ready();
        // Whichever comes first: every reply settled and the outbox drained, or 75 s.
        auto settled = std::make_shared<bool>(false);
        settleThenDrain(actions, session, settled);
        core::Clock& clock = core::Clock::I();
        const qint64 started = clock.monotonicMs();
        while (!*settled && clock.monotonicMs() - started < 75'000)
            co_await clock.sleep(100);
        actions.detach();
    }
    co_await BackgroundBridge::replyEngineDone();
    session->dispose();
}

ForegroundRun* EntryPoint::foreground() { return g_foreground.get(); }

QCoro::Task<> EntryPoint::quit(int exitCode) {
    if (g_foreground) {
        co_await g_foreground->shutdown();
        g_foreground.reset();
    }
    QCoreApplication::exit(exitCode);
}

} // namespace zuno
