#include "shell/zuno_app.h"

#include "calls/call_service.h"
#include "core/logging.h"
#include "kit/fade_veil.h"
#include "kit/focus_return.h"
#include "kit/navigator.h"
#include "kit/snack_bar.h"
#include "kit/surface.h"
#include "kit/theme.h"
#include "l10n/language.h"
#include "l10n/texts_signed_in.h"
#include "screens/account/pin_lock_screen.h"
#include "screens/chat_audio_host.h"
#include "screens/calls/call_overlay_host.h"
#include "screens/auth/login_screen.h"
#include "screens/conversation/chat_screen.h"
#include "screens/home/call_history_screen.h"
#include "screens/home/contacts_screen.h"
#include "screens/home/home_shell.h"
#include "screens/home/people_hooks.h"
#include "screens/calls/call_screen_picker.h"
#include "screens/media/camera_capture_screen.h"
#include "screens/media/circle_record_screen.h"
#include "screens/settings/settings_home.h"
#include "session/session.h"
#include "shell/app_lifecycle.h"
#include "shell/app_routes.h"
#include "shell/background_bridge.h"
#include "shell/chat_route.h"
#include "shell/desktop_window.h"
#include "shell/home_links.h"
#include "shell/link_gate.h"
#include "store/pin_lock.h"
#include "shell/system_appearance.h"
#include "models/appearance_controller.h"
#include "models/theme_controller.h"
#include "store/power_saver.h"
#include "store/secure_vault.h"

#include <QApplication>
#include <QEvent>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <memory>
#include <utility>

