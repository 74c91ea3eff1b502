/*
 * Holds the core of the group settings page: loading, the guard around actions, closing, and the
 * profile and member sections. loadRest() takes the fresh member list, fetches the administrator
 * lists if the viewer's own entry allows it, and stores everything together; sections() then
 * builds widgets from that stored state. Actions go through _wrap(), which admits one at a time
 * and reloads when it is done. Coroutines here take a watch on _life before they suspend and test
 * it before touching the page again, since the page can be destroyed while they wait.
 */
#include "screens/group/group_settings_screen.h"

#include "screens/channel/channel_settings_parts.h"
#include "screens/group/group_admin_labels.h"

#include "core/logging.h"
#include "kit/buttons.h"
#include "kit/clamped_label.h"
#include "kit/navigator.h"
#include "kit/theme.h"
#include "l10n/texts_conversation.h"
#include "l10n/texts_group_admin.h"
#include "session/friendly_error.h"
#include "session/session.h"
#include "ui/avatars/avatar.h"
#include "ui/settings_kit.h"

#include <QVBoxLayout>

namespace zuno {

using kit::ColorRole;
using kit::TextStyle;

namespace {
// Milliseconds between sending a leave or disband request and checking whether the chat has
// vanished from the session.
constexpr qint64 kGoneCheckMs = 600;
} // namespace

// The title and the error text are passed as callables, so each is looked up when it is needed and
// not fixed at construction.
GroupSettingsScreen::GroupSettingsScreen(ZunoSession& session, qint64 chatId, QWidget* parent)
    : CommunitySettingsPage(session, chatId,
                            {.name = "group",
                             .title = [] { return L::groupSettings(); },
                             .loadFailedText = &L::couldNotLoadTheMembersNCheck},
                            parent) {
    // The base part is complete here, so virtual calls made by start() reach this class. From the
    // base constructor they would not.
    start();
}

GroupSettingsScreen::~GroupSettingsScreen() = default;

// One administrator list; a failure leaves it unset and the next load still runs.
#define ZUNO_GROUP_LOAD(call, store)                                                                                   \
    try {                                                                                                             \
        auto loading = call;                                                                                          \
        auto value = co_await std::move(loading);                                                                     \
        store;                                                                                                        \
    } catch (...) {                                                                                                   \
    }                                                                                                                 \
    if (!alive)                                                                                                       \
        co_return;

// Administrator rights are read from the list just loaded, not from the one on screen. With no
// list, an unknown own account or no matching entry, admin stays false and none of the four
// requests is sent.
QCoro::Task<> GroupSettingsScreen::loadRest(std::optional<std::vector<ChatMemberInfo>> list) {
    const auto alive = _life.watch();
    bool admin = false;
    if (list)
        if (const std::optional<qint64> mine = _session.myAccountId())
            for (const ChatMemberInfo& m : *list)
                if (m.accountId == *mine) {
                    admin = m.isAdmin;
                    break;
                }
    std::optional<std::vector<v1::InviteInfo>> invites;
    std::optional<v1::AdminLog> log;
    std::optional<std::vector<v1::ChannelBanInfo>> bans;
    std::optional<std::vector<v1::JoinRequestInfo>> requests;
    if (admin) {
        // The requests run one after another. Each may fail on its own: if only the bans fail,
        // bans stays unset and the other three still arrive. If the page goes during any of them,
        // the coroutine ends before a member is written.
        ZUNO_GROUP_LOAD(_session.listInvites(_chatId),
                        invites = std::vector<v1::InviteInfo>(value.invites().begin(), value.invites().end()))
        ZUNO_GROUP_LOAD(_session.adminLog(_chatId), log = std::move(value))
        ZUNO_GROUP_LOAD(_session.listGroupBans(_chatId), bans = std::move(value))
        ZUNO_GROUP_LOAD(_session.listJoinRequests(_chatId), requests = std::move(value))
    }
    // Everything lands in one change, so lost rights take the admin sections away with the new list.
    landMembers(std::move(list));
    // Unset values are stored too, so a failed request clears what an earlier load had left
    // instead of showing it as current.
    _invites = std::move(invites);
    _adminLog = std::move(log);
    _bans = std::move(bans);
    _requests = std::move(requests);
}

#undef ZUNO_GROUP_LOAD

// Admits one action at a time; a call made while another runs returns without running its action
// or telling the viewer. Nothing suspends between the test and setBusy(true), so two quick taps
// cannot both get through. The action is taken by value because a lambda coroutine reads its
// captures from the closure object, which must live in this frame until the action ends.
QCoro::Task<> GroupSettingsScreen::_wrap(std::function<QCoro::Task<>()> action) {
    if (busy())
        co_return;
    const auto alive = _life.watch();
    setBusy(true);
    refresh();
    try {
        auto running = action();
        co_await std::move(running);
    } catch (...) {
        // Whatever the action throws stops here, so callers need no handler for it. Without the
        // page there is nowhere to show the message.
        if (alive) {
            qCInfo(lcScreens) << "group settings: an action failed";
            snack(friendlyError(std::current_exception()));
        }
    }
    if (!alive)
        co_return;
    // The flag is cleared after success and failure alike, otherwise the page would refuse all
    // further actions. The reload also follows a failure, so the page shows the state the server
    // really has.
    setBusy(false);
    refresh();
    co_await reload();
}

QCoro::Task<bool> GroupSettingsScreen::_confirm(QString question, QString objectName) {
    auto asking = channelparts::ask(this, std::move(question), std::nullopt, L::yes(), false, std::move(objectName));
    co_return co_await std::move(asking);
}

void GroupSettingsScreen::_offlinePendingNote() {
    snack(L::notCompletedNoConnectionToThe());
}

void GroupSettingsScreen::_closeIfChatGone() {
    // The watch is taken when the timer is armed and tested first, because this may be dangling
    // when the timer fires. If the chat is still known, nothing happens and the action's own
    // ending decides.
    _goneCheck = core::Clock::I().singleShot(kGoneCheckMs, [this, alive = _life.watch()] {
        if (alive && !_session.chatOf(_chatId))
            _closeToFirst();
    });
}

void GroupSettingsScreen::_closeToFirst() {
    // The page and whatever lies between it and the first page (the group's chat) close together.
    if (kit::Navigator* nav = kit::Navigator::of(this))
        nav->popToFirst();
}

// Builds new widgets on every call. Entries can be null, as with the offer card and the action log
// when they have nothing to show.
QList<QWidget*> GroupSettingsScreen::sections() {
    return {_buildOwnershipOfferCard(), _buildProfileCard(),  _buildMembersSection(),
            _buildInvitesSection(),     _buildRequestsCard(), _buildBansSection(),
            _buildAdminLogSection(),    _buildLifecycleSection()};
}

QWidget* GroupSettingsScreen::_buildProfileCard() {
    // A chat the session does not know still gives a complete card: "…" as title, the text for a
    // missing description and no avatar id.
    const v1::Chat* chat = _session.chatOf(_chatId);
    const QString title = chat ? QString::fromStdString(chat->title()) : QStringLiteral("…");
    const QString description = chat ? QString::fromStdString(chat->description()) : QString();
    const QString avatarId = chat ? QString::fromStdString(chat->avatar_file_id()) : QString();

    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("groupProfile"));
    auto* outer = new QVBoxLayout(box);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* card = new QWidget;
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(16, 20, 16, 16);
    column->setSpacing(6);
    auto* avatar = new ZunoAvatar({.name = title,
                                   .radius = 48,
                                   .session = &_session,
                                   .avatarFileId = avatarId.isEmpty() ? std::nullopt : std::optional<QString>(avatarId)});
    avatar->setObjectName(QStringLiteral("groupAvatar"));
    column->addWidget(avatar, 0, Qt::AlignHCenter);
    column->addWidget(profileTitle(title, QStringLiteral("groupTitle")));
    auto* about = new kit::ClampedLabel(description.isEmpty() ? L::noDescription() : description, 3);
    about->setObjectName(QStringLiteral("groupDescription"));
    about->setTextFormat(Qt::PlainText);
    about->setAlignment(Qt::AlignHCenter);
    kit::setTextStyle(about, TextStyle::bodyMedium);
    kit::setTextColor(about, ColorRole::onSurfaceVariant);
    column->addWidget(about);
    outer->addWidget(new SettingsCard(card));
    // Only administrators get the edit buttons. The first argument says whether there is a picture
    // at present.
    if (isAdmin())
        outer->addWidget(profileActions(!avatarId.isEmpty(), [this] { _editProfile(); }, // not awaited: ends in a snack bar
                                        [this] { _changeAvatar(); }));
    return box;
}

