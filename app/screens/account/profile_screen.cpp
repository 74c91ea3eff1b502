/*
 * Shows the session's account and sends edits back through the session. Name, user name and bio
 * share one path: an edit method fills a Field, then _editField runs the dialog, calls the field's
 * save and turns an exception into a snack bar message. The avatar methods have their own flow but
 * share the busy count. _refresh redraws the page from the account, on the session's change signal
 * and whenever the busy count is updated. The operations are coroutines that can outlast the
 * screen, which is why they take a life token before their first await.
 */
#include "screens/account/profile_screen.h"

#include "core/logging.h"
#include "domain/account_rules.h"
#include "kit/buttons.h"
#include "kit/clamped_label.h"
#include "kit/icons.h"
#include "kit/navigator.h"
#include "kit/progress_ring.h"
#include "kit/snack_bar.h"
#include "kit/theme.h"
#include "l10n/texts_channel_admin.h"
#include "l10n/texts_sign_in.h"
#include "screens/account/account_platform.h"
#include "screens/account/avatar_upload.h"
#include "screens/account/profile_field_editor.h"
#include "screens/account/profile_qr_screen.h"
#include "session/auth/account_actions.h"
#include "session/friendly_error.h"
#include "session/session.h"
#include "ui/avatars/avatar.h"
#include "ui/bottom_inset.h"
#include "ui/confirm_dialog.h"
#include "ui/settings_kit.h"

#include <QLabel>
#include <QPointer>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace zuno {

using kit::ColorRole;
using kit::TextStyle;

namespace {

constexpr int kAvatarRadius = 52;

QString text(const std::string& utf8) { return QString::fromStdString(utf8); }

// The camera button on the avatar's corner: a filled circle in the primary colour.
class FilledIconButton : public kit::IconButton {
public:
    FilledIconButton(const QString& icon, const QString& tooltip) : kit::IconButton(icon, tooltip) {
        setColorRole(int(ColorRole::onPrimary));
        setFixedSize(36, 36);
    }

protected:
    // Replaces the base class's painting completely, so the focus, disabled and hover looks all
    // have to be drawn here. Focus shows as a change of the outline's colour, not as an extra
    // ring.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool ring = hasFocus() && focusPolicy() != Qt::NoFocus;
        p.setPen(QPen(kit::theme().color(ring ? ColorRole::onSurface : ColorRole::surface), 2));
        QColor fill = kit::theme().color(ColorRole::primary);
        QColor glyph = kit::theme().color(ColorRole::onPrimary);
        if (!isEnabled()) {
            fill.setAlphaF(0.38f);
            glyph.setAlphaF(0.6f);
        } else if (underMouse()) {
            fill = fill.lighter(110);
        }
        p.setBrush(fill);
        // The pen is 2 wide and straddles the edge, so an inset of 1 keeps the whole outline
        // inside the widget.
        p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
        const int side = 20;
        p.drawPixmap((width() - side) / 2, (height() - side) / 2,
                     kit::iconPixmap(iconName(), glyph, side, devicePixelRatioF()));
    }
};

// The avatar with the camera button over its lower right edge.
class AvatarWithButton : public QWidget {
public:
    // There is no layout here, so sizes and positions are set by hand, once. The fixed size must
    // come before the move, which reads width() and height(), and the button must be raised to lie
    // above the avatar.
    AvatarWithButton(ZunoAvatar* avatar, QWidget* button) {
        avatar->setParent(this);
        button->setParent(this);
        avatar->resize(avatar->sizeHint());
        setFixedSize(avatar->sizeHint());
        button->move(width() - button->width(), height() - button->height());
        button->raise();
    }
};

// Makes a new icon on each call, since a widget can have only one parent and each row needs its
// own.
QWidget* editIcon() {
    auto* icon = new kit::IconView(QStringLiteral("edit"), 20);
    icon->setColorRole(int(ColorRole::onSurfaceVariant));
    return icon;
}

} // namespace

// One editor: where the value goes and how its dialog looks.
struct ProfileScreen::Field {
    ProfileFieldSpec spec;
    // Gets the new value and reports failure by throwing. When it is a coroutine lambda, its
    // captures live in this object, so the Field has to stay alive until the returned task has
    // finished.
    std::function<QCoro::Task<>(QString)> save;
};

