/*
 * Builds the card at the top of the channel page, with avatar, title, address and an
 * administrator's rows, and runs the edits started from it: profile, welcome message, discussion
 * group and picture. The text edits share one path: fields are filled from the chat, follow()
 * mirrors their content into strings that outlive the dialog, and after saving the trimmed values
 * go to the session through _guard. Those edits then reload the page, while a new picture arrives
 * without a reload. Chat pointers are read before the first wait and not after it, and the watch
 * from _life guards the page itself.
 */
#include "screens/account/avatar_upload.h"
#include "screens/channel/channel_admin_rules.h"
#include "screens/channel/channel_settings_parts.h"
#include "screens/channel/channel_settings_screen.h"

#include "core/errors.h"
#include "kit/buttons.h"
#include "kit/clamped_label.h"
#include "kit/dialog.h"
#include "kit/fields.h"
#include "kit/icons.h"
#include "kit/multi_line_field.h"
#include "kit/sheets.h"
#include "kit/theme.h"
#include "l10n/texts_channel_admin.h"
#include "l10n/texts_conversation.h"
#include "l10n/texts_group_admin.h"
#include "l10n/texts_home.h"
#include "session/session.h"
#include "ui/avatars/avatar.h"
#include "ui/settings_kit.h"

#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include <memory>

namespace zuno {

using kit::ColorRole;
using kit::TextStyle;

namespace {

QString str(const std::string& s) {
    return QString::fromStdString(s);
}

// The small round camera mark on an administrator's channel avatar.
class CameraBadge : public QWidget {
public:
    explicit CameraBadge(QWidget* parent) : QWidget(parent) {
        setFixedSize(30, 30);
        // Clicks on the badge pass through to the avatar button beneath, so the badge needs no
        // handler of its own.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(kit::theme().color(ColorRole::primary));
        p.drawEllipse(rect());
        // The pixmap is requested for 16 logical pixels at the widget's device pixel ratio, which
        // keeps the icon sharp on scaled screens.
        const QPixmap icon = kit::iconPixmap(QStringLiteral("photo_camera"), kit::theme().color(ColorRole::onPrimary), 16,
                                             devicePixelRatioF());
        // Centres the icon: (30 - 16) / 2 leaves 7 pixels on each side.
        p.drawPixmap((width() - 16) / 2, (height() - 16) / 2, icon);
    }
};

// The avatar; a click runs the tap when one is given.
class AvatarButton : public QWidget {
public:
    // An empty onTap turns the widget into a plain picture, without hand cursor, badge or reaction
    // to a click. The layout makes the avatar a child of this widget.
    AvatarButton(QWidget* avatar, std::function<void()> onTap) : _onTap(std::move(onTap)) {
        setObjectName(QStringLiteral("channelAvatar"));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(avatar);
        if (_onTap) {
            setCursor(Qt::PointingHandCursor);
            auto* badge = new CameraBadge(this);
            badge->setObjectName(QStringLiteral("channelAvatarBadge"));
            // The badge is not in the layout and is placed by hand. 96 - 30 = 66 puts its top left
            // corner at (66, 66), so it ends flush with the bottom right corner of the 96 pixel
            // square.
            badge->move(96 - 30, 96 - 30);
            badge->raise();
        }
        setFixedSize(96, 96);
    }

protected:
    void mouseReleaseEvent(QMouseEvent*) override {
        // Calling an empty std::function throws, so a viewer without a tap must be caught here.
        if (_onTap)
            _onTap();
    }

private:
    std::function<void()> _onTap;
};

// The text of the field, kept as it is typed: the dialog drops its body when it closes.
std::shared_ptr<QString> follow(kit::TextField* field) {
    // The string starts with the current content, so a field that was not touched still yields its
    // text. The handler owns a share of the string and is bound to the field: when the field is
    // destroyed the connection ends, and the caller's share keeps the last value.
    auto value = std::make_shared<QString>(field->text());
    QObject::connect(field->editor(), &QLineEdit::textChanged, field, [value](const QString& t) { *value = t; });
    return value;
}

std::shared_ptr<QString> follow(kit::MultiLineField* field) {
    auto value = std::make_shared<QString>(field->text());
    // The same idea, but this field reports changes through a signal of its own and not through a
    // line edit inside it.
    QObject::connect(field, &kit::MultiLineField::textChanged, field, [value](const QString& t) { *value = t; });
    return value;
}

// Stacks the given widgets from top to bottom. The layout makes them children of the body, so they
// are destroyed together with it.
QWidget* formBody(const QList<QWidget*>& children, const QString& objectName) {
    auto* body = new QWidget;
    body->setObjectName(objectName);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    for (QWidget* child : children)
        column->addWidget(child);
    return body;
}

} // namespace

// Works without a loaded chat too: each value read from the pointer has a fallback, which leaves a
// card with a generic title, no address and the discussion and welcome rows shown as off.
QWidget* ChannelSettingsScreen::_buildProfileCard() {
    const v1::Chat* chat = _session.chatOf(_chatId);
    const std::optional<QString> known = _session.chatTitle(_chatId);
    // Both an unknown title and an empty one fall back to the general word for a channel.
    const QString title = known && !known->isEmpty() ? *known : L::channel();
    const QString address = chat ? str(chat->username()) : QString();
    const bool byRequest = chat && chat->join_requests_required();
    // An id of 0 stands for no discussion group; _linkDiscussionDialog sends the same 0 to unlink
    // one.
    const bool linked = chat && chat->discussion_chat_id() > 0;
    const QString avatarId = chat ? str(chat->avatar_file_id()) : QString();
    const bool admin = isAdmin();

    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("channelProfile"));
    auto* outer = new QVBoxLayout(box);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* card = new QWidget;
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(0, 20, 0, 8);
    column->setSpacing(6);
    auto* avatar = new ZunoAvatar({.name = title,
                                   .radius = 48,
                                   .session = &_session,
                                   .avatarFileId = avatarId.isEmpty() ? std::nullopt : std::optional<QString>(avatarId),
                                   .icon = QStringLiteral("campaign")});
    // Left empty for viewers without admin rights, which is what makes AvatarButton drop its badge
    // and ignore clicks.
    std::function<void()> onAvatar;
    if (admin)
        onAvatar = [this] { _changeAvatar(); }; // not awaited: it ends in the card or the error line
    column->addWidget(new AvatarButton(avatar, onAvatar), 0, Qt::AlignHCenter);