QWidget* GroupSettingsScreen::_buildMembersSection() {
    const bool admin = isAdmin();
    const std::optional<qint64> mine = _session.myAccountId();
    QList<QWidget*> rows;
    // Reads the list directly, so members() must be set before this section is built.
    for (const ChatMemberInfo& member : *members()) {
        const QString name = member.displayName.isEmpty() ? member.username : member.displayName;
        std::function<void()> onTap;
        // Only an administrator gets a menu, and not on the own row: for account 7, row 9 opens
        // one and row 7 has an empty handler. The handler copies the member, so it does not depend
        // on the list being kept.
        if (admin && !(mine && member.accountId == *mine))
            // The rows stay tappable while the page is busy; the chosen action waits for the guard.
            onTap = [this, member] { _memberMenu(member); };
        rows << memberRow(member, name, groupRoleLabel(member.rights), std::move(onTap),
                          QStringLiteral("groupMemberMore"));
    }
    QWidget* box = channelparts::section(L::membersMembersLength(qint64(members()->size())), rows, nullptr,
                                         QStringLiteral("groupMembers"));
    if (admin) {
        // Not gated by the busy flag: the picker adds people on its own.
        auto* add = new kit::Button(kit::ButtonVariant::tonal, L::addMembers());
        add->setObjectName(QStringLiteral("addMembersButton"));
        add->setIconName(QStringLiteral("person_add"));
        connect(add, &QPushButton::clicked, this, [this] { _openAddMembers(); }); // not awaited: refreshes itself
        insertAddButton(box, add);
    }
    return box;
}

// The page is given the session by reference, so the session must outlive it.
void openGroupSettings(QWidget* context, ZunoSession& session, qint64 chatId) {
    pushSettingsPage(context, "group", [&session, chatId] { return new GroupSettingsScreen(session, chatId); });
}

} // namespace zuno