ProfileScreen::ProfileScreen(ZunoSession& session, QWidget* parent) : kit::Page(L::myProfile(), parent), _session(session) {
    setObjectName(QStringLiteral("profileScreen"));
    _stack = new QStackedWidget;
    _noAccount = kit::makeLabel(L::profileNoAccount(), TextStyle::bodyLarge, ColorRole::onSurfaceVariant);
    _noAccount->setObjectName(QStringLiteral("profileNoAccount"));
    _noAccount->setAlignment(Qt::AlignCenter);
    // The first page, index 0; the list added further down becomes index 1, which _refresh selects
    // by number.
    _stack->addWidget(_noAccount);

    _avatar = new ZunoAvatar({.name = QString(), .radius = kAvatarRadius});
    _avatar->setObjectName(QStringLiteral("profileAvatar"));
    _camera = new FilledIconButton(QStringLiteral("photo_camera"), L::profileChangeAvatar());
    _camera->setObjectName(QStringLiteral("profileChangeAvatar"));
    // A QCoro task starts at once and runs on after its handle is dropped, so the click handler
    // can ignore the result.
    connect(_camera, &QAbstractButton::clicked, this, [this] { changeAvatar(); }); // not awaited: it reports itself
    auto* avatarRow = new QWidget;
    auto* avatarLayout = new QVBoxLayout(avatarRow);
    avatarLayout->setContentsMargins(0, 8, 0, 0);
    avatarLayout->addWidget(new AvatarWithButton(_avatar, _camera), 0, Qt::AlignHCenter);

    _remove = new kit::Button(kit::ButtonVariant::text, L::profileRemoveAvatar());
    _remove->setObjectName(QStringLiteral("profileRemoveAvatar"));
    connect(_remove, &QPushButton::clicked, this, [this] { clearAvatar(); }); // not awaited, as above
    auto* removeRow = new QWidget;
    auto* removeLayout = new QVBoxLayout(removeRow);
    removeLayout->setContentsMargins(0, 0, 0, 0);
    removeLayout->addWidget(_remove, 0, Qt::AlignHCenter);

    _progress = new kit::ProgressRing(28, 3);
    _progress->setObjectName(QStringLiteral("profileBusy"));

    // The editors stay open to use while an avatar change runs.
    _name = new SettingsItem(QStringLiteral("badge"), L::fieldDisplayName(),
                             {.subtitle = QString(), .onTap = [this] { editName(); }, .trailing = editIcon()});
    _name->setObjectName(QStringLiteral("profileName"));
    _username = new SettingsItem(QStringLiteral("alternate_email"), QStringLiteral("@username"),
                                 {.subtitle = QString(), .onTap = [this] { editUsername(); }, .trailing = editIcon()});
    _username->setObjectName(QStringLiteral("profileUsername"));
    _bio = new SettingsItem(QStringLiteral("notes"), L::profileBio(),
                            {.subtitle = QString(), .onTap = [this] { editBio(); }, .trailing = editIcon()});
    _bio->setObjectName(QStringLiteral("profileBio"));
    // Looks inside the row for its text label; if there is none, the bio simply goes without the
    // two-line limit.
    if (auto* bioText = _bio->findChild<kit::ClampedLabel*>())
        bioText->setMaxLines(2);
    auto* fields = new QWidget;
    auto* fieldsLayout = new QVBoxLayout(fields);
    fieldsLayout->setContentsMargins(0, 0, 0, 0);
    fieldsLayout->setSpacing(0);
    for (QWidget* row : settingsRows({_name, _username, _bio}))
        fieldsLayout->addWidget(row);

    auto* qr = new kit::Button(kit::ButtonVariant::outlined, L::profileMyQr());
    qr->setObjectName(QStringLiteral("profileMyQr"));
    qr->setIconName(QStringLiteral("qr_code"));
    connect(qr, &QPushButton::clicked, this, [this] { openQr(); }); // not awaited: the route closes by itself
    auto* note = new kit::ClampedLabel(L::profileQrNote(), 0);
    note->setObjectName(QStringLiteral("profileQrNote"));
    note->setAlignment(Qt::AlignHCenter);
    kit::setTextStyle(note, TextStyle::bodySmall);
    kit::setTextColor(note, ColorRole::outline);

    auto* list = new SettingsListView({}, QMargins(16, 16, 16, bottomInset(this, 16)));
    list->setObjectName(QStringLiteral("profileList"));
    list->column()->setSpacing(12);
    list->addChild(avatarRow);
    list->addChild(removeRow);
    list->column()->addWidget(_progress, 0, Qt::AlignHCenter);
    list->addChild(new SettingsCard(fields, {0, 0, 0, 0}));
    list->addChild(qr);
    list->addChild(note);
    _stack->addWidget(list);
    setBody(_stack);

    // Connected and called last, because _refresh uses the avatar, buttons, ring and rows made
    // above.
    connect(&_session, &ZunoSession::changed, this, &ProfileScreen::_refresh);
    _refresh();
}

