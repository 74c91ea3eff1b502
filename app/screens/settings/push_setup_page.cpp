/*
 * Shows one settings page that follows push delivery from finding a distributor app to a
 * registered connection that can be tested. State lives in plain fields, and _rebuild throws the
 * widgets away and builds them again from those fields, so a change that should show is followed
 * by a call to it. Clicks and callbacks start coroutines that nobody awaits; code that touches the
 * page after an await goes through a QPointer, because the page may be closed meanwhile. reload
 * fetches the status whose stage picks the card and the buttons, while installing and testing keep
 * phases of their own.
 */
#include "screens/settings/push_setup_page.h"

#include "kit/buttons.h"
#include "kit/clamped_label.h"
#include "kit/dialog.h"
#include "kit/icons.h"
#include "kit/linear_progress.h"
#include "kit/progress_ring.h"
#include "kit/snack_bar.h"
#include "kit/theme.h"
#include "l10n/formatted_texts.h"
#include "l10n/texts_call_sheets.h"
#include "l10n/texts_home.h"
#include "l10n/texts_notifications.h"
#include "screens/settings/settings_rows.h"
#include "session/friendly_error.h"
#include "ui/bottom_inset.h"
#include "ui/settings_kit.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QVBoxLayout>

namespace zuno {

namespace {

// The label has no parent yet; the layout it is added to gives it one, so a caller must place
// every label it makes.
kit::ClampedLabel* text(const QString& value, kit::TextStyle style = kit::TextStyle::bodyMedium,
                        kit::ColorRole role = kit::ColorRole::onSurface) {
    auto* label = new kit::ClampedLabel(value, 0);
    kit::setTextStyle(label, style);
    kit::setTextColor(label, role);
    return label;
}

// The caller passes the enabled state because buttons are not updated later: a change of state
// builds new ones. The icon takes its colour from the theme at this moment, with onPrimary on a
// filled button so that it stands out from the fill.
kit::Button* button(kit::ButtonVariant variant, const QString& label, const char* name, bool active,
                    std::function<void()> run, const QString& icon = {}) {
    auto* b = new kit::Button(variant, label);
    b->setObjectName(QString::fromLatin1(name));
    if (!icon.isEmpty())
        b->setIcon(kit::icon(icon, kit::theme().color(variant == kit::ButtonVariant::filled ? kit::ColorRole::onPrimary
                                                                                            : kit::ColorRole::primary),
                             18));
    b->setEnabled(active);
    // The button is also the context object, so the connection and the captured callback go away
    // with it when the page is rebuilt.
    QObject::connect(b, &QAbstractButton::clicked, b, std::move(run));
    return b;
}

// A card with an icon, a bold title and the views under it.
QWidget* notice(QWidget* icon, const QString& title, const QList<QWidget*>& body, const char* name) {
    auto* inner = new QWidget;
    auto* line = new QHBoxLayout(inner);
    line->setContentsMargins(16, 12, 16, 12);
    line->setSpacing(12);
    // Aligned to the top so that the icon stays beside the title when the text under it runs over
    // several lines.
    line->addWidget(icon, 0, Qt::AlignTop);
    // The column has no parent until addLayout below; only then do the heading and the body views
    // become children of inner.
    auto* column = new QVBoxLayout;
    column->setSpacing(6);
    auto* heading = text(title, kit::TextStyle::titleSmall);
    // Copied after text() has applied the style, so only the weight differs from titleSmall.
    QFont bold = heading->font();
    bold.setWeight(QFont::DemiBold);
    heading->setFont(bold);
    column->addWidget(heading);
    for (QWidget* w : body)
        column->addWidget(w);
    line->addLayout(column, 1);
    auto* card = new SettingsCard(inner, {0, 0, 0, 0});
    card->setObjectName(QString::fromLatin1(name));
    return card;
}

// What differs between stages in the head of the status card; the subtitle is kept apart because
// some stages build it from the provider or the failure reason.
struct StageLook {
    QString icon;
    kit::ColorRole role;
    QString title;
};

// Turns the machine-readable reason into a sentence for the user. A missing reason and one not
// listed here both end in the general "rejected" text, so a new reason still shows something.
QString failureText(const PushStatus& status, const QString& provider) {
    const QString reason = status.reason.value_or(QString());
    if (reason == u"network")
        return L::pushFailNetwork(provider);
    if (reason == u"internalError")
        return L::pushFailInternal();
    if (reason == u"actionRequired")
        return L::pushFailActionRequired(provider);
    return L::pushFailRejected();
}

// The short stage name for the diagnostics card. There is no default case, so a compiler that
// checks enum switches can point out a stage added later; failed leaves the switch to share the
// final return, which also covers a value outside the enum.
QString stageWord(PushStage stage) {
    switch (stage) {
    case PushStage::unsupported: return L::pushDiagUnsupported();
    case PushStage::noDistributor: return L::pushDiagNoDistributor();
    case PushStage::found: return L::pushDiagNotRegistered();
    case PushStage::pending: return L::pushDiagPending();
    case PushStage::connected: return L::pushDiagRegistered();
    case PushStage::failed: break;
    }
    return L::pushDiagFailed();
}

} // namespace

// One shared object, returned by reference so that it can be filled in place. A page takes its own
// copy when it is built, so a later change here does not reach a page that is already open.
PushSetupActions& PushSetupActions::defaults() {
    static PushSetupActions actions;
    return actions;
}

PushSetupScreen::PushSetupScreen(PushSetupActions actions, QWidget* parent)
    : kit::Page(L::pushSetupTitle(), parent), _a(std::move(actions)) {
    setObjectName(QStringLiteral("pushSetupPage"));
    auto* host = new QWidget;
    _column = new QVBoxLayout(host);
    _column->setContentsMargins(0, 0, 0, 0);
    setBody(host);
    // The hooks are global with one slot per event, so the newest page takes them over from an
    // earlier one. The callbacks hold a QPointer, not this, and do nothing once the page is gone.
    auto& hooks = PushHooks::I();
    QPointer<PushSetupScreen> self(this);
    hooks.onStatusChanged = [self] {
        if (self)
            self->reload();
    };
    hooks.onTestDelivered = [self] {
        if (self)
            self->onTestDelivered();
    };
    // Marks whose callbacks are installed; the destructor relies on it.
    hooks.owner = this;
    // Coming back to the app is the only sign that the user may have finished something in system
    // settings or in an installer, so each activation checks again. With this as the context, Qt
    // drops the connection when the page is destroyed.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            recheckAfterReturn(); // not awaited
    });
    // Needs _column to be set. No status has been read yet, so this first build shows the progress
    // ring until reload stores one.
    _rebuild();
    reload(); // not awaited
}

