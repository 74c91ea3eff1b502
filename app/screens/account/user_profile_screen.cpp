/*
 * Shows another user's profile and runs its actions: write, call, add or remove the contact, block
 * or unblock. _build makes the whole body from _account, while _refresh remakes only the two tiles
 * whose look depends on the contact and block state. The session's changed signal leads to
 * _syncContactState, which redraws only when the contact state really differs. Each action is a
 * coroutine that takes a watch on _life and a guarded pointer to the snack bar host before its
 * first wait, because the page may close meanwhile; its failures become a notice. The two free
 * functions at the end open the page, from an account at hand or from a user name looked up first.
 */
#include "screens/account/user_profile_screen.h"

#include "core/logging.h"
#include "domain/account_rules.h"
#include "kit/buttons.h"
#include "kit/clamped_label.h"
#include "kit/dialog.h"
#include "kit/icons.h"
#include "kit/navigator.h"
#include "kit/result_as.h"
#include "kit/snack_bar.h"
#include "kit/theme.h"
#include "l10n/texts_home.h"
#include "l10n/texts_sign_in.h"
#include "screens/routes.h"
#include "session/friendly_error.h"
#include "session/session.h"
#include "ui/avatars/avatar.h"
#include "ui/bottom_inset.h"
#include "ui/confirm_dialog.h"
#include "ui/settings_kit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace zuno {

using kit::ColorRole;
using kit::TextStyle;

namespace {

constexpr int kAvatarRadius = 48;

QString text(const std::string& utf8) { return QString::fromStdString(utf8); }

// In place of a hidden picture: a plain circle with a crossed-out eye.
class HiddenAvatar : public QWidget {
public:
    HiddenAvatar() {
        setObjectName(QStringLiteral("userProfileHiddenAvatar"));
        setFixedSize(2 * kAvatarRadius, 2 * kAvatarRadius);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(kit::theme().color(ColorRole::surfaceContainerHighest));
        p.drawEllipse(QRectF(rect()));
        const QPixmap eye = kit::iconPixmap(QStringLiteral("visibility_off"),
                                            kit::theme().color(ColorRole::onSurfaceVariant), 36, devicePixelRatioF());
        // Centres the 36-pixel icon in the 96-pixel circle, which leaves 30 on each side.
        p.drawPixmap((width() - 36) / 2, (height() - 36) / 2, eye);
    }
};

// The call button beside Message: an icon on the secondary container colour.
class TonalIconButton : public kit::IconButton {
public:
    TonalIconButton(const QString& icon, const QString& tooltip) : kit::IconButton(icon, tooltip) {
        setColorRole(int(ColorRole::onSecondaryContainer));
        setFixedSize(48, 48);
    }

protected:
    void paintEvent(QPaintEvent* e) override {
        {
            // This painter lives in a block of its own so that it has ended before the base class
            // paints; two painters may not be active on one widget at once. The order also puts
            // the icon over the circle.
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(kit::theme().color(ColorRole::secondaryContainer));
            p.drawEllipse(QRectF(rect()));
        }
        kit::IconButton::paintEvent(e);
    }
};

// Returns the label it was given, so that naming and alignment fit into the call that adds it to a
// layout.
QLabel* centred(QLabel* label, const QString& objectName) {
    label->setObjectName(objectName);
    label->setAlignment(Qt::AlignHCenter);
    label->setWordWrap(true);
    return label;
}

} // namespace

UserProfileScreen::UserProfileScreen(ZunoSession& session, v1::Account account, ContactsChanged onRemoved,
                                     QWidget* parent)
    : kit::Page(L::srchShowProfile(), parent), _session(session), _account(std::move(account)),
      _onRemoved(std::move(onRemoved)) {
    setObjectName(QStringLiteral("userProfileScreen"));
    // The contact state and its version are read before _build, whose tiles already depend on
    // _contact. The session is kept by reference and has to outlive the page.
    _contact = _session.isContact(_account.id());
    _contactsVersion = _session.contactsVersion();
    connect(&_session, &ZunoSession::changed, this, &UserProfileScreen::_syncContactState);
    _build();
}

UserProfileScreen::~UserProfileScreen() = default;

QString UserProfileScreen::_username() const { return withoutAt(text(_account.username())); }