namespace zuno {

namespace {

constexpr int kFadeMs = 200;
// A notice that asks for more than a glance.
constexpr qint64 kNotRememberedMs = 10'000;

kit::Brightness brightnessFor(ThemeMode mode) {
    switch (mode) {
    case ThemeMode::light: return kit::Brightness::light;
    case ThemeMode::dark: return kit::Brightness::dark;
    case ThemeMode::system: break;
    }
    return SystemAppearance::I().dark() ? kit::Brightness::dark : kit::Brightness::light;
}

// What the old home page shows, taken while it still shows, for the fade to the new one;
// none when nothing would be seen fading.
QPixmap fadeStartOf(QWidget* old) {
    if (!old || !old->isVisible() || !PowerSaver::I().allowsTransitions())
        return {};
    return old->grab();
}

// The old home page fades out over the new one, which paints as it always does from
// its first frame on.
QWidget* fadeFrom(QPixmap before, QWidget* holder) {
    return before.isNull() ? nullptr : new kit::FadeVeil(std::move(before), kFadeMs, holder);
}

} // namespace

ZunoApp::ZunoApp(ZunoSession& session, ThemeController& theme, CallService& calls, UpdateOffers& updates,
                 QWidget* parent)
    : QWidget(parent), _session(session), _theme(theme), _calls(calls), _updates(updates) {
    // The style first, while no child exists: every widget below takes it at its
    // first polish, instead of each being polished again by an app-wide sheet.
    _applyTheme();
    setObjectName(QStringLiteral("zunoApp"));
    setWindowTitle(QStringLiteral("Zuno"));
    // Every chat route shows the conversation page.
    ChatRoute::setPageFactory([this](ZunoSession& session, qint64 chatId, QWidget* parent) -> QWidget* {
        auto* page = new ChatScreen(session, chatId, parent);
        page->setCallService(&_calls);
        return page;
    });
    // The screen picker before a share.
    installScreenPicker(_calls);
    // The camera pages.
    RecordingPlatform::I().circleFullScreen = [](QWidget* context, CircleRecorder& recorder) {
        return CircleRecordScreen::open(context, recorder);
    };
    CameraCaptureHooks::I().preferredCamera = [] { return DesktopCapturePrefs::cameraDevice(); };
    // Capture devices of calls: the stored choice now and after every change.
    DesktopCapturePrefs::changed = [this] {
        _calls.devices().setCaptureDevices(DesktopCapturePrefs::storedDevice(DesktopCapturePrefs::micKey),
                                           DesktopCapturePrefs::storedDevice(DesktopCapturePrefs::cameraKey));
    };
    DesktopCapturePrefs::changed();
    // The calls tab's question about showing calls over the lock screen goes to the native side.
    PeopleHooks::I().canUseFullScreenIntent = [] { return BackgroundBridge::canUseFullScreenIntent(); };
    PeopleHooks::I().openFullScreenIntentSettings = [] { return BackgroundBridge::openFullScreenIntentSettings(); };
    PeopleHooks::I().openAppSettings = []() -> QCoro::Task<> {
        auto opening = BackgroundBridge::openAppSettings();
        co_await std::move(opening);
    };

    _content = new QWidget(this);
    _content->setObjectName(QStringLiteral("zunoAppContent"));
    auto* contentLayout = new QVBoxLayout(_content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    _navigator = new kit::Navigator(_content);
    _navigator->setObjectName(QStringLiteral("rootNavigator"));
    contentLayout->addWidget(_navigator);
    // Every page below finds where it can go through these.
    _routes = std::make_unique<AppRoutes>(*this, _session, _calls);
    _routes->attachTo(this);
    installChatAudioHost(*contentLayout, _session, _calls);
    new CallOverlayHost(_session, _calls, *_navigator, this);

    // What links open waits until the window is up, no passcode cover is in
    // front and the first connection attempt has had its answer: a preview
    // opened while still connecting would only say the service is unavailable.
    _links = new LinkGate(
        [this] {
            const SessionState state = _session.state();
            return window()->isVisible() && !coverShown() &&
                   (state == SessionState::online || state == SessionState::offline);
        },
        this);

    _home = new QWidget;
    _home->setObjectName(QStringLiteral("rootHome"));
    _homeStack = new QStackedLayout(_home);
    _navigator->setRoot(_home);

    // The blank cover while the passcode state is unknown, and under the
    // passcode screen while locked.
    _backdrop = new kit::Surface(kit::ColorRole::surface, 0, this);
    _backdrop->setObjectName(QStringLiteral("lockBackdrop"));
    auto* backdropLayout = new QVBoxLayout(_backdrop);
    backdropLayout->setContentsMargins(0, 0, 0, 0);
    _backdrop->hide();

    auto& lock = PinLock::instance();
    qApp->installEventFilter(this);
    lock.init(); // not awaited: the cover stays until it notifies

    BackgroundBridge::hooks().onLockscreenAction = [this](const QString& action, qint64 chatId, const QString& text) {
        onLockscreenAction(action, chatId, text);
    };
    // A click on a message notification, or the native side asking for a chat.
    BackgroundBridge::hooks().onOpenChat = [this](qint64 chatId) { openChat(chatId); };

    _signedIn = _isAuthed();
    connect(&_session, &ZunoSession::changed, this, &ZunoApp::_onSessionChanged);
    connect(&lock, &PinLock::changed, this, [this] {
        _refreshCover();
        maybeShowUpdate();
    });
    connect(&_calls, &CallService::changed, this, &ZunoApp::maybeShowUpdate);

    _previousKeyguardHook = BackgroundBridge::hooks().onKeyguardChanged;
    BackgroundBridge::hooks().onKeyguardChanged = [this](bool locked) {
        if (_previousKeyguardHook)
            _previousKeyguardHook(locked);
        if (!locked)
            maybeShowUpdate();
    };

    _startUpdates();
    connect(&AppLifecycle::I(), &AppLifecycle::resumed, this, &ZunoApp::_onResumed);

    connect(&_theme, &ThemeController::changed, this, &ZunoApp::_applyTheme);
    connect(&SystemAppearance::I(), &SystemAppearance::changed, this, &ZunoApp::_applyTheme);
    connect(&PowerSaver::I(), &PowerSaver::changed, this, &ZunoApp::_applyTheme);
    // Only the accent and the animations switch enter the theme; the rest of
    // the appearance (a slider being dragged) must not restyle every widget.
    connect(&AppearanceController::I(), &AppearanceController::changed, this,
            [this, applied = std::pair(AppearanceController::I().accent().rgba(), PowerSaver::I().allowsTransitions())]() mutable {
                const auto now = std::pair(AppearanceController::I().accent().rgba(), PowerSaver::I().allowsTransitions());
                if (std::exchange(applied, now) != now)
                    _applyTheme();
            });
    connect(_navigator, &kit::Navigator::pagesChanged, this, &ZunoApp::_onPagesChanged);
    // Not every page re-reads its texts; a new language builds the home page anew
    // (the sign-in screen keeps what was typed in its draft).
    connect(&localeNotifier(), &LocaleNotifier::changed, this, [this] {
        _homeBuilt = false;
        _rebuildHome();
    });

    _rebuildHome();
    _refreshCover();
}

ZunoApp::~ZunoApp() {
    ChatRoute::setPageFactory({});
    RecordingPlatform::I().circleFullScreen = nullptr;
    CameraCaptureHooks::I().preferredCamera = nullptr;
    DesktopCapturePrefs::changed = nullptr;
    PeopleHooks::I().canUseFullScreenIntent = nullptr;
    PeopleHooks::I().openFullScreenIntentSettings = nullptr;
    PeopleHooks::I().openAppSettings = nullptr;
    qApp->removeEventFilter(this);
    // A fade still running goes with the children, after this body: its end must
    // not reach an app that is no longer one.
    for (kit::FadeVeil* veil : findChildren<kit::FadeVeil*>())
        veil->disconnect(this);
    if (_backdrop && _backdrop->parentWidget() != this)
        delete _backdrop; // it went over to the window
    BackgroundBridge::hooks().onLockscreenAction = nullptr;
    BackgroundBridge::hooks().onOpenChat = nullptr;
    BackgroundBridge::hooks().onKeyguardChanged = _previousKeyguardHook;
}

bool ZunoApp::_isAuthed() const {
    return _session.account().has_value() && _session.state() != SessionState::authRequired;
}

bool ZunoApp::coverShown() const { return _backdrop && !_backdrop->isHidden(); }

bool ZunoApp::_covered() const {
    const auto& lock = PinLock::instance();
    return !lock.loaded() || lock.locked();
}

void ZunoApp::_keepCoverOnTop() {
    if (!coverShown())
        return;
    _backdrop->raise();
    // Keys go to the passcode screen, whatever opened or closed under the cover.
    QWidget* focus = QApplication::focusWidget();
    if (_lockScreen && (!focus || (focus->window() == _backdrop->window() && !_backdrop->isAncestorOf(focus))))
        _lockScreen->setFocus(Qt::OtherFocusReason);
}

PinLockScreen* ZunoApp::lockScreen() const { return qobject_cast<PinLockScreen*>(_lockScreen.data()); }

void ZunoApp::_applyTheme() {
    const kit::Brightness brightness = brightnessFor(_theme.effectiveMode());
    kit::applyTheme(kit::buildTheme(brightness, AppearanceController::I().accent(), PowerSaver::I().allowsTransitions()));
}

void ZunoApp::_rebuildHome() {
    const bool authed = _isAuthed();
    const std::optional<qint64> key = authed ? _session.myAccountId() : std::nullopt;
    if (_homeBuilt && key == _homeKey)
        return;
    _homeBuilt = true;
    const std::optional<qint64> previousKey = _homeKey;
    _homeKey = key;
    QWidget* page;
    if (key) {
        // Asked once someone is signed in: the session has loaded the key by then,
        // and a signed-out start never touches the secret store for it.
        if (!_secureStoreChecked) {
            _secureStoreChecked = true;
            _checkSecureStore();
        }
        HomeShell::Pages pages;
        pages.contacts = [this] { return new ContactsScreen(_session); };
        pages.calls = [this] { return new CallsScreen(_session); };
        pages.settings = [this] {
            SettingsHomeScreen::Hooks hooks;
            hooks.inCall = [this] { return _calls.reads().inCall(); };
            auto* settings = new SettingsHomeScreen(_session, _theme, std::move(hooks));
            settings->setSignInRemembered(_signInRemembered);
            return settings;
        };
        auto* shell = new HomeShell(_session, std::move(pages));
        // The settings screen comes with its tab's first showing, and hears of every change after.
        connect(shell, &HomeShell::tabScreenBuilt, this, [shell](int index) {
            auto* settings = qobject_cast<SettingsHomeScreen*>(shell->builtTabScreen(index));
            if (!settings)
                return;
            settings->setActive(shell->selectedTab() == HomeShell::settings);
            connect(shell, &HomeShell::selectedTabChanged, settings,
                    [settings](int tab) { settings->setActive(tab == HomeShell::settings); });
        });
        // The same account's home built anew (a new language) stays on its tab.
        if (auto* before = qobject_cast<HomeShell*>(_homePage.data()); before && previousKey == key)
            shell->selectTab(before->selectedTab());
        attachHomeLinks(shell, _links);
        page = shell;
    } else {
        page = new LoginScreen(_session);
    }
    QPointer<QWidget> old = _homePage;
    // Before the new page's paint is waited for: the old one paints into the picture.
    QPixmap before = fadeStartOf(old);
    _homePaintPending = bool(key);
    _homeStack->addWidget(page);
    _homeStack->setCurrentWidget(page);
    _homePage = page;
    if (old) {
        _homeStack->removeWidget(old);
        old->deleteLater();
        _fade = fadeFrom(std::move(before), _home);
    }
}

void ZunoApp::_onSessionChanged() {
    const bool authed = _isAuthed();
    if (_signedIn && !authed) {
        // Not inside the session's notification: on the next turn of the loop.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (QWidget* focused = QApplication::focusWidget(); focused && isAncestorOf(focused))
                    focused->clearFocus();
                _navigator->popToFirst();
                // The sign-in screen starts with the caret in its first field.
                _focusTopPage();
            },
            Qt::QueuedConnection);
    }
    _signedIn = authed;
    // Another account's home is built on a turn of its own: the turn that tells of
    // the sign-in follows the session's own (its database opened, the sign-in screen
    // done), and both in one would hold the first frame for longer than two.
    if (authed && _session.myAccountId() != _homeKey) {
        if (!std::exchange(_homeQueued, true))
            QMetaObject::invokeMethod(
                this,
                [this] {
                    _homeQueued = false;
                    _rebuildHome();
                    _links->recheck();
                },
                Qt::QueuedConnection);
        return;
    }
    _rebuildHome();
    _links->recheck();
}