PushSetupScreen::~PushSetupScreen() {
    auto& hooks = PushHooks::I();
    // If another page was opened before this one was destroyed, the slots already hold that page's
    // callbacks and clearing them would cut it off from status changes and test deliveries.
    if (hooks.owner == this) {
        hooks.onStatusChanged = nullptr;
        hooks.onTestDelivered = nullptr;
        hooks.owner = nullptr;
    }
}

// Both answers are collected in locals and stored together at the end, so the page never shows a
// new status beside an old _sdkInt. With no status action a default PushStatus is stored, which
// still ends the loading view.
QCoro::Task<> PushSetupScreen::reload() {
    QPointer<PushSetupScreen> self(this);
    PushStatus status;
    if (_a.status)
        status = co_await _a.status();
    qint64 sdk = 0;
    // The page may have been closed during the first await, so self is tested before _a is read
    // again.
    if (self && self->_a.sdkInt)
        sdk = co_await self->_a.sdkInt();
    if (!self)
        co_return;
    self->_status = status;
    self->_sdkInt = sdk;
    self->_rebuild();
}

// Runs one action with the page marked busy, which disables the buttons that would start a
// competing flow. The action is taken by value on purpose: a coroutine lambda reads its captures
// from the closure object, and here that object lives in this coroutine's frame until the action
// has finished.
QCoro::Task<> PushSetupScreen::_withBusy(std::function<QCoro::Task<>()> action) {
    QPointer<PushSetupScreen> self(this);
    _busy = true;
    _rebuild();
    try {
        co_await action();
    } catch (...) {
        // Busy is cleared before the exception travels on; otherwise the buttons would stay
        // disabled after a failed action.
        if (self) {
            self->_busy = false;
            self->_rebuild();
        }
        throw;
    }
    if (!self)
        co_return;
    self->_busy = false;
    self->_rebuild();
}

