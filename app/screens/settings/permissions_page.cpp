/*
 * Lists what notifications and calls depend on, each as a row with a coloured tile and, where
 * there is something to do, a button. reload asks the platform hooks in two steps, permissions
 * first and push status second, and redraws after each, so a slow push answer does not hold the
 * other rows back. A row's fix goes through _runFix, which runs it, waits and reloads. Phone and
 * desktop fill the same column with different rows. Hooks may be unset and are tested before use,
 * and coroutines that use the page after an await hold a guarded pointer, since it can close
 * meanwhile.
 */
#include "screens/settings/permissions_page.h"

#include "core/clock.h"
#include "kit/buttons.h"
#include "kit/clamped_label.h"
#include "kit/snack_bar.h"
#include "kit/theme.h"
#include "l10n/texts_calls.h"
#include "l10n/texts_conversation.h"
#include "l10n/texts_notifications.h"
#include "l10n/texts_settings.h"
#include "screens/settings/notify_platform.h"
#include "screens/settings/push_setup_page.h"
#include "screens/settings/settings_rows.h"
#include "session/session.h"
#include "ui/bottom_inset.h"
#include "ui/settings_kit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace zuno {

namespace {

// Gives false both when no hook is set and when the hook answers false, so a caller can try
// another page in either case.
QCoro::Task<bool> openSettings(QString what) {
    const auto& open = NotifyPlatform::I().openSystemSettings;
    if (!open)
        co_return false;
    co_return co_await open(std::move(what));
}

// The tile's colours: neutral keeps the defaults, else green or the error colours.
SettingsIcon* stateIcon(const QString& name, bool neutral, bool state) {
    // A neutral tile ignores the state, so rows without a real answer can pass false and still not
    // look like an error.
    if (!neutral && state) {
        QColor background = kit::colors::green600;
        background.setAlphaF(0.12);
        return new SettingsIcon(name, kit::colors::green600, background);
    }
    auto* icon = new SettingsIcon(name);
    if (!neutral)
        icon->setDefaultRoles(kit::ColorRole::error, kit::ColorRole::errorContainer, 1.0);
    return icon;
}

kit::ClampedLabel* smallText(const QString& text) {
    auto* label = new kit::ClampedLabel(text, 0);
    kit::setTextStyle(label, kit::TextStyle::bodySmall);
    kit::setTextColor(label, kit::ColorRole::onSurfaceVariant);
    return label;
}

} // namespace

SettingsPermissionsScreen::SettingsPermissionsScreen(ZunoSession& session, QWidget* parent)
    : kit::Page(L::permTitle(), parent), _session(session) {
    setObjectName(QStringLiteral("permissionsPage"));
    auto* refresh = new kit::IconButton(QStringLiteral("refresh"), L::pushRecheck());
    refresh->setObjectName(QStringLiteral("permissionsRefresh"));
    connect(refresh, &QAbstractButton::clicked, this, [this] { reload(); });
    appBar()->addAction(refresh);

    auto* list = new SettingsListView({}, QMargins(0, 8, 0, bottomInset(this, 24)));
    list->setObjectName(QStringLiteral("permissionsList"));
    _legendHost = new QWidget;
    auto* legendLayout = new QVBoxLayout(_legendHost);
    legendLayout->setContentsMargins(16, 4, 16, 12);
    list->addChild(_legendHost);
    auto* body = new QWidget;
    _rows = new QVBoxLayout(body);
    _rows->setContentsMargins(0, 0, 0, 0);
    _rows->setSpacing(0);
    _card = new SettingsCard(body);
    list->addChild(_card);
    auto* note = new SettingsNote(L::permPullRetry());
    note->setObjectName(QStringLiteral("permissionsNote"));
    list->addChild(note);
    setBody(list);
    _rebuild();
    reload(); // not awaited: the rows follow the answers
}

bool SettingsPermissionsScreen::_ok(const QString& name) const { return _perms && _perms->value(name, false); }

QCoro::Task<> SettingsPermissionsScreen::reload() {
    QPointer<SettingsPermissionsScreen> self(this);
    std::optional<QMap<QString, bool>> perms;
    if (const auto& query = NotifyPlatform::I().queryPermissions)
        perms = co_await query();
    if (!self)
        co_return;
    // A missing hook or an empty answer becomes an empty map, not an empty optional: from here on
    // the page counts as answered, and permissions absent from the map are drawn as errors.
    self->_perms = perms.value_or(QMap<QString, bool>());
    self->_loaded = true;
    self->_rebuild();
    co_await self->_loadPushStatus();
}