void ZunoApp::_refreshCover() {
    auto& lock = PinLock::instance();
    const bool covered = _covered();
    const bool wasCovered = !_backdrop->isHidden();
    if (covered && !wasCovered) {
        // Disabling the content takes its focus; it comes back when the cover goes.
        // A sheet or dialog open over the page counts as the page.
        if (QWidget* focus = QApplication::focusWidget();
            focus && focus->window() == _backdrop->window() && !_backdrop->isAncestorOf(focus))
            _focusUnderCover = focus;
    }
    _content->setEnabled(!covered);
    if (lock.locked() && !_lockScreen) {
        // A new screen for every lock: nothing typed before survives it.
        _lockScreen = new PinLockScreen(lock, _backdrop);
        _backdrop->layout()->addWidget(_lockScreen);
    } else if (!lock.locked() && _lockScreen) {
        // Later: the lock may be telling us from inside the screen's own check.
        _lockScreen->hide();
        _lockScreen->deleteLater();
        _lockScreen = nullptr;
    }
    _backdrop->setVisible(covered);
    if (covered) {
        _backdrop->setGeometry(_backdrop->parentWidget()->rect());
        _backdrop->raise();
        if (_lockScreen)
            _lockScreen->setFocus(Qt::OtherFocusReason);
    } else if (wasCovered) {
        if (QPointer<QWidget> focus = std::exchange(_focusUnderCover, nullptr); focus && focus->isVisible())
            focus->setFocus(Qt::OtherFocusReason);
        else if (QWidget* page = _navigator->top())
            kit::focusFirstField(page);
    }
    _links->recheck();
}