// Serves both the return to the app and the recheck and retry buttons. What it does depends on
// what the page was waiting for: permission to install, the system installer, or registration.
QCoro::Task<> PushSetupScreen::recheckAfterReturn() {
    // A running action reloads or redraws by itself, and a second registration attempt must not
    // start beside it.
    if (_busy)
        co_return;
    QPointer<PushSetupScreen> self(this);
    // The user was sent to allow installs from this app. If that is now allowed the download
    // starts without another click; if not, the notice stays as it is.
    if (_install == InstallPhase::needPermission) {
        const bool allowed = _a.canRequestPackageInstalls ? co_await _a.canRequestPackageInstalls() : false;
        if (self && allowed)
            co_await self->_beginDownload();
        co_return;
    }
    // Whether the installer finished or was dismissed is not reported here. Going back to idle
    // brings the download button back if the reload still finds no distributor; if one was
    // installed, the new stage replaces the install views.
    if (_install == InstallPhase::handingOver)
        _setInstall(InstallPhase::idle);
    co_await reload();
    if (!self || !self->_status)
        co_return;
    // Only a registration that is waiting or has failed is worth repeating. In the stages
    // unsupported, noDistributor, found and connected the reload above was the whole check.
    const PushStage stage = self->_status->stage;
    if (stage != PushStage::pending && stage != PushStage::failed)
        co_return;
    std::function<QCoro::Task<>()> retry = [self]() -> QCoro::Task<> {
        if (self && self->_a.retryRegistration)
            co_await self->_a.retryRegistration();
        // Reads the status again while still busy, so the result of the retry is already stored
        // when _withBusy shows the normal card.
        if (self)
            co_await self->reload();
    };
    co_await self->_withBusy(std::move(retry));
}

// The one place where the install phase changes. Leaving out the error clears the previous one, so
// an old message cannot turn up in a later failure.
void PushSetupScreen::_setInstall(InstallPhase phase, std::optional<QString> error) {
    _install = phase;
    _installError = std::move(error);
    _rebuild();
}

// Asks for permission before downloading, so the user does not fetch a package that could not be
// installed. An unset permission action counts as not allowed and leads to the notice.
QCoro::Task<> PushSetupScreen::startInstall() {
    QPointer<PushSetupScreen> self(this);
    _setInstall(InstallPhase::idle);
    const bool allowed = _a.canRequestPackageInstalls ? co_await _a.canRequestPackageInstalls() : false;
    if (!self)
        co_return;
    if (allowed)
        co_await self->_beginDownload();
    else
        self->_setInstall(InstallPhase::needPermission);
}

QCoro::Task<> PushSetupScreen::_openInstallSourceSettings() {
    QPointer<PushSetupScreen> self(this);
    const bool opened = _a.openInstallSourceSettings ? co_await _a.openInstallSourceSettings() : false;
    // On success the phase stays needPermission on purpose: that is what makes recheckAfterReturn
    // continue with the download when the user comes back.
    if (self && !opened)
        self->_setInstall(InstallPhase::failed, L::pushErrOpenSettings());
}