ProfileScreen::~ProfileScreen() = default;

// The stored name, empty when there is no account or no name is set. Edits and saves use this one
// and not _shownName, or the placeholder text would be saved as the user's name.
QString ProfileScreen::_displayName() const {
    const auto& account = _session.account();
    return account ? text(account->display_name()) : QString();
}

QString ProfileScreen::_shownName() const {
    const QString name = _displayName();
    return name.isEmpty() ? L::noNameSet() : name;
}

// Safe to call at any moment after construction, because it derives the whole page from the
// account and the busy flag. Without an account it returns early and leaves old values in the
// hidden list; the next call with an account overwrites them.
void ProfileScreen::_refresh() {
    const auto& account = _session.account();
    if (!account) {
        _stack->setCurrentWidget(_noAccount);
        return;
    }
    _stack->setCurrentIndex(1);
    const QString avatarId = text(account->avatar_file_id());
    _avatar->setOptions({.name = _shownName(),
                         .radius = kAvatarRadius,
                         .session = &_session,
                         .avatarFileId = avatarId.isEmpty() ? std::nullopt : std::optional<QString>(avatarId)});
    // Hides the row that holds the button, not just the button, so that no empty row keeps its
    // spacing in the list.
    _remove->parentWidget()->setVisible(!avatarId.isEmpty());
    _camera->setEnabled(!_busy);
    _remove->setEnabled(!_busy);
    _progress->setVisible(_busy);
    _name->setSubtitle(_shownName());
    _username->setSubtitle(withoutAt(text(account->username())));
    const QString bio = text(account->bio());
    _bio->setSubtitle(bio.isEmpty() ? L::profileBioNotSet() : bio);
}

// Counts operations, since an edit can be saved while an avatar change runs. With both under way
// the count goes 1, 2, then 1 when the first ends, which is still busy, and 0 when the second
// does. Each call with true needs one with false; the lower bound of 0 absorbs a surplus one.
void ProfileScreen::_setBusy(bool busy) {
    _running = std::max(0, _running + (busy ? 1 : -1));
    _busy = _running > 0;
    _refresh();
}

QCoro::Task<> ProfileScreen::editName() {
    Field field{.spec = {.title = L::displayName(),
                         .label = L::fieldDisplayName(),
                         .current = _displayName(),
                         .objectName = QStringLiteral("profileNameDialog")},
                .save = {}};
    field.save = [this](QString value) { return _session.updateProfileEx(std::move(value)); };
    co_await _editField(std::move(field));
}

QCoro::Task<> ProfileScreen::editUsername() {
    const auto& account = _session.account();
    const QString current = account ? withoutAt(text(account->username())) : QString();
    Field field{.spec = {.title = L::changeUsername(),
                         .label = L::newAddress(),
                         .current = current,
                         .helper = L::x332CharactersLatinLettersDigits(),
                         .prefixIcon = QStringLiteral("alternate_email"),
                         .maxLength = 32,
                         .objectName = QStringLiteral("profileUsernameDialog")},
                .save = {}};
    QPointer<kit::SnackBarHost> snacks = kit::SnackBarHost::of(this);
    // `this` is used only before the first await, which is reached in the same step as
    // _editField's check that the screen is alive. After it only the captured pointer is read, so
    // the success message can appear even if the screen has been closed meanwhile.
    field.save = [this, snacks](QString value) -> QCoro::Task<> {
        ProfileChange change;
        change.newUsername = std::move(value);
        // The update takes the display name as well, so the current one is passed along to leave
        // it unchanged. It is read at save time, not when the dialog opened.
        auto saving = _session.updateProfileEx(_displayName(), change);
        co_await std::move(saving);
        if (snacks)
            snacks->post(L::usernameUpdated());
    };
    co_await _editField(std::move(field));
}

QCoro::Task<> ProfileScreen::editBio() {
    const auto& account = _session.account();
    Field field{.spec = {.title = L::about(),
                         .label = L::wzReviewDesc(),
                         .current = account ? text(account->bio()) : QString(),
                         .maxLength = 280,
                         .multiline = true,
                         .objectName = QStringLiteral("profileBioDialog")},
                .save = {}};
    // Posts no message on success; the row shows the new text when _refresh next reads the
    // account.
    field.save = [this](QString value) -> QCoro::Task<> {
        ProfileChange change;
        change.bio = std::move(value);
        auto saving = _session.updateProfileEx(_displayName(), change);
        co_await std::move(saving);
    };
    co_await _editField(std::move(field));
}