void ZunoApp::_focusTopPage() {
    if (coverShown()) {
        if (_lockScreen)
            _lockScreen->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (QWidget* page = _navigator->top())
        kit::focusFirstControl(page);
}

void ZunoApp::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    // The window hands its focus to the root view; it belongs on the page. Later:
    // not from inside the focus change.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (QApplication::focusWidget() == this)
                _focusTopPage();
        },
        Qt::QueuedConnection);
}

void ZunoApp::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    _content->setGeometry(rect());
    if (_backdrop->parentWidget() == this)
        _backdrop->setGeometry(rect());
}

void ZunoApp::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Sheets and dialogs are laid over the whole window, which may hold this view;
    // the cover goes over them there.
    if (window() != this) {
        _routes->attachTo(window());
        if (_backdrop->parentWidget() != window()) {
            const bool shown = coverShown();
            _backdrop->setParent(window());
            _backdrop->setGeometry(window()->rect());
            _backdrop->setVisible(shown);
            _keepCoverOnTop();
        }
    }
    _links->recheck();
}

bool ZunoApp::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::ChildAdded:
        // A sheet or dialog opened under the cover: raised once it has raised itself.
        if (_backdrop && watched == _backdrop->parentWidget() && coverShown())
            QMetaObject::invokeMethod(this, &ZunoApp::_keepCoverOnTop, Qt::QueuedConnection);
        break;
    case QEvent::FocusIn:
    case QEvent::FocusOut:
        if (_lockScreen && coverShown())
            if (auto* w = qobject_cast<QWidget*>(watched); w && w->window() == _backdrop->window())
                QMetaObject::invokeMethod(this, &ZunoApp::_keepCoverOnTop, Qt::QueuedConnection);
        break;
    case QEvent::Resize:
        if (_backdrop && watched == _backdrop->parentWidget() && watched != this)
            _backdrop->setGeometry(_backdrop->parentWidget()->rect());
        break;
    case QEvent::MouseButtonPress:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
        if (auto* w = qobject_cast<QWidget*>(watched); w && (w == this || isAncestorOf(w)))
            PinLock::instance().noteActivity();
        break;
    case QEvent::Paint:
        // The home itself may never paint: its children cover it whole.
        if (auto* w = qobject_cast<QWidget*>(watched); _homePaintPending && w && _homePage &&
                                                       (w == _homePage || _homePage->isAncestorOf(w)) &&
                                                       window()->isVisible()) {
            _homePaintPending = false;
            if (_fade)
                connect(_fade, &QObject::destroyed, this, &ZunoApp::homePainted);
            else
                Q_EMIT homePainted();
        }
        break;
    default: break;
    }
    return QWidget::eventFilter(watched, event);
}