QCoro::Task<> PushSetupScreen::_beginDownload() {
    QPointer<PushSetupScreen> self(this);
    // Cleared before the phase changes, because the rebuild in _setInstall already shows these
    // numbers. A _cancel left over from an earlier attempt would stop the new download at its
    // first check.
    _received = 0;
    _total.reset();
    _cancel = false;
    _setInstall(InstallPhase::downloading);
    QString path;
    try {
        // Thrown inside the try so that a missing action takes the same path as a failed download
        // and ends in the failed phase with this text.
        if (!_a.download)
            throw DownloadException(L::pushErrUnsupported());
        // Every report rebuilds the page. The callback can run after the page was closed, hence
        // the check.
        auto progress = [self](qint64 received, std::optional<qint64> total) {
            if (!self)
                return;
            self->_received = received;
            self->_total = total;
            self->_rebuild();
        };
        // The download polls this. It also answers true once the page is gone, so closing the page
        // asks the download to stop just as the cancel button does.
        auto cancelled = [self] { return !self || self->_cancel; };
        path = co_await _a.download(progress, cancelled);
    } catch (const DownloadCancelledException&) {
        if (self)
            self->_setInstall(InstallPhase::idle);
        co_return;
    } catch (const DownloadException& e) {
        if (self)
            self->_setInstall(InstallPhase::failed, e.text());
        co_return;
    } catch (const std::exception& e) {
        if (self)
            self->_setInstall(InstallPhase::failed, friendlyError(e));
        co_return;
    }
    if (!self)
        co_return;
    // The answer used when no install action is set; it then goes through the same chain of
    // statuses as a real one.
    QMap<QString, QString> answer{{QStringLiteral("status"), QStringLiteral("unsupported")}};
    if (self->_a.install)
        answer = co_await self->_a.install(path);
    if (!self)
        co_return;
    // "started" only means that the system installer took over, not that the app is installed.
    // Permission can be missing even here, which leads back to the notice. A status not named in
    // the chain falls to the last branch, the only one that shows "detail".
    const QString status = answer.value(QStringLiteral("status"));
    if (status == u"started")
        self->_setInstall(InstallPhase::handingOver);
    else if (status == u"needPermission")
        self->_setInstall(InstallPhase::needPermission);
    else if (status == u"unsupported")
        self->_setInstall(InstallPhase::failed, L::pushErrUnsupported());
    else if (status == u"badPackage")
        self->_setInstall(InstallPhase::failed, L::pushErrBadPackage());
    else if (status == u"badSignature")
        self->_setInstall(InstallPhase::failed, L::pushErrBadSignature());
    else
        self->_setInstall(InstallPhase::failed, L::pushErrInstaller(answer.value(QStringLiteral("detail"))));
}

// The phase is waiting from the start, which also disables the test button. It then leaves waiting
// through onTestDelivered, the timer, a count of zero or an exception.
QCoro::Task<> PushSetupScreen::runTestPush() {
    QPointer<PushSetupScreen> self(this);
    _test = TestPhase::waiting;
    _testError.reset();
    _rebuild();
    try {
        if (!_a.sendTest)
            throw StateError(QStringLiteral("push-endpoint не готов"));
        const int count = co_await _a.sendTest();
        if (!self)
            co_return;
        // The test was sent to at least one subscription, so the phase stays waiting and the timer
        // limits it to 30000 ms, that is 30 seconds. If the delivery arrives before sendTest
        // returns, the phase is already delivered and the check for waiting keeps the timer from
        // replacing it.
        if (count > 0) {
            self->_testTimer = core::Clock::I().singleShot(kTestTimeoutMs, [self] {
                if (self && self->_test == TestPhase::waiting) {
                    self->_test = TestPhase::timeout;
                    self->_rebuild();
                }
            });
        } else {
            self->_test = TestPhase::noSubscription;
            self->_rebuild();
        }
    } catch (const std::exception& e) {
        if (!self)
            co_return;
        self->_test = TestPhase::error;
        self->_testError = friendlyError(e);
        self->_rebuild();
    }
}

// Accepts a delivery in any phase, so one that arrives after the timeout still turns the line into
// a success.
void PushSetupScreen::onTestDelivered() {
    _testTimer.reset();
    _test = TestPhase::delivered;
    _rebuild();
}

QCoro::Task<> PushSetupScreen::_chooseDistributor() {
    QPointer<PushSetupScreen> self(this);
    auto* empty = new QWidget;
    empty->setObjectName(QStringLiteral("pushChooseAppList"));
    kit::DialogSpec spec{.title = L::pushChooseApp(),
                         .body = empty,
                         .actions = {{.label = L::cancel(),
                                      .objectName = QStringLiteral("pushChooseAppCancel")}},
                         .objectName = QStringLiteral("pushChooseAppDialog")};
    auto asking = kit::openDialog(this, std::move(spec));
    const std::any answer = co_await std::move(asking);
    // The pointer form of any_cast gives null instead of throwing when the dialog closes without a
    // QString, and then nothing is changed.
    const QString* chosen = std::any_cast<QString>(&answer);
    if (!self || !chosen)
        co_return;
    const QString packageId = *chosen;
    std::function<QCoro::Task<>()> use = [self, packageId]() -> QCoro::Task<> {
        if (self && self->_a.useDistributor)
            co_await self->_a.useDistributor(packageId);
        if (self)
            co_await self->reload();
    };
    co_await self->_withBusy(std::move(use));
}

