/*
 * Builds the settings tab as one list and keeps its changing parts in step with the session, the
 * theme and the language. A session change refreshes the header, the unsent note and the device
 * count; a theme change touches one subtitle; a language change builds the whole list again. State
 * such as _remembered and _count outlives a rebuild and is applied to the new widgets. The count
 * runs through _syncDevices, _reloadCount and _loadCount: a key decides when to ask, and a
 * generation number decides which answer still counts. Coroutines check a life token after a wait
 * before they touch the screen.
 */
#include "screens/settings/settings_home.h"

#include "core/logging.h"
#include "kit/buttons.h"
#include "kit/clamped_label.h"
#include "kit/icons.h"
#include "kit/snack_bar.h"
#include "kit/tap_row.h"
#include "kit/theme.h"
#include "l10n/texts_conversation.h"
#include "l10n/texts_session.h"
#include "l10n/texts_settings.h"
#include "l10n/texts_sign_in.h"
#include "l10n/texts_signed_in.h"
#include "models/theme_controller.h"
#include "screens/account/devices_screen.h"
#include "screens/account/profile_qr_screen.h"
#include "screens/account/profile_screen.h"
#include "screens/routes.h"
#include "screens/settings/settings_home_rows.h"
#include "session/friendly_error.h"
#include "session/session.h"
#include "ui/avatars/avatar.h"
#include "ui/bottom_inset.h"
#include "ui/confirm_dialog.h"
#include "ui/settings_kit.h"
#include "ui/self_update/update_settings_card.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace zuno {

using kit::ColorRole;
using kit::TextStyle;

bool SettingsHomeScreen::_favoritesGuard = false;

namespace {

// A missing account and an account with an empty display name both get the placeholder text.
QString shownName(const ZunoSession& session) {
    const auto& account = session.account();
    const QString name = account ? QString::fromStdString(account->display_name()) : QString();
    return name.isEmpty() ? L::noNameSet() : name;
}

// One card holding the rows of a table, in order, under a heading.
SettingsGroup* tableGroup(const QString& title, const QList<QWidget*>& before, const std::vector<SettingsHomeRow>& rows,
                          QWidget* context, QHash<QString, SettingsItem*>& byKey) {
    QList<QWidget*> shown = before;
    for (const SettingsHomeRow& row : rows) {
        if (!row.open)
            continue;
        // Copied into the closure because both callers pass a temporary vector, which is gone long
        // before the user taps.
        const SettingsHomeRow::Opener open = row.open;
        QPointer<QWidget> from(context);
        auto* item = new SettingsItem(row.icon, row.title, {.subtitle = row.subtitle, .onTap = [open, from] {
                                                                if (from)
                                                                    open(from); // not awaited: each page closes by itself
                                                            }});
        item->setObjectName(QStringLiteral("settingsRow-") + row.key);
        // The map uses the bare key: "appearance" finds the row whose object name is
        // "settingsRow-appearance". Rows passed in through before are not entered.
        byKey.insert(row.key, item);
        shown << item;
    }
    return new SettingsGroup(title, shown);
}

} // namespace

SettingsHomeScreen::SettingsHomeScreen(ZunoSession& session, ThemeController& theme, Hooks hooks, QWidget* parent)
    : kit::Page(L::settings(), parent), _session(session), _theme(theme), _hooks(std::move(hooks)) {
    setObjectName(QStringLiteral("settingsHome"));
    _build();
    // This signal also covers changes that have nothing to do with devices; _syncDevices compares
    // keys, so an unrelated change sends no request.
    connect(&_session, &ZunoSession::changed, this, [this] {
        _refreshHeader();
        _refreshUnsentNote();
        _syncDevices();
    });
    connect(&_theme, &ThemeController::changed, this, [this] {
        if (SettingsItem* row = _rows.value(QStringLiteral("appearance")))
            row->setSubtitle(appearanceSubtitle(_theme));
    });
    // Row texts are looked up while the list is being built, so a new language needs a new list.
    connect(&localeNotifier(), &LocaleNotifier::changed, this, &SettingsHomeScreen::_build);
    // A new screen is not active yet, so this sends no request; the first one can come only after
    // setActive(true).
    _syncDevices();
}

SettingsHomeScreen::~SettingsHomeScreen() = default;