void ZunoApp::_onPagesChanged() {
    auto* route = qobject_cast<ChatRoute*>(_navigator->top());
    _topChat = route ? std::optional<qint64>(route->chatId()) : std::nullopt;
}

void ZunoApp::openChat(qint64 chatId) {
    openChatUntilClosed(chatId); // not awaited: the route closes by itself
}

QCoro::Task<> ZunoApp::openChatUntilClosed(qint64 chatId) {
    if (!_isAuthed() || _topChat == chatId)
        co_return;
    _session.markChatOpen(chatId);
    auto showing = _navigator->pushAny(new ChatRoute(_session, chatId));
    co_await std::move(showing);
}

void ZunoApp::onLockscreenAction(const QString& action, qint64 chatId, const QString& text) {
    if (chatId < 1)
        chatId = 0;
    if (action == u"open") {
        _openFromLockscreen(chatId);
    } else if (action == u"reply") {
        // Nothing is sent from behind the cover: replying needs the app unlocked.
        const auto& lock = PinLock::instance();
        if (!lock.loaded() || lock.locked())
            return;
        const QString trimmed = text.trimmed();
        if (chatId > 0 && !trimmed.isEmpty())
            _session.enqueueMessage(chatId, trimmed);
    }
}

QCoro::Task<> ZunoApp::_openFromLockscreen(qint64 chatId) {
    if (chatId <= 0)
        co_return;
    const auto alive = _life.watch();
    if (BackgroundBridge::keyguardLocked()) {
        const bool unlocked = co_await BackgroundBridge::requestUnlock();
        if (!alive || !unlocked)
            co_return;
    }
    openChat(chatId);
}