QCoro::Task<> PushSetupScreen::_whyNeeded() {
    kit::DialogSpec spec{.title = L::pushWhyTitle(),
                         .content = L::pushWhyBody(),
                         .actions = {{.label = L::callGotIt(),
                                      .objectName = QStringLiteral("pushWhyClose")}},
                         .objectName = QStringLiteral("pushWhyDialog")};
    auto asking = kit::openDialog(this, std::move(spec));
    co_await std::move(asking);
}

QCoro::Task<> PushSetupScreen::_installAlternative() {
    QPointer<PushSetupScreen> self(this);
    std::function<QCoro::Task<>()> open = [self]() -> QCoro::Task<> {
        // Stays false when the page is gone or no openUrl action is set; in the second case the
        // user gets the same message as when opening fails.
        bool opened = false;
        if (self && self->_a.openUrl)
            opened = co_await self->_a.openUrl(alternativeUrl());
        if (self && !opened)
            kit::SnackBarHost::of(self)->post(L::pushOpenStoreFailed());
    };
    co_await _withBusy(std::move(open));
}

// ---- views -------------------------------------------------------------------------------

void PushSetupScreen::_rebuild() {
    // Taking an item out of the layout does not remove its widget from the page, and deleting the
    // item does not delete the widget. Without hide() the old views would stay visible under the
    // new ones until the event loop carries out deleteLater.
    while (QLayoutItem* item = _column->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide(); // a button of it may still be on the stack
            w->deleteLater();
        }
        delete item;
    }
    // True only before the first reload finishes, since _status is never cleared afterwards. The
    // card builders below read *_status without a check and depend on this return.
    if (!_status) {
        auto* waiting = new QWidget;
        waiting->setObjectName(QStringLiteral("pushSetupLoading"));
        auto* column = new QVBoxLayout(waiting);
        column->addStretch(1);
        column->addWidget(new kit::ProgressRing(36), 0, Qt::AlignHCenter);
        column->addStretch(1);
        _column->addWidget(waiting);
        return;
    }
    auto* list = new SettingsListView({}, QMargins(0, 8, 0, bottomInset(this, 24)));
    list->setObjectName(QStringLiteral("pushSetupList"));
    list->column()->setSpacing(12);
    list->addChild(_statusCard());
    // Empty in the unsupported stage; the container is then left out so that it adds no extra gap
    // between the two cards.
    const QList<QWidget*> actions = _actions();
    if (!actions.isEmpty()) {
        auto* column = new SettingsActions(actions);
        column->setObjectName(QStringLiteral("pushSetupActions"));
        list->addChild(column);
    }
    list->addChild(_diagnostics());
    _column->addWidget(list);
}

QWidget* PushSetupScreen::_statusCard() {
    auto* inner = new QWidget;
    auto* line = new QHBoxLayout(inner);
    line->setContentsMargins(16, 16, 16, 16);
    line->setSpacing(16);
    // While busy the card hides the last known stage, which the running action may be about to
    // change.
    if (_busy) {
        line->addWidget(new kit::ProgressRing(22, 2.5));
        auto* checking = text(L::pushChecking());
        checking->setObjectName(QStringLiteral("pushChecking"));
        line->addWidget(checking, 1);
    } else {
        const PushStatus& s = *_status;
        const QString provider = pushDistributorTitle(s.distributor.value_or(QString()));
        StageLook look;
        QString subtitle;
        // Each stage sets look and subtitle together. Only the pending and failed texts name the
        // provider.
        switch (s.stage) {
        case PushStage::unsupported:
            look = {QStringLiteral("notifications_off"), kit::ColorRole::onSurfaceVariant, L::pushStageUnsupported()};
            subtitle = L::pushStageUnsupportedSub();
            break;
        case PushStage::noDistributor:
            look = {QStringLiteral("search_off"), kit::ColorRole::tertiary, L::pushStageNoDistributor()};
            subtitle = L::pushStageNoDistributorSub();
            break;
        case PushStage::found:
            look = {QStringLiteral("app_registration"), kit::ColorRole::primary, L::pushStageFound()};
            subtitle = L::pushStageFoundSub();
            break;
        case PushStage::pending:
            look = {QStringLiteral("hourglass_empty"), kit::ColorRole::primary, L::pushStagePending()};
            subtitle = L::pushStagePendingSub(provider);
            break;
        case PushStage::connected:
            look = {QStringLiteral("hourglass_empty"), kit::ColorRole::primary, L::pushStageConnected()};
            subtitle = L::pushStageConnectedSub();
            break;
        case PushStage::failed:
            look = {QStringLiteral("error_outline"), kit::ColorRole::error, L::pushStageFailed()};
            subtitle = failureText(s, provider);
            break;
        }
        auto* icon = new SettingsIcon(look.icon);
        icon->setObjectName(QStringLiteral("pushStageIcon"));
        icon->setDefaultRoles(look.role, kit::ColorRole::surfaceContainerHighest, 1.0);
        line->addWidget(icon, 0, Qt::AlignTop);
        auto* column = new QVBoxLayout;
        column->setSpacing(4);
        auto* title = text(look.title, kit::TextStyle::titleMedium);
        QFont bold = title->font();
        bold.setWeight(QFont::DemiBold);
        title->setFont(bold);
        title->setObjectName(QStringLiteral("pushStageTitle"));
        column->addWidget(title);
        auto* sub = text(subtitle, kit::TextStyle::bodyMedium, kit::ColorRole::onSurfaceVariant);
        sub->setObjectName(QStringLiteral("pushStageSubtitle"));
        column->addWidget(sub);
        line->addLayout(column, 1);
    }
    auto* card = new SettingsCard(inner);
    card->setObjectName(QStringLiteral("pushStatusCard"));
    return card;
}