    column->addWidget(profileTitle(title, QStringLiteral("channelTitle")));

    auto* line = new QLabel(channelAddressLine(address, byRequest));
    line->setObjectName(QStringLiteral("channelAddress"));
    // Plain text, so that characters from the address are shown as they are and not taken for
    // markup.
    line->setTextFormat(Qt::PlainText);
    line->setAlignment(Qt::AlignHCenter);
    kit::setTextStyle(line, TextStyle::bodyMedium);
    kit::setTextColor(line, ColorRole::onSurfaceVariant);
    column->addWidget(line);
    // The second line is needed just when both facts hold. Without an address the line above
    // already tells how to get in; with one, it shows the address and the join rule would be
    // missing.
    if (!address.isEmpty() && byRequest) {
        auto* more = new QLabel(L::joinByRequest2());
        more->setObjectName(QStringLiteral("channelJoinByRequest"));
        more->setTextFormat(Qt::PlainText);
        more->setAlignment(Qt::AlignHCenter);
        kit::setTextStyle(more, TextStyle::bodySmall);
        kit::setTextColor(more, ColorRole::onSurfaceVariant);
        column->addWidget(more);
    }
    if (admin) {
        const QString welcome = chat ? str(chat->welcome_message()) : QString();
        // Makes a new icon per call, since a widget can sit in one parent only and both rows need
        // their own.
        const auto chevron = [] { return new kit::IconView(QStringLiteral("chevron_right"), 24); };
        QWidget* discussion = channelparts::row(new IconTile(QStringLiteral("campaign"), 36), L::discussionGroup(), 1,
                                                linked ? L::linkedCommentsAreOn() : L::commentsAreOff(), 2,
                                                {chevron()}, [this] { _linkDiscussionDialog(); });
        discussion->setObjectName(QStringLiteral("channelDiscussionRow"));
        // The row shows the message itself as its subtitle, and the text for "off" when it is
        // empty.
        QWidget* welcomeRow = channelparts::row(new IconTile(QStringLiteral("waving_hand"), 36), L::welcomeMessage(), 1,
                                                welcome.isEmpty() ? L::offNotSentToNewSubscribers() : welcome, 2,
                                                {chevron()}, [this] { _editWelcome(); });
        welcomeRow->setObjectName(QStringLiteral("channelWelcomeRow"));
        column->addSpacing(6);
        column->addWidget(new SettingsRowDivider(16));
        column->addWidget(discussion);
        column->addWidget(new SettingsRowDivider(16));
        column->addWidget(welcomeRow);
    }
    outer->addWidget(new SettingsCard(card));
    // The first argument tells whether there is a picture at present. Changing it can be started
    // from here as well as from the avatar, and both lead to _changeAvatar.
    if (admin)
        outer->addWidget(profileActions(!avatarId.isEmpty(), [this] { _editProfile(); }, // not awaited, as above
                                        [this] { _changeAvatar(); }));
    return box;
}