void UserProfileScreen::_syncContactState() {
    const qint64 version = _session.contactsVersion();
    // The changed signal also arrives when the contacts' version is the same; comparing versions
    // first makes those calls cheap.
    if (version == _contactsVersion)
        return;
    _contactsVersion = version;
    // Without a cached list there is nothing to judge by, so the tile keeps its last known state.
    // The version is already noted, so the next look comes with the next version.
    if (!_session.cachedContacts().has_value())
        return;
    const bool contact = _session.isContact(_account.id());
    // Skips the redraw when toggleContact has already set the same state, or when the change
    // concerned other contacts.
    if (contact != _contact) {
        _contact = contact;
        _refresh();
    }
}

void UserProfileScreen::_build() {
    // The old body's tiles must not be reached through these once a new body is set. For a banned
    // account they stay null, which turns a later _refresh into a no-op.
    _contactItem = nullptr;
    _blockItem = nullptr;
    _tiles = nullptr;
    // A banned account gets the notice alone: no name, no picture and no actions.
    if (_account.banned()) {
        auto* gone = new QWidget;
        gone->setObjectName(QStringLiteral("userProfileUnavailable"));
        auto* column = new QVBoxLayout(gone);
        column->addStretch(1);
        auto* icon = new kit::IconView(QStringLiteral("account_circle"), 64);
        QColor faint = kit::theme().color(ColorRole::onSurface);
        faint.setAlphaF(0.35f);
        icon->setColor(faint);
        column->addWidget(icon, 0, Qt::AlignHCenter);
        column->addWidget(centred(kit::makeLabel(L::accountUnavailable(), TextStyle::titleMedium, ColorRole::onSurface),
                                  QStringLiteral("userProfileUnavailableText")));
        column->addStretch(1);
        // _build can run again, after a contact was added, so an earlier body is hidden before the
        // new one takes its place.
        if (_body)
            _body->hide();
        setBody(gone);
        _body = gone;
        return;
    }

    auto* list = new SettingsListView({}, QMargins(16, 16, 16, bottomInset(this, 16)));
    list->setObjectName(QStringLiteral("userProfileList"));
    list->column()->setSpacing(8);
    const quint32 mask = _account.privacy();
    const QString name = text(_account.display_name());
    // A name that was sent is shown whatever the mask says. The mask only decides how an empty one
    // is explained: hidden by the user, or not set.
    const QString shownName = !name.isEmpty() ? name : hidesName(mask) ? L::nameHidden() : L::noNameSet();

    QWidget* avatar;
    // The mask goes first here, unlike with the name: a hidden photo gets the placeholder even if
    // the account carries a file id.
    if (hidesPhoto(mask)) {
        avatar = new HiddenAvatar;
    } else {
        const QString fileId = text(_account.avatar_file_id());
        auto* picture = new ZunoAvatar({.name = shownName,
                                        .radius = kAvatarRadius,
                                        .session = &_session,
                                        .avatarFileId = fileId.isEmpty() ? std::nullopt : std::optional<QString>(fileId)});
        picture->setObjectName(QStringLiteral("userProfileAvatar"));
        avatar = picture;
    }
    list->column()->addWidget(avatar, 0, Qt::AlignHCenter);
    list->addChild(centred(kit::makeLabel(shownName, TextStyle::titleLarge, ColorRole::onSurface),
                           QStringLiteral("userProfileName")));
    list->addChild(centred(kit::makeLabel(atUsername(_username()), TextStyle::bodyLarge, ColorRole::primary),
                           QStringLiteral("userProfileUsername")));
    // Three outcomes: a bio that was sent is shown, an empty one that the mask hides gets a line
    // saying so, and an empty one that is not hidden adds nothing.
    if (const QString bio = text(_account.bio()); !bio.isEmpty()) {
        list->addChild(centred(kit::makeLabel(bio, TextStyle::bodyMedium, ColorRole::onSurface),
                               QStringLiteral("userProfileBio")));
    } else if (hidesBio(mask)) {
        list->addChild(centred(kit::makeLabel(L::theBioIsHiddenByPrivacy(), TextStyle::bodySmall,
                                              ColorRole::onSurfaceVariant),
                               QStringLiteral("userProfileBioHidden")));
    }

    auto* actions = new QWidget;
    auto* row = new QHBoxLayout(actions);
    row->setContentsMargins(0, 8, 0, 8);
    row->setSpacing(12);
    row->addStretch(1);
    auto* write = new kit::Button(kit::ButtonVariant::filled, L::contactsWrite());
    write->setObjectName(QStringLiteral("userProfileWrite"));
    write->setIconName(QStringLiteral("chat_bubble_outline"));
    write->setMinimumSize(160, 48);
    write->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(write, &QPushButton::clicked, this, [this] { openChat(); }); // not awaited: each reports itself
    auto* callButton = new TonalIconButton(QStringLiteral("call"), L::contactsAudioCall());
    callButton->setObjectName(QStringLiteral("userProfileCall"));
    connect(callButton, &QAbstractButton::clicked, this, [this] { call(); }); // not awaited, as above
    row->addWidget(write);
    row->addWidget(callButton);
    row->addStretch(1);
    list->addChild(actions);

    auto* tiles = new QWidget;
    // Left empty here; the _refresh at the end of _build fills it, and it does so only because
    // _tiles is set by then.
    _tiles = new QVBoxLayout(tiles);
    _tiles->setContentsMargins(0, 0, 0, 0);
    _tiles->setSpacing(0);
    list->addChild(new SettingsCard(tiles, {0, 0, 0, 0}));
    if (_body)
        _body->hide();
    setBody(list);
    _body = list;
    _refresh();
}

