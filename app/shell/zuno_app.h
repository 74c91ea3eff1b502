#pragma once

#include "core/life_token.h"
#include "shell/update_offers.h"

#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class QStackedLayout;

namespace kit {
class Navigator;
}

namespace zuno {

class AppRoutes;
class CallService;
class LinkGate;
class PinLockScreen;
class ThemeController;
class ZunoSession;

// The root view: the theme, the root navigator whose first page holds the
// sign-in screen or the signed-in user's home (one per account id), and the
// passcode cover over everything. It also owns the routes every page finds
// above itself and the app-wide hooks that need the navigator: opening a chat
// from outside the home, lock-screen actions, the page-stack reset after
// sign-out and the update offer.
class ZunoApp : public QWidget {
    Q_OBJECT
public:
    ZunoApp(ZunoSession& session, ThemeController& theme, CallService& calls, UpdateOffers& updates,
            QWidget* parent = nullptr);
    ~ZunoApp() override;

    kit::Navigator& navigator() const { return *_navigator; }
    // The page under the navigator's pushed pages: sign-in or home.
    QWidget* homePage() const { return _homePage; }
    // The chat of the top page when that is a chat route.
    std::optional<qint64> topChatId() const { return _topChat; }
    bool signedIn() const { return _signedIn; }
    bool coverShown() const;
    // The PIN screen on the cover while locked.
    PinLockScreen* lockScreen() const;
    bool updatePending() const { return _pendingUpdate.has_value(); }
    bool offerInProgress() const { return _offerInProgress; }

    void openChat(qint64 chatId);
    // Completes when the chat's route is closed.
    QCoro::Task<> openChatUntilClosed(qint64 chatId);
    void onLockscreenAction(const QString& action, qint64 chatId, const QString& text);
    // The platform's back action; true when consumed here (nothing behind the cover pops).
    bool handleBack();
    void onUpdateFound(std::optional<UpdateManifest> manifest);
    void maybeShowUpdate();

Q_SIGNALS:
    // The signed-in home first painted in the shown window, once per home built:
    // told as its paint is delivered, before it is drawn; a home that came in
    // fading is told once the fade is over, so what waits for the first frame
    // does not stall the fade.
    void homePainted();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    bool _isAuthed() const;
    void _applyTheme();
    void _rebuildHome();
    void _onSessionChanged();
    void _refreshCover();
    // Locked or not known yet: nothing but the cover may be used.
    bool _covered() const;
    // The cover over every sheet and dialog of the window, and the focus on it.
    void _keepCoverOnTop();
    // The focus on the cover's passcode screen, else on the top page's first control.
    void _focusTopPage();
    void _onPagesChanged();
    void _onResumed();
    QCoro::Task<> _openFromLockscreen(qint64 chatId);
    QCoro::Task<> _offer(UpdateManifest manifest);
    QCoro::Task<> _checkSecureStore();
    QCoro::Task<> _startUpdates();
    QCoro::Task<> _resumeUpdates();

    ZunoSession& _session;
    ThemeController& _theme;
    CallService& _calls;
    UpdateOffers& _updates;

    QWidget* _content;
    kit::Navigator* _navigator;
    std::unique_ptr<AppRoutes> _routes;
    QWidget* _home;
    QStackedLayout* _homeStack;
    QPointer<QWidget> _homePage;
    std::optional<qint64> _homeKey; // the account id the home page is for; none for sign-in
    bool _homeBuilt = false;
    bool _homePaintPending = false; // a signed-in home not yet painted
    QPointer<QWidget> _fade;         // the old home page's picture fading out over the new one
    bool _homeQueued = false;        // a signed-in home to be built on the next turn
    QPointer<QWidget> _backdrop; // on the window, over its sheets and dialogs
    LinkGate* _links;
    QPointer<QWidget> _lockScreen; // a PinLockScreen
    QPointer<QWidget> _focusUnderCover;

    std::optional<qint64> _topChat;
    bool _signedIn = false;
    bool _signInRemembered = true;
    bool _secureStoreChecked = false;
    std::optional<UpdateManifest> _pendingUpdate;
    bool _offerInProgress = false;
    std::function<void(bool)> _previousKeyguardHook;
    core::LifeToken _life;
};

} // namespace zuno