// Collects title, description and address in one dialog but saves them in two requests, the
// address last.
QCoro::Task<> ChannelSettingsScreen::_editProfile() {
    const auto alive = _life.watch();
    const v1::Chat* chat = _session.chatOf(_chatId);
    // Copied now because the chat pointer must not be used after a wait: the session may have
    // replaced the chat while the dialog was open.
    const QString oldAddress = chat ? str(chat->username()) : QString();
    auto* titleField = new kit::TextField;
    titleField->setObjectName(QStringLiteral("channelProfileTitle"));
    titleField->setLabel(L::title());
    titleField->setText(_session.chatTitle(_chatId).value_or(QString()));
    titleField->setCounter(128);
    auto* descField = new kit::MultiLineField(3, 6);
    descField->setObjectName(QStringLiteral("channelProfileDescription"));
    descField->setLabel(L::wzReviewDesc());
    descField->setText(chat ? str(chat->description()) : QString());
    descField->setMaxLength(512);
    auto* addressField = new kit::TextField;
    addressField->setObjectName(QStringLiteral("channelProfileAddress"));
    addressField->setLabel(L::publicAddressEmptyPrivate());
    addressField->setText(oldAddress);
    addressField->setCounter(32);
    // The three strings have to exist before the dialog opens, as the fields can no longer be read
    // once it has closed.
    const auto title = follow(titleField);
    const auto description = follow(descField);
    const auto address = follow(addressField);
    QWidget* body = formBody({titleField, descField, addressField}, QStringLiteral("channelProfileForm"));
    body->setMinimumWidth(440); // the address label reads in full
    addressField->setPrefixIcon(QStringLiteral("alternate_email"));
    auto asking = channelparts::ask(this, L::channelProfile(), std::nullopt, L::save(), false,
                                    QStringLiteral("channelProfileDialog"), body);
    const bool saved = co_await std::move(asking);
    if (!saved || !alive)
        co_return;
    const QString newTitle = title->trimmed();
    const QString newDescription = description->trimmed();
    QString newAddress = address->trimmed();
    // People may type the address with its sign. " @MyNews " is trimmed to "@MyNews", loses the
    // sign and becomes "mynews". Trimming has to come first, or a leading blank would hide the
    // sign; one sign is removed, not several.
    if (newAddress.startsWith(u'@'))
        newAddress.remove(0, 1);
    newAddress = newAddress.toLower();
    auto work = _guard([this, newTitle, newDescription, newAddress, oldAddress]() -> QCoro::Task<> {
        const auto alive = _life.watch();
        // Title and description are sent even if they did not change. They go ahead of the
        // address, so if the second request fails these two are already stored.
        GroupChanges first;
        first.title = newTitle;
        first.description = newDescription;
        auto saving = _session.updateGroup(_chatId, first);
        co_await std::move(saving);
        if (!alive)
            co_return;
        // An unchanged address costs no request. An emptied field differs from an existing address
        // and is sent as an empty user name, which the field's label describes as private.
        if (newAddress != oldAddress) {
            GroupChanges second;
            second.username = newAddress;
            auto renaming = _session.updateGroup(_chatId, second);
            co_await std::move(renaming);
            if (!alive)
                co_return;
        }
        co_await reload();
        if (!alive)
            co_return;
    });
    co_await std::move(work);
}

// Same course as the profile form with a single field. The note above the field explains the
// message and takes no part in the result.
QCoro::Task<> ChannelSettingsScreen::_editWelcome() {
    const auto alive = _life.watch();
    const v1::Chat* chat = _session.chatOf(_chatId);
    auto* note = new QLabel(L::sentToANewSubscriberAs());
    note->setTextFormat(Qt::PlainText);
    note->setWordWrap(true);
    kit::setTextStyle(note, TextStyle::bodyMedium);
    kit::setTextColor(note, ColorRole::onSurfaceVariant);
    auto* field = new kit::MultiLineField(4, 8);
    field->setObjectName(QStringLiteral("channelWelcomeField"));
    field->setText(chat ? str(chat->welcome_message()) : QString());
    field->setMaxLength(512);
    const auto text = follow(field);
    QWidget* body = formBody({note, field}, QStringLiteral("channelWelcomeForm"));
    field->editor()->setFocus();
    auto asking = channelparts::ask(this, L::welcomeMessage(), std::nullopt, L::save(), false,
                                    QStringLiteral("channelWelcomeDialog"), body);
    const bool saved = co_await std::move(asking);
    if (!saved || !alive)
        co_return;
    // Trimming matters for switching off: a message of blanks becomes empty and counts as none.
    const QString welcome = text->trimmed();
    auto work = _guard([this, welcome]() -> QCoro::Task<> {
        const auto alive = _life.watch();
        GroupChanges change;
        change.welcomeMessage = welcome; // empty turns it off
        auto saving = _session.updateGroup(_chatId, change);
        co_await std::move(saving);
        if (!alive)
            co_return;
        co_await reload();
        if (!alive)
            co_return;
    });
    co_await std::move(work);
}