// Ends in one of two results: false when a token is held, the status call returns or no status
// hook is set; empty when that call throws. The push row draws empty as neutral and false in the
// error colours, so a failed query does not pass for a known state.
QCoro::Task<> SettingsPermissionsScreen::_loadPushStatus() {
    QPointer<SettingsPermissionsScreen> self(this);
    std::optional<bool> state;
    const auto& platform = NotifyPlatform::I();
    if (platform.pushTokenHeld && platform.pushTokenHeld()) {
        state = false;
    } else {
        try {
            if (platform.pushStatus)
                co_await platform.pushStatus();
            state = false; // an answer never counts as a live channel here
        } catch (...) {
            state.reset();
        }
    }
    if (!self)
        co_return;
    self->_pushOk = state;
    self->_rebuild();
}

void SettingsPermissionsScreen::_rebuild() {
    QLayout* legendLayout = _legendHost->layout();
    // takeAt hands over the layout item but not its widget, so both are deleted here. The legend
    // is a plain label with no click handler that could be running, so it need not wait for
    // deleteLater as the rows do.
    while (QLayoutItem* item = legendLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    auto* legend = smallText(desktopVariant() ? L::permDesktopLegend() : L::permLegend());
    legend->setObjectName(QStringLiteral("permissionsLegend"));
    legendLayout->addWidget(legend);

    while (QLayoutItem* item = _rows->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide(); // its button may still be on the stack
            w->deleteLater();
        }
        delete item;
    }
    QList<QWidget*> rows;
    if (desktopVariant())
        _desktopRows(rows);
    else
        _phoneRows(rows);
    for (QWidget* row : settingsRows(rows))
        _rows->addWidget(row);
}

QWidget* SettingsPermissionsScreen::_row(std::function<QCoro::Task<>()> fix, const QString& key, const QString& icon,
                                         bool state, const QString& title, const QString& why, bool neutral,
                                         std::optional<QString> fixLabel) {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("perm-") + key);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(16, 12, 16, 12);
    line->setSpacing(16);
    // Until the first answer _perms is empty and the tile is neutral whatever the state.
    auto* tile = stateIcon(icon, neutral || !_perms, state);
    tile->setObjectName(QStringLiteral("permIcon-") + key);
    line->addWidget(tile, 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    auto* heading = kit::makeLabel(title, kit::TextStyle::bodyLarge, kit::ColorRole::onSurface);
    heading->setTextFormat(Qt::PlainText);
    column->addWidget(heading);
    column->addWidget(smallText(why));
    // The button needs an action and either a false state or a label of its own. A granted
    // microphone thus has no button, a row with an empty fix never gets one, and the push row
    // keeps its button because it passes a label. Before the first answer the states are false, so
    // the fix buttons are already there.
    if (fix && (!state || fixLabel)) {
        column->addSpacing(8);
        auto* button = new kit::Button(kit::ButtonVariant::tonal, fixLabel.value_or(L::permFix()));
        button->setObjectName(QStringLiteral("permFix-") + key);
        button->setMinimumSize(96, 36);
        connect(button, &QAbstractButton::clicked, this, [this, fix] { _runFix(fix); });
        column->addWidget(button, 0, Qt::AlignLeft);
    }
    line->addLayout(column, 1);
    return row;
}

// fix is taken by value so that the function, and the captures its coroutine reads, live in this
// frame until it ends. A reload in the meantime may delete the button and the copy held by its
// connection.
QCoro::Task<> SettingsPermissionsScreen::_runFix(std::function<QCoro::Task<>()> fix) {
    QPointer<SettingsPermissionsScreen> self(this);
    co_await fix();
    if (!self)
        co_return;
    // The recheck follows whether or not the action changed anything. The page can close during
    // this wait too, hence the second look at self.
    co_await core::Clock::I().sleep(kRecheckDelayMs);
    if (self)
        self->reload(); // not awaited
}