// Builds the buttons for the current stage, the main step first. Those that start a flow are
// disabled while another runs; the explanation stays enabled because it only opens a dialog.
QList<QWidget*> PushSetupScreen::_actions() {
    const bool idle = !_busy;
    // Makes a click handler from a member coroutine. The handler keeps a QPointer because a click
    // on a replaced button must not reach a page that has been destroyed.
    auto run = [this](QCoro::Task<> (PushSetupScreen::*method)()) {
        QPointer<PushSetupScreen> self(this);
        return [self, method] {
            if (self)
                (self->*method)(); // not awaited: each flow redraws the page itself
        };
    };
    QList<QWidget*> out;
    switch (_status->stage) {
    case PushStage::unsupported: break;
    case PushStage::noDistributor:
        out << _installViews();
        out << button(kit::ButtonVariant::outlined, L::pushAlreadyInstalled(), "pushAlreadyInstalled", idle,
                      run(&PushSetupScreen::recheckAfterReturn));
        out << button(kit::ButtonVariant::text, L::pushNextPushAlt(), "pushInstallAlternative", idle,
                      run(&PushSetupScreen::_installAlternative));
        out << button(kit::ButtonVariant::text, L::pushWhyTitle(), "pushWhy", true,
                      run(&PushSetupScreen::_whyNeeded));
        break;
    case PushStage::found:
        out << button(kit::ButtonVariant::filled, L::pushChooseDeliveryApp(), "pushChooseDeliveryApp", idle,
                      run(&PushSetupScreen::_chooseDistributor), QStringLiteral("send_to_mobile"));
        out << button(kit::ButtonVariant::outlined, L::pushRecheck(), "pushRecheck", idle,
                      run(&PushSetupScreen::recheckAfterReturn));
        out << button(kit::ButtonVariant::text, L::pushWhyTitle(), "pushWhy", true, run(&PushSetupScreen::_whyNeeded));
        break;
    case PushStage::pending:
        out << button(kit::ButtonVariant::outlined, L::pushRecheck(), "pushRecheck", idle,
                      run(&PushSetupScreen::recheckAfterReturn));
        out << button(kit::ButtonVariant::text, L::pushChooseOther(),
                      "pushChooseOther", idle, run(&PushSetupScreen::_chooseDistributor));
        break;
    case PushStage::connected: {
        out << _testViews();
        QPointer<PushSetupScreen> self(this);
        out << button(kit::ButtonVariant::outlined, L::pushOpenDistributor(), "pushOpenDistributor", idle,
                      [self] {
                          if (self) // nothing to open on this platform
                              self->_withBusy([]() -> QCoro::Task<> { co_return; });
                      },
                      QStringLiteral("open_in_new"));
        out << button(kit::ButtonVariant::text, L::pushChooseOther(),
                      "pushChooseOther", idle, run(&PushSetupScreen::_chooseDistributor));
        out << button(kit::ButtonVariant::text, L::pushDisableDelivery(), "pushDisable", idle, [self] {
            if (!self)
                return;
            // The status is read again after disabling, so the card shows the stage that really
            // results instead of assuming one.
            self->_withBusy([self]() -> QCoro::Task<> {
                if (self && self->_a.disable)
                    co_await self->_a.disable();
                if (self)
                    co_await self->reload();
            });
        });
        break;
    }
    case PushStage::failed:
        out << button(kit::ButtonVariant::filled, L::retry(), "pushRetry", idle,
                      run(&PushSetupScreen::recheckAfterReturn), QStringLiteral("refresh"));
        out << button(kit::ButtonVariant::text, L::pushChooseOther(), "pushChooseOther", idle,
                      run(&PushSetupScreen::_chooseDistributor));
        break;
    }
    return out;
}