bool ZunoApp::handleBack() {
    const auto& lock = PinLock::instance();
    if (!lock.loaded() || lock.locked())
        return true;
    return false;
}

void ZunoApp::_onResumed() {
    PinLock::instance().onResume();
    _resumeUpdates();
}

QCoro::Task<> ZunoApp::_startUpdates() {
    const auto alive = _life.watch();
    auto manifest = co_await _updates.start();
    if (alive)
        onUpdateFound(std::move(manifest));
}

QCoro::Task<> ZunoApp::_resumeUpdates() {
    const auto alive = _life.watch();
    auto manifest = co_await _updates.onResume();
    if (!alive)
        co_return;
    onUpdateFound(std::move(manifest));
    maybeShowUpdate();
}

void ZunoApp::onUpdateFound(std::optional<UpdateManifest> manifest) {
    if (!manifest)
        return;
    _pendingUpdate = std::move(manifest);
    maybeShowUpdate();
    // Once more after the next frame: the navigator may only then be ready.
    QMetaObject::invokeMethod(this, &ZunoApp::maybeShowUpdate, Qt::QueuedConnection);
}

void ZunoApp::maybeShowUpdate() {
    if (!_pendingUpdate || _offerInProgress || _covered() || _calls.reads().inCall() ||
        !BackgroundBridge::appInForeground() || BackgroundBridge::keyguardLocked() || !_navigator->isVisible())
        return;
    UpdateManifest manifest = std::move(*_pendingUpdate);
    _pendingUpdate.reset();
    _offerInProgress = true;
    _offer(std::move(manifest));
}

QCoro::Task<> ZunoApp::_offer(UpdateManifest manifest) {
    const auto alive = _life.watch();
    const auto target = co_await _updates.resolveTarget(manifest);
    if (!alive)
        co_return;
    if (!target) {
        _offerInProgress = false;
        co_return;
    }
    if (_covered() || _calls.reads().inCall() || !_navigator->isVisible()) {
        _pendingUpdate = std::move(manifest);
        _offerInProgress = false;
        co_return;
    }
    _updates.markOffered(manifest.version);
    const QString version = manifest.version;
    co_await _updates.showUpdateDialog(_navigator, std::move(manifest), *target,
                                       [this, version] { _updates.skip(version); });
    if (alive)
        _offerInProgress = false;
}

QCoro::Task<> ZunoApp::_checkSecureStore() {
    const auto alive = _life.watch();
    const bool remembered = (co_await SecureVault::instance().masterKey()).has_value();
    if (!alive)
        co_return;
    _signInRemembered = remembered;
    if (!remembered) {
        qCWarning(lcShell) << "no secure store: the sign-in is kept for this run only";
        // Once, where the user is, as soon as the home can be seen.
        // The gate is this view's own: the step never outlives it.
        _links->run([this] { kit::SnackBarHost::of(this)->post(L::signInNotRemembered(), {.durationMs = kNotRememberedMs}); });
    }
    if (auto* page = _homePage ? _homePage->findChild<SettingsHomeScreen*>() : nullptr)
        page->setSignInRemembered(remembered);
}

} // namespace zuno