// Runs at construction and again on each language change. It replaces the widget pointers that the
// refresh methods write to, and the new header and device row start without current data, so the
// refresh calls at the end must stay after the widgets are created.
void SettingsHomeScreen::_build() {
    appBar()->setTitle(L::settings());
    // The old entries point at rows of the list that is about to be replaced.
    _rows.clear();
    auto* list = new SettingsListView({}, QMargins(0, 8, 0, bottomInset(this, 24)));
    list->setObjectName(QStringLiteral("settingsHomeList"));
    list->column()->setSpacing(8);
    list->addChild(_buildHeader());

    _notRemembered = new SettingsNote(L::signInNotRemembered());
    _notRemembered->setObjectName(QStringLiteral("settingsNotRemembered"));
    kit::setTextColor(_notRemembered->label(), ColorRole::error);
    _notRemembered->setVisible(!_remembered);
    list->addChild(_notRemembered);

    _unsentNotKept = new SettingsNote(L::unsentNotKept());
    _unsentNotKept->setObjectName(QStringLiteral("settingsUnsentNotKept"));
    kit::setTextColor(_unsentNotKept->label(), ColorRole::error);
    list->addChild(_unsentNotKept);

    // A newer version, when one is known; it takes no room otherwise.
    std::function<bool()> inCall = _hooks.inCall ? _hooks.inCall : [] { return false; };
    // The card gets a callable function even when the hook is empty, since calling an empty
    // std::function throws. The hook is copied into inCall, so _hooks still has it for the next
    // rebuild.
    auto* update = new UpdateSettingsCard(std::move(inCall));
    update->setContentsMargins(16, 0, 16, 0);
    list->addChild(update);

    auto* favorites = new SettingsItem(QStringLiteral("bookmark_border"), L::favorites(),
                                       {.subtitle = L::favoritesSub(), .onTap = [this] { openFavorites(); }});
    favorites->setObjectName(QStringLiteral("settingsRow-favorites"));
    // Kept in a member because _showCount rewrites its subtitle later.
    _devices = new SettingsItem(QStringLiteral("devices"), L::devices(),
                                {.subtitle = L::devicesSub(), .onTap = [this] { openDevices(); }});
    _devices->setObjectName(QStringLiteral("settingsRow-devices"));
    auto* account = tableGroup(L::sectionAccount(), {favorites, _devices}, settingsAccountRows(_session), this, _rows);
    account->setObjectName(QStringLiteral("settingsAccountGroup"));
    list->addChild(account);
    auto* app = tableGroup(L::sectionApp(), {}, settingsAppRows(_session, _theme), this, _rows);
    app->setObjectName(QStringLiteral("settingsAppGroup"));
    list->addChild(app);

    auto* logout = new SettingsItem(QStringLiteral("logout"), L::logout(),
                                    {.onTap = [this] { confirmLogout(); }, .trailing = new QWidget});
    logout->setObjectName(QStringLiteral("settingsLogout"));
    kit::setTextColor(logout->titleLabel(), ColorRole::error);
    if (auto* icon = logout->findChild<SettingsIcon*>())
        icon->setDefaultRoles(ColorRole::error, ColorRole::surfaceContainerHighest, 1.0);
    list->addChild(new SettingsCard(logout));

    setBody(list);
    _list = list;
    _refreshHeader();
    _refreshUnsentNote();
    _showCount();
}