// One view for each install phase, shown only while there is no distributor. The failed phase
// leaves the switch and is built at the end.
QList<QWidget*> PushSetupScreen::_installViews() {
    QPointer<PushSetupScreen> self(this);
    auto toIdle = [self] {
        if (self)
            self->_setInstall(InstallPhase::idle);
    };
    auto start = [self] {
        if (self)
            self->startInstall();
    };
    switch (_install) {
    case InstallPhase::idle:
        return {button(kit::ButtonVariant::filled, L::pushDownloadInstall(), "pushDownloadInstall", !_busy, start,
                       QStringLiteral("download"))};
    case InstallPhase::needPermission: {
        auto* tile = new IconTile(QStringLiteral("install_mobile"), 40);
        tile->setDefaultRoles(kit::ColorRole::tertiary, kit::ColorRole::tertiaryContainer, 0.6);
        return {notice(tile, L::pushAllowSource(),
                       {text(L::pushAllowSourceBody()),
                        button(kit::ButtonVariant::filled, L::pushOpenInstallSettings(), "pushOpenInstallSettings",
                               true,
                               [self] {
                                   if (self)
                                       self->_openInstallSourceSettings();
                               }),
                        button(kit::ButtonVariant::text, L::cancel(), "pushInstallCancel", true,
                               toIdle)},
                       "pushAllowSourceNotice")};
    }
    case InstallPhase::downloading: {
        auto* inner = new QWidget;
        auto* column = new QVBoxLayout(inner);
        column->setContentsMargins(16, 12, 16, 8);
        column->setSpacing(8);
        auto* label = text(L::pushDownloading(_received / 1024, _total ? std::optional(*_total / 1024) : std::nullopt));
        label->setObjectName(QStringLiteral("pushDownloadingText"));
        column->addWidget(label);
        // The bar needs a known, positive size; the test for zero also prevents a division by zero
        // below. Otherwise an indeterminate bar is shown.
        if (_total && *_total > 0) {
            auto* bar = new QProgressBar;
            bar->setObjectName(QStringLiteral("pushDownloadProgress"));
            bar->setTextVisible(false);
            bar->setMaximumHeight(4);
            // QProgressBar counts in int while sizes are qint64, so the value is scaled to
            // thousandths. With 524288 of 2097152 bytes received it is 524288 * 1000 / 2097152 =
            // 250, a quarter of the bar, and the text above it says 512 of 2048. The minimum keeps
            // the bar at its end if more arrives than was announced.
            bar->setRange(0, 1000);
            bar->setValue(int(std::min<qint64>(1000, _received * 1000 / *_total)));
            column->addWidget(bar);
        } else {
            auto* bar = new kit::LinearProgress;
            bar->setObjectName(QStringLiteral("pushDownloadProgress"));
            column->addWidget(bar);
        }
        column->addWidget(button(kit::ButtonVariant::text, L::pushCancelDownload(), "pushCancelDownload", true,
                                 [self] {
                                     if (self)
                                         self->cancelDownload();
                                 }),
                          0, Qt::AlignRight);
        auto* card = new SettingsCard(inner, {0, 0, 0, 0});
        card->setObjectName(QStringLiteral("pushDownloadCard"));
        return {card};
    }
    case InstallPhase::handingOver: {
        auto* icon = new SettingsIcon(QStringLiteral("task_alt"));
        icon->setDefaultRoles(kit::ColorRole::primary, kit::ColorRole::surfaceContainerHighest, 1.0);
        return {notice(icon, L::pushHandingOver(), {text(L::pushHandingOverBody())}, "pushHandingOverNotice")};
    }
    case InstallPhase::failed: break;
    }
    // Retry goes through startInstall, so the permission is checked again before the download, and
    // cancel returns to idle, which also drops the error.
    auto* tile = new IconTile(QStringLiteral("error"), 40);
    tile->setDefaultRoles(kit::ColorRole::error, kit::ColorRole::errorContainer, 0.6);
    auto* error = text(_installError.value_or(L::pushUnknownError()));
    error->setObjectName(QStringLiteral("pushInstallError"));
    return {notice(tile, L::pushInstallFailed(),
                   {error, button(kit::ButtonVariant::filled, L::retry(), "pushInstallRetry", true,
                                  start),
                    button(kit::ButtonVariant::text, L::cancel(), "pushInstallCancel", true, toIdle)},
                   "pushInstallFailedNotice")};
}