// Takes the field by value, so that the save function and its captures live in this coroutine's
// frame until the save is done.
QCoro::Task<> ProfileScreen::_editField(Field field) {
    const auto alive = _life.watch();
    const QString current = field.spec.current;
    auto editing = showProfileFieldEditor(this, field.spec);
    const std::optional<QString> result = co_await std::move(editing);
    // The life check comes first, as the screen may have gone while the dialog was open. No result
    // means the dialog gave no value, and an unchanged one, such as "Ann" again for "Ann", sends
    // no request.
    if (!alive || !result || *result == current)
        co_return;
    QPointer<kit::SnackBarHost> snacks = kit::SnackBarHost::of(this);
    _setBusy(true);
    try {
        auto saving = field.save(*result);
        co_await std::move(saving);
    } catch (...) {
        if (alive && snacks)
            snacks->post(friendlyError(std::current_exception()));
    }
    if (alive)
        _setBusy(false);
}

// Runs in four steps: pick an image, prepare it for upload, upload the bytes, then set the new
// file id on the profile. The screen counts as busy only from the second step on, not while the
// picker is open.
QCoro::Task<> ProfileScreen::changeAvatar() {
    const auto alive = _life.watch();
    QPointer<kit::SnackBarHost> snacks = kit::SnackBarHost::of(this);
    // Remembers whether this call raised the busy count. If the picker throws while a name is
    // being saved, the count is 1 on behalf of that save; lowering it here would show the screen
    // as idle too early.
    bool counted = false;
    try {
        auto picking = AccountPlatform::I().pickImage(this);
        const std::optional<QByteArray> picked = co_await std::move(picking);
        // Leaves before the count is raised, so a cancelled or empty pick has nothing to undo.
        if (!alive || !picked || picked->isEmpty())
            co_return;
        _setBusy(true);
        counted = true;
        auto preparing = avatarUploadFrom(*picked);
        std::optional<BytesUpload> upload = co_await std::move(preparing);
        // No upload means that the picked bytes could not be used as a picture; that gets its own
        // message instead of an error.
        if (!upload) {
            if (alive && snacks)
                snacks->post(L::avatarNotAPicture());
        } else if (alive) {
            // The profile refers to its picture by file id, so the bytes must be uploaded before
            // the profile can be changed.
            auto uploading = _session.uploadMedia(std::move(*upload));
            const v1::Attachment attachment = co_await std::move(uploading);
            ProfileChange change;
            change.avatarFileId = text(attachment.file_id());
            auto saving = _session.updateProfileEx(_displayName(), change);
            co_await std::move(saving);
            if (alive && snacks)
                snacks->post(L::avatarUpdated());
        }
    } catch (...) {
        if (alive && snacks)
            snacks->post(friendlyError(std::current_exception()));
    }
    if (alive && counted)
        _setBusy(false);
}

// Asks first and becomes busy only after a yes, so an open or declined dialog leaves the busy
// count alone.
QCoro::Task<> ProfileScreen::clearAvatar() {
    const auto alive = _life.watch();
    auto asking = showConfirmDialog(this, L::remove(), L::removeTheAvatar(),
                                    {.objectName = QStringLiteral("profileRemoveAvatarDialog")});
    const bool confirmed = co_await std::move(asking);
    if (!confirmed || !alive)
        co_return;
    QPointer<kit::SnackBarHost> snacks = kit::SnackBarHost::of(this);
    _setBusy(true);
    try {
        ProfileChange change;
        // Sets an empty id, the same value that _refresh takes to mean no avatar and answers by
        // hiding the remove row.
        change.avatarFileId = QString();
        auto saving = _session.updateProfileEx(_displayName(), change);
        co_await std::move(saving);
    } catch (...) {
        if (snacks)
            snacks->post(friendlyError(std::current_exception()));
    }
    if (alive)
        _setBusy(false);
}

QCoro::Task<> ProfileScreen::openQr() {
    auto opening = openProfileQrScreen(this, _session);
    co_await std::move(opening);
}

// The screen keeps a reference to `session`, which must therefore outlive it. The navigator is
// looked up before the screen is made, so no parentless widget is left over when there is none.
QCoro::Task<> openProfileScreen(QWidget* context, ZunoSession& session) {
    kit::Navigator* nav = kit::Navigator::of(context);
    if (!nav) {
        qCWarning(lcScreens) << "profile: no navigator to open the screen on";
        co_return;
    }
    co_await nav->pushAny(new ProfileScreen(session));
}

} // namespace zuno