// One row serves both directions. With a group linked, a yes unlinks it. Without one, the first
// dialog explains and a second asks for the group's id, so linking takes two confirmations.
QCoro::Task<> ChannelSettingsScreen::_linkDiscussionDialog() {
    const auto alive = _life.watch();
    const v1::Chat* chat = _session.chatOf(_chatId);
    // Fixed before the dialog opens and used again after it. The branch taken thus matches the
    // question the user answered, even if the chat has changed since.
    const bool linked = chat && chat->discussion_chat_id() > 0;
    auto asking = channelparts::ask(this, linked ? L::turnCommentsOff() : L::linkADiscussionGroup(),
                                    linked ? L::theCommentsButtonWillDisappearUnder() : L::enterTheIdOfAnExisting(),
                                    linked ? L::privDisableAction() : L::link(), false,
                                    QStringLiteral("channelDiscussionDialog"));
    const bool confirmed = co_await std::move(asking);
    if (!confirmed || !alive)
        co_return;
    if (linked) {
        auto work = _guard([this]() -> QCoro::Task<> {
            const auto alive = _life.watch();
            // A group id of 0 removes the link.
            auto unlinking = _session.linkDiscussion(_chatId, 0);
            co_await std::move(unlinking);
            if (!alive)
                co_return;
            co_await reload();
            if (!alive)
                co_return;
        });
        co_await std::move(work);
        co_return;
    }
    auto* field = new kit::TextField;
    field->setObjectName(QStringLiteral("channelDiscussionIdField"));
    field->setLabel(L::groupId());
    // Just a hint for on-screen keyboards; letters can still be typed or pasted, so the text is
    // parsed and checked after the dialog.
    field->editor()->setInputMethodHints(Qt::ImhDigitsOnly);
    const auto typed = follow(field);
    QWidget* body = formBody({field}, QStringLiteral("channelDiscussionIdForm"));
    // Submitting the field is the same as the Link button.
    connect(field, &kit::TextField::submitted, field, [field] { kit::closeModal(field, true); });
    field->editor()->setFocus();
    auto naming = channelparts::ask(this, L::discussionGroupId(), std::nullopt, L::link(), false,
                                    QStringLiteral("channelDiscussionIdDialog"), body);
    const bool given = co_await std::move(naming);
    if (!given || !alive)
        co_return;
    bool ok = false;
    // "42" gives 42. Empty text, letters and numbers too large for 64 bits set ok to false; "0"
    // and "-5" parse but are stopped by the range test. Letting 0 through would ask the session to
    // unlink.
    const qint64 groupId = typed->trimmed().toLongLong(&ok);
    if (!ok || groupId <= 0)
        co_return; // not a group id: nothing to do
    auto work = _guard([this, groupId]() -> QCoro::Task<> {
        const auto alive = _life.watch();
        auto linking = _session.linkDiscussion(_chatId, groupId);
        co_await std::move(linking);
        if (!alive)
            co_return;
        co_await reload();
        if (!alive)
            co_return;
    });
    co_await std::move(work);
}

// Goes from the file choice straight to the upload, with no dialog of its own in between. Nothing
// picked means nothing sent.
QCoro::Task<> ChannelSettingsScreen::_changeAvatar() {
    const auto alive = _life.watch();
    auto picking = pickAvatar();
    const std::optional<QByteArray> picked = co_await std::move(picking);
    // The picker may stay open for long, so the page is tested as well as the choice before the
    // guard is used.
    if (!alive || !picked)
        co_return;
    // The bytes are copied into the lambda, so the request does not lean on the optional above.
    const QByteArray bytes = *picked;
    auto work = _guard([this, bytes]() -> QCoro::Task<> {
        // No reload: the changed chat reaches the read model and redraws the card.
        auto setting = setChatAvatar(_session, _chatId, bytes);
        // The last step of the lambda; no watch is taken in it because nothing after this wait
        // touches the page.
        co_await std::move(setting);
    });
    co_await std::move(work);
}

} // namespace zuno