void UserProfileScreen::_refresh() {
    if (!_tiles)
        return;
    // The tiles' icons say the state too, so both are made anew; the focus stays on its tile.
    const bool focusOnContact = _contactItem && _contactItem->hasFocus();
    const bool focusOnBlock = _blockItem && _blockItem->hasFocus();
    // takeAt hands over the layout item but leaves the widget with its parent, so both are
    // disposed of separately. deleteLater keeps a tile alive while its own onTap may still be
    // running, and hide takes it off the screen until then.
    while (QLayoutItem* item = _tiles->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    // Asked of the session on each redraw, unlike the contact state, which the page keeps in
    // _contact.
    const bool blocked = _session.isBlocked(_account.id());
    _contactItem = new SettingsItem(_contact ? QStringLiteral("person_remove") : QStringLiteral("person_add"),
                                    _contact ? L::contactsRemove() : L::chatsAddToContacts(),
                                    {.onTap = [this] { toggleContact(); }, .trailing = new QWidget});
    _contactItem->setObjectName(QStringLiteral("userProfileContact"));
    _blockItem = new SettingsItem(blocked ? QStringLiteral("lock_open") : QStringLiteral("block"),
                                  blocked ? L::privUnblock() : L::blockTheUser(),
                                  {.onTap = [this] { toggleBlock(); }, .trailing = new QWidget});
    _blockItem->setObjectName(QStringLiteral("userProfileBlock"));
    for (QWidget* tile : settingsRows({_contactItem, _blockItem}))
        _tiles->addWidget(tile);
    if (focusOnContact)
        _contactItem->setFocus();
    else if (focusOnBlock)
        _blockItem->setFocus();
}

// Opens the chat through the user name, since the page knows no chat id. Failures show as a notice
// while the page lives and are dropped after that.
QCoro::Task<> UserProfileScreen::openChat() {
    QPointer<kit::SnackBarHost> snacks = kit::SnackBarHost::of(this);
    const auto alive = _life.watch();
    try {
        auto opening = _session.openChatByUsername(_username());
        const qint64 chatId = co_await std::move(opening);
        if (Routes* routes = Routes::of(this); alive && routes)
            routes->openChat(chatId);
    } catch (...) {
        if (alive && snacks)
            snacks->post(friendlyError(std::current_exception()));
    }
}

// A call needs a chat id, so the chat is opened first, just as for Write. An error from either
// step ends in the same notice.
QCoro::Task<> UserProfileScreen::call() {
    QPointer<kit::SnackBarHost> snacks = kit::SnackBarHost::of(this);
    const auto alive = _life.watch();
    try {
        auto opening = _session.openChatByUsername(_username());
        const qint64 chatId = co_await std::move(opening);
        // If the page closed while the chat was being opened, no call is started: the user has
        // left.
        if (!alive)
            co_return;
        Routes* routes = Routes::of(this);
        if (!routes)
            co_return;
        auto calling = routes->launchAudioCall(this, chatId, false);
        co_await std::move(calling);
    } catch (...) {
        if (alive && snacks)
            snacks->post(friendlyError(std::current_exception()));
    }
}

// Removing asks for confirmation first; adding goes straight to the server. _contact changes only
// after the server call succeeded, so a failure leaves the tile as it was.
QCoro::Task<> UserProfileScreen::toggleContact() {
    QPointer<kit::SnackBarHost> snacks = kit::SnackBarHost::of(this);
    const auto alive = _life.watch();
    try {
        if (_contact) {
            auto asking = showConfirmDialog(this, L::remove(), L::removeAccountUsernameFromContacts(_username()),
                                            {.objectName = QStringLiteral("userProfileRemoveDialog")});
            // The page can close while the dialog is open, so even a Confirm counts only if the
            // page is still there.
            if (!co_await std::move(asking) || !alive)
                co_return;
            auto removing = _session.removeContact(_account.id());
            co_await std::move(removing);
            if (!alive)
                co_return;
            _contact = false;
            _refresh();
            // Called after a removal made on this page; one noticed by _syncContactState does not
            // call it. The callback may be empty.
            if (_onRemoved)
                _onRemoved(); // not awaited: the list reloads by itself
        } else {
            auto adding = _session.addContact(_username());
            v1::Account added = co_await std::move(adding);
            if (!alive)
                co_return;
            // Set before _build, because the tiles made there read it.
            _contact = true;
            // The server's fresh copy of the profile is shown from now on.
            _account = std::move(added);
            // A full rebuild and not just _refresh, as name, picture, bio, privacy mask and even
            // the ban may differ in the new copy.
            _build();
        }
    } catch (...) {
        if (alive && snacks)
            snacks->post(friendlyError(std::current_exception()));
    }
}

QCoro::Task<> UserProfileScreen::toggleBlock() {
    QPointer<kit::SnackBarHost> snacks = kit::SnackBarHost::of(this);
    const auto alive = _life.watch();
    // Copied before the first wait, so that the dialog, the request and the notice all name the
    // same user even if toggleContact replaces _account meanwhile.
    const QString username = _username();
    try {
        // The session's state at the moment of the tap decides the direction. Unblocking runs at
        // once, blocking asks first.
        if (_session.isBlocked(_account.id())) {
            auto unblocking = _session.unblock(username);
            co_await std::move(unblocking);
            if (alive && snacks)
                snacks->post(L::accountUsernameHasBeenUnblocked(username));
        } else {
            kit::DialogSpec spec{.title = L::block(),
                                 .content = L::accountUsernameWillNotBeAble(username),
                                 .objectName = QStringLiteral("userProfileBlockDialog")};
            spec.actions.push_back(
                {.label = L::cancel(), .objectName = QStringLiteral("userProfileBlockCancel"), .value = false});
            spec.actions.push_back({.label = L::contactsBlock(),
                                    .objectName = QStringLiteral("userProfileBlockConfirm"),
                                    .variant = kit::ButtonVariant::filled,
                                    .value = true});
            auto asking = kit::openDialog(this, std::move(spec));
            const std::any answer = co_await std::move(asking);
            // An answer that holds no bool, as when a dialog closes without a choice, counts as
            // Cancel.
            if (!alive || !kit::resultAs<bool>(answer).value_or(false))
                co_return;
            auto blocking = _session.block(username);
            co_await std::move(blocking);
            if (alive && snacks)
                snacks->post(L::accountUsernameHasBeenBlocked(username));
        }
        // Reached after either request succeeded; a declined dialog and a failure both skip it.
        // _refresh then reads the new state from the session.
        if (alive)
            _refresh();
    } catch (...) {
        if (alive && snacks)
            snacks->post(friendlyError(std::current_exception()));
    }
}

// Without a navigator this ends normally after a warning in the log, so the caller is not told
// that nothing was opened. Otherwise it waits for the task that pushAny returns.
QCoro::Task<> openUserProfile(QWidget* context, ZunoSession& session, v1::Account account,
                              UserProfileScreen::ContactsChanged onRemoved) {
    kit::Navigator* nav = kit::Navigator::of(context);
    if (!nav) {
        qCWarning(lcScreens) << "user profile: no navigator to open the screen on";
        co_return;
    }
    co_await nav->pushAny(new UserProfileScreen(session, std::move(account), std::move(onRemoved)));
}

QCoro::Task<> openProfileByUsername(QWidget* context, ZunoSession& session, QString username) {
    const QString name = withoutAt(username);
    // The lookup takes time and the calling widget may be destroyed meanwhile; the guarded
    // pointers turn null in that case.
    QPointer<QWidget> guard(context);
    QPointer<kit::SnackBarHost> snacks = context ? kit::SnackBarHost::of(context) : nullptr;
    // Declared outside the try so that the catch covers the lookup alone. An error from the opened
    // page goes on to the caller and is not reported as a failed lookup.
    v1::Account account;
    try {
        auto looking = session.lookupProfile(name);
        account = co_await std::move(looking);
    } catch (...) {
        if (snacks)
            snacks->post(L::qrProfileOpenFailed(name, friendlyError(std::current_exception())));
        co_return;
    }
    // A context that was hidden during the lookup counts as left: the profile does not pop up over
    // whatever the user is looking at now.
    if (!guard || !guard->isVisible())
        co_return;
    auto opening = openUserProfile(guard, session, std::move(account));
    co_await std::move(opening);
}

} // namespace zuno