// The test button and a line with the outcome of the last test. The button is also off while a
// test is waiting, so two tests cannot share the one phase and timer.
QList<QWidget*> PushSetupScreen::_testViews() {
    QPointer<PushSetupScreen> self(this);
    auto* test = button(kit::ButtonVariant::filled, L::pushTestButton(), "pushTestButton",
                        !_busy && _test != TestPhase::waiting,
                        [self] {
                            if (self)
                                self->runTestPush();
                        },
                        QStringLiteral("notifications"));
    auto* line = new QWidget;
    line->setObjectName(QStringLiteral("pushTestLine"));
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    QString words;
    kit::ColorRole role = kit::ColorRole::onSurfaceVariant;
    // Only a missing subscription and a failed send use the error colour. A timeout keeps the
    // neutral one, since the message may still arrive.
    switch (_test) {
    case TestPhase::idle: words = L::pushTestIdle(); break;
    case TestPhase::waiting:
        row->addWidget(new kit::ProgressRing(18, 2));
        words = L::pushTestWaiting();
        break;
    case TestPhase::delivered: {
        auto* check = new kit::IconView(QStringLiteral("check_circle"), 20);
        check->setColor(kit::colors::green600);
        row->addWidget(check);
        words = L::pushTestDelivered();
        break;
    }
    case TestPhase::noSubscription:
        words = L::pushTestNoSubscription();
        role = kit::ColorRole::error;
        break;
    case TestPhase::timeout: words = L::pushTestTimeout(); break;
    case TestPhase::error:
        words = L::pushTestFailed(_testError.value_or(QString()));
        role = kit::ColorRole::error;
        break;
    }
    auto* label = text(words, kit::TextStyle::bodySmall, role);
    label->setObjectName(QStringLiteral("pushTestText"));
    row->addWidget(label, 1);
    return {test, line};
}

// The card can be folded. Its state is kept in _diagOpen and not in the widgets, because these are
// replaced at every rebuild, for example at each progress report of a download.
QWidget* PushSetupScreen::_diagnostics() {
    auto* inner = new QWidget;
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* chevron = new kit::IconView(_diagOpen ? QStringLiteral("expand_less") : QStringLiteral("expand_more"), 24);
    QPointer<PushSetupScreen> self(this);
    auto* header = new SettingsItem(QStringLiteral("info_outline"), L::pushDiagTitle(),
                                    {.onTap =
                                         [self] {
                                             if (!self)
                                                 return;
                                             self->_diagOpen = !self->_diagOpen;
                                             // This replaces the very header that was tapped,
                                             // which works because _rebuild puts off deleting the
                                             // old widgets.
                                             self->_rebuild();
                                         },
                                     .trailing = chevron});
    header->setObjectName(QStringLiteral("pushDiagnostics"));
    column->addWidget(header);
    if (_diagOpen) {
        column->addWidget(new SettingsRowDivider);
        auto* stage = text(L::pushDiagStage(stageWord(_status->stage)), kit::TextStyle::bodyMedium,
                           kit::ColorRole::onSurfaceVariant);
        stage->setObjectName(QStringLiteral("pushDiagStage"));
        stage->setContentsMargins(16, 12, 16, 12);
        column->addWidget(stage);
    }
    auto* card = new SettingsCard(inner);
    card->setObjectName(QStringLiteral("pushDiagnosticsCard"));
    return card;
}

// The page is given a copy of the default actions as they are at this moment.
QCoro::Task<> openPushSetupPage(QWidget* context) {
    return pushSettingsPage(context, new PushSetupScreen(PushSetupActions::defaults()), "push setup");
}

} // namespace zuno