void SettingsPermissionsScreen::_phoneRows(QList<QWidget*>& rows) {
    // The inner lambda keeps only the pointer. That works for the string literals passed below; a
    // temporary buffer would be gone by the time of the click.
    auto opener = [](const char* what) {
        return [what]() -> QCoro::Task<> {
            auto opening = openSettings(QString::fromLatin1(what));
            co_await std::move(opening);
        };
    };
    auto callPermissions = [](bool camera) {
        return [camera]() -> QCoro::Task<> {
            if (const auto& ensure = NotifyPlatform::I().ensureCallPermissions)
                co_await ensure(camera);
        };
    };
    rows << _row(opener("notifications"), QStringLiteral("notifications"), QStringLiteral("notifications"),
                 _ok(QStringLiteral("notifications")), L::notifyCatEnabled(), L::permNotificationsWhy());
    // When the full-screen page does not open, the general app page is tried. With no hook set
    // both calls give false and nothing opens.
    rows << _row(
        []() -> QCoro::Task<> {
            auto opening = openSettings(QStringLiteral("fullScreenIntent"));
            if (!co_await std::move(opening)) {
                auto app = openSettings(QStringLiteral("app"));
                co_await std::move(app);
            }
        },
        QStringLiteral("fullScreenIntent"), QStringLiteral("notifications_active"),
        _ok(QStringLiteral("fullScreenIntent")), L::permCallOverLock(), L::permCallOverLockWhy());
    rows << _row(callPermissions(false), QStringLiteral("mic"), QStringLiteral("mic"), _ok(QStringLiteral("mic")),
                 L::callMic(), L::permMicWhy());
    rows << _row(callPermissions(true), QStringLiteral("camera"), QStringLiteral("videocam"),
                 _ok(QStringLiteral("camera")), L::callSourceCamera(), L::permCameraWhy());
    rows << _row(opener("battery"), QStringLiteral("battery"), QStringLiteral("battery_saver"),
                 _ok(QStringLiteral("battery")), L::permBattery(), L::permBatteryWhy());
    // No answer is read for autostart: the fixed false keeps the button, and neutral keeps the
    // tile from showing that false as an error.
    rows << _row(opener("autostart"), QStringLiteral("autostart"), QStringLiteral("rocket"), false, L::permAutostart(),
                 L::permAutostartWhy(), true);
    QPointer<SettingsPermissionsScreen> self(this);
    // The action is stored and runs later, so it holds the guarded pointer. The neutral flag is
    // what tells an unknown push status from a false one, as value_or makes both false.
    rows << _row(
        [self]() -> QCoro::Task<> {
            if (self)
                co_await openPushSetupPage(self);
        },
        QStringLiteral("push"), QStringLiteral("cloud_sync"), _pushOk.value_or(false), L::permPushChannel(),
        L::permPushChannelWhy(), !_pushOk.has_value(), L::permOpen());
}

void SettingsPermissionsScreen::_desktopRows(QList<QWidget*>& rows) {
    const auto& platform = NotifyPlatform::I();
    const bool available = platform.notificationsAvailable && platform.notificationsAvailable();
    auto* notifications = _row({}, QStringLiteral("desktopNotifications"), QStringLiteral("notifications"), available,
                               L::permDesktopNotifications(),
                               available ? L::permDesktopNotificationsOn() : L::permDesktopNotificationsOff());
    auto* test = new kit::Button(kit::ButtonVariant::tonal, L::permTestShow());
    test->setObjectName(QStringLiteral("permTestShow"));
    test->setMinimumSize(96, 36);
    // Whether the notifier was there as the row was built decides, not what it says later.
    connect(test, &QAbstractButton::clicked, this, [this, available] {
        if (!available) {
            kit::SnackBarHost::of(this)->post(L::permTestFailed());
            return;
        }
        _showTest();
    });
    // The text column is nested in the row's horizontal layout, which makes it a descendant that
    // findChild can reach. The row got an empty fix, so this is its only button.
    if (auto* column = notifications->findChild<QVBoxLayout*>()) {
        column->addSpacing(8);
        column->addWidget(test, 0, Qt::AlignLeft);
    }
    rows << notifications;
    // This row and those after it only inform: neutral, with no action, so they get a plain tile
    // and no button.
    rows << _row({}, QStringLiteral("desktopCapture"), QStringLiteral("mic"), false, L::permDesktopCapture(),
                 L::permDesktopCaptureWhy(), true);
    rows << _row({}, QStringLiteral("desktopDelivery"), QStringLiteral("cloud_sync"), false, L::permDesktopDelivery(),
                 L::permDesktopDeliveryWhy(), true);
    if (const auto server = _session.url(); server && !server->isEmpty())
        rows << _row({}, QStringLiteral("desktopServer"), QStringLiteral("cloud"), false, L::permDesktopServer(),
                     *server, true);
}

QCoro::Task<> SettingsPermissionsScreen::_showTest() {
    QPointer<SettingsPermissionsScreen> self(this);
    // The host is looked up while the page certainly exists. After the await either of them may be
    // gone, and then the result is not told.
    QPointer<kit::SnackBarHost> snacks = kit::SnackBarHost::of(this);
    bool shown = false;
    if (const auto& show = NotifyPlatform::I().showTest)
        shown = co_await show(L::permTestBody());
    if (self && snacks)
        snacks->post(shown ? L::permTestShown() : L::permTestFailed());
}

// Not a coroutine itself: the caller gets the task of pushSettingsPage directly and awaits that.
QCoro::Task<> openPermissionsPage(QWidget* context, ZunoSession& session) {
    return pushSettingsPage(context, new SettingsPermissionsScreen(session), "permissions");
}

} // namespace zuno