QWidget* SettingsHomeScreen::_buildHeader() {
    auto* header = new kit::TapRow;
    header->setObjectName(QStringLiteral("settingsHeader"));
    header->setOnTap([this] { openProfileScreen(this, _session); }); // not awaited: the page closes by itself
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(16, 12, 8, 12);
    row->setSpacing(16);
    _avatar = new ZunoAvatar({.name = QString(), .radius = 30, .session = &_session});
    _avatar->setObjectName(QStringLiteral("settingsHeaderAvatar"));
    // Clicks on the avatar, the texts and the chevron fall through to the header row and open the
    // profile; only the QR button takes its own clicks.
    _avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    _avatar->setAccessibleName(QString());
    row->addWidget(_avatar, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    _name = new kit::ClampedLabel(QString(), 2);
    _name->setObjectName(QStringLiteral("settingsHeaderName"));
    // Its own weight: the style sheet's text style would set one.
    QFont nameFont = kit::theme().font(TextStyle::titleMedium);
    nameFont.setWeight(QFont::DemiBold);
    _name->setFont(nameFont);
    kit::setTextColor(_name, ColorRole::onSurface);
    _username = new kit::ClampedLabel(QString(), 1);
    _username->setObjectName(QStringLiteral("settingsHeaderUsername"));
    kit::setTextStyle(_username, TextStyle::bodyMedium);
    kit::setTextColor(_username, ColorRole::primary);
    for (QWidget* label : {static_cast<QWidget*>(_name), static_cast<QWidget*>(_username)}) {
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        texts->addWidget(label);
    }
    row->addLayout(texts, 1);
    _qr = new kit::IconButton(QStringLiteral("qr_code"), L::qrProfileTooltip());
    _qr->setObjectName(QStringLiteral("settingsHeaderQr"));
    connect(_qr, &QAbstractButton::clicked, this, [this] { openProfileQrScreen(this, _session); }); // not awaited
    row->addWidget(_qr, 0, Qt::AlignVCenter);
    auto* chevron = new kit::IconView(QStringLiteral("chevron_right"), 24);
    chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(chevron, 0, Qt::AlignVCenter);
    return new SettingsCard(header);
}

void SettingsHomeScreen::_refreshHeader() {
    if (!_name)
        return;
    const auto& account = _session.account();
    const QString name = shownName(_session);
    _avatar->setOptions({.name = name,
                         .radius = 30,
                         .session = &_session,
                         .avatarFileId = account ? std::optional<QString>(QString::fromStdString(account->avatar_file_id()))
                                                 : std::optional<QString>(QString())});
    _name->setText(name);
    // Speaks for the header in a screen reader, as the avatar's own accessible name is left empty.
    _name->setAccessibleName(L::myProfile() + QStringLiteral(", ") + name);
    _username->setText(account ? QStringLiteral("@") + QString::fromStdString(account->username()) : QString());
    _qr->setEnabled(account.has_value());
}

void SettingsHomeScreen::_refreshUnsentNote() {
    // Shown while unsent messages live in memory only; gone once they are stored.
    if (_unsentNotKept)
        _unsentNotKept->setVisible(_session.outboxKeptInMemory());
}

void SettingsHomeScreen::setActive(bool active) {
    if (_active == active)
        return;
    _active = active;
    // Leaving the tab disables the key and so drops the count; coming back online enables it and
    // loads a fresh one.
    _syncDevices();
}

void SettingsHomeScreen::setSignInRemembered(bool remembered) {
    _remembered = remembered;
    if (_notRemembered)
        _notRemembered->setVisible(!remembered);
}

// Asks for the count only when the key changes. With account 7 online, selecting the tab gives {7,
// true} and one request. A further session change gives the same key and stops at the comparison.
// Leaving the tab gives {7, false}, which clears the count and asks nothing. Going offline or
// changing account alters the key in the same way.
void SettingsHomeScreen::_syncDevices() {
    const DevicesKey key{_session.myAccountId(),
                         _active && _session.state() == SessionState::online && _session.account().has_value()};
    if (key == _devicesKey)
        return;
    _devicesKey = key;
    _reloadCount();
}

void SettingsHomeScreen::_reloadCount() {
    // Makes an answer still on its way stale. If the request of generation 3 is pending, the
    // number becomes 4, and that coroutine finds 3 != 4 and drops its list.
    ++_countGeneration;
    _count.reset();
    _showCount();
    if (_devicesKey.enabled)
        _loadCount(_countGeneration); // not awaited: the subtitle follows when it arrives
}

QCoro::Task<> SettingsHomeScreen::_loadCount(int generation) {
    const auto alive = _life.watch();
    try {
        auto listing = _session.listSessions();
        const QList<v1::SessionInfo> sessions = co_await std::move(listing);
        // The life token is tested first, because reading _countGeneration needs the screen to
        // exist.
        if (!alive || generation != _countGeneration)
            co_return;
        _count = int(sessions.size());
        _showCount();
    } catch (...) {
        // The subtitle keeps its general text; the devices page shows the failure itself.
    }
}

void SettingsHomeScreen::_showCount() {
    // Tests whether a count is known, not whether it is above zero, so a known 0 is shown as a
    // count.
    if (_devices)
        _devices->setSubtitle(_count ? L::activeSessionCount(*_count) : L::devicesSub());
}

QCoro::Task<> SettingsHomeScreen::openDevices() {
    const auto alive = _life.watch();
    auto showing = openDevicesScreen(this, _session);
    co_await std::move(showing);
    // Reloads directly, because _syncDevices would skip an unchanged key although the list of
    // sessions may have changed while the page was open.
    if (alive)
        _reloadCount();
}

QCoro::Task<> SettingsHomeScreen::openFavorites() {
    // The flag is shared by all instances and stays set until the chat is closed, so a second tap
    // returns at once, even on another settings screen.
    if (_favoritesGuard)
        co_return;
    _favoritesGuard = true;
    // Looked up before the wait, while the screen surely exists; the QPointer turns null if the
    // host is destroyed in the meantime.
    QPointer<kit::SnackBarHost> snacks = kit::SnackBarHost::of(this);
    const auto alive = _life.watch();
    try {
        auto resolving = _session.favoritesChatId();
        const qint64 chatId = co_await std::move(resolving);
        // The user may have left the tab while the id was being fetched; then no chat is opened
        // over what they are looking at now.
        if (alive && isVisible()) {
            if (Routes* routes = Routes::of(this)) {
                auto opening = routes->openChatUntilClosed(chatId);
                co_await std::move(opening);
            }
        }
    } catch (...) {
        if (alive && snacks)
            snacks->post(friendlyError(std::current_exception()));
    }
    // Reached after success and failure alike, because the catch takes every exception and the try
    // block has no early exit. A co_return added inside it would leave the flag set and block
    // later taps.
    _favoritesGuard = false;
}

QCoro::Task<> SettingsHomeScreen::confirmLogout() {
    const auto alive = _life.watch();
    auto asking = showConfirmDialog(this, L::logout(), L::logoutConfirm(),
                                    {.content = L::logoutBody(), .objectName = QStringLiteral("logoutDialog")});
    const bool confirmed = co_await std::move(asking);
    // The life check has to come before _session is used, since that reference is a member of a
    // screen that may be gone by now.
    if (!confirmed || !alive)
        co_return;
    // Always completes locally; the root view then shows sign-in.
    auto leaving = _session.logout();
    co_await std::move(leaving);
}

} // namespace zuno
