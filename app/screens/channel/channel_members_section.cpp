/*
 * Lists the channel's members, its bans and the latest part of the moderation log, and carries out
 * what an administrator picks for a member. A tap on a row opens a sheet whose entries close it
 * with a short answer string; _memberActions waits for that string and turns it into one session
 * request. The strings are therefore a contract between memberSheet, channelRoleForAnswer and
 * _memberActions. Requests end in a reload if the page is still there, which the watch from _life
 * tells after each wait.
 */
#include "screens/channel/channel_admin_rules.h"
#include "screens/channel/channel_settings_parts.h"
#include "screens/channel/channel_settings_screen.h"

#include "core/errors.h"
#include "domain/member_rights.h"
#include "kit/action_menu.h"
#include "kit/buttons.h"
#include "kit/icons.h"
#include "kit/sheets.h"
#include "kit/theme.h"
#include "l10n/texts_channel_admin.h"
#include "l10n/texts_group_admin.h"
#include "session/direct_requests.h"
#include "session/session.h"
#include "ui/bottom_inset.h"
#include "ui/people/person_picker.h"
#include "ui/settings_kit.h"

#include <QVBoxLayout>

namespace zuno {

using kit::ColorRole;

namespace {

// Upper limit for the log rows: 35 entries give rows 0 to 19, while 7 entries give all seven.
constexpr int kLogRows = 20;

QString str(const std::string& s) {
    return QString::fromStdString(s);
}

// Builds the sheet's content; a click closes the sheet with the row's answer. An answer changed
// here must be changed in _memberActions or channelRoleForAnswer too, or the choice ends without a
// request.
QWidget* memberSheet(bool viewerIsOwner) {
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("channelMemberSheet"));
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(0);
    struct Entry {
        QString icon, label, answer;
        bool destructive = false;
    };
    std::vector<Entry> rows = {
        {QStringLiteral("admin_panel_settings"), L::makeAdministrator(), QStringLiteral("admin")},
        {QStringLiteral("edit_note"), L::makeEditor(), QStringLiteral("editor")},
        {QStringLiteral("gavel"), L::makeModerator(), QStringLiteral("moderator")},
        {QStringLiteral("person_outline"), L::makeSubscriber(), QStringLiteral("subscriber")},
    };
    // Transferring is offered to the owner alone. It is added before the removal so that the
    // destructive entry stays last.
    if (viewerIsOwner)
        rows.push_back({QStringLiteral("swap_horiz"), L::transferOwnershipTwoSteps(), QStringLiteral("transfer")});
    rows.push_back({QStringLiteral("person_remove"), L::removeFromTheChannel(), QStringLiteral("remove"), true});
    for (const Entry& e : rows) {
        auto* row = new kit::MenuRow({.icon = e.icon, .label = e.label, .destructive = e.destructive}, 56);
        row->setObjectName(QStringLiteral("channelMember-") + e.answer);
        // A copy, because the entries live in a local vector that is gone long before the row is
        // clicked.
        const QString answer = e.answer;
        QObject::connect(row, &QAbstractButton::clicked, row, [row, answer] { kit::closeModal(row, answer); });
        column->addWidget(row);
    }
    return body;
}

} // namespace

// Needs a loaded member list, since members() is dereferenced straight away. Anyone may see the
// rows; the tap and the add button are for administrators.
QWidget* ChannelSettingsScreen::_buildMembersSection() {
    const bool admin = isAdmin();
    const bool owner = viewerIsOwner();
    // Used to leave the viewer's own row without a tap, so nobody changes their own role or
    // removes themselves from here. While the own id is unknown, no row is recognised as the
    // viewer's.
    const std::optional<qint64> mine = _session.myAccountId();
    QList<QWidget*> rows;
    for (const ChatMemberInfo& member : *members()) {
        // Without a display name the row shows the user name, so an empty name with "anna" gives
        // "@anna".
        const QString title = member.displayName.isEmpty() ? QStringLiteral("@") + member.username : member.displayName;
        std::function<void()> onTap;
        if (admin && !(mine && member.accountId == *mine))
            // The rows stay tappable while the page is busy; the sheet's action waits for the guard.
            onTap = [this, member, owner] { _memberActions(member, owner); };
        rows << memberRow(member, title, channelRoleLabel(member.rights), std::move(onTap));
    }
    QWidget* box = channelparts::section(L::subscribersMembersLength(qint64(members()->size())), rows, nullptr,
                                         QStringLiteral("channelMembers"));
    if (admin) {
        auto* add = new kit::Button(kit::ButtonVariant::tonal, L::addSubscribers());
        add->setObjectName(QStringLiteral("addSubscribersButton"));
        add->setIconName(QStringLiteral("person_add"));
        connect(add, &QPushButton::clicked, this, [this] { _openAddSubscribers(); }); // not awaited: reloads itself
        requestControl(add);
        insertAddButton(box, add);
    }
    return box;
}

// Both parameters are taken by value, so the coroutine keeps its own copy of the member while the
// sheet and the dialog are open, whatever happens to the list the row was built from.
QCoro::Task<> ChannelSettingsScreen::_memberActions(ChatMemberInfo member, bool viewerIsOwner) {
    const auto alive = _life.watch();
    auto choosing = showAppScrollSheet<QString>(this, [viewerIsOwner] { return memberSheet(viewerIsOwner); },
                                                {.objectName = QStringLiteral("channelMemberSheetModal")});
    const std::optional<QString> answer = co_await std::move(choosing);
    // No answer means that the sheet was dismissed without a choice.
    if (!answer || !alive)
        co_return;
    // Removal alone gets a second question; a role change or a transfer offer goes to the request
    // directly.
    if (*answer == u"remove") {
        // Removing someone cannot be undone from here: ask like every other destructive action.
        const QString name = member.displayName.isEmpty() ? QStringLiteral("@") + member.username : member.displayName;
        auto asking = channelparts::ask(this, L::removeFromTheChannel(), name,
                                        L::removeFromTheChannel(), true, QStringLiteral("channelRemoveMemberDialog"));
        const bool confirmed = co_await std::move(asking);
        if (!confirmed || !alive)
            co_return;
    }
    const QString chosen = *answer;
    const qint64 id = member.accountId;
    auto work = _guard([this, chosen, id]() -> QCoro::Task<> {
        const auto alive = _life.watch();
        // The role lookup has to tell roles from the other answers. "editor" yields a role and
        // sets it; "transfer" and "remove" yield none and fall through to their own branches.
        if (const std::optional<v1::ChannelRole> role = channelRoleForAnswer(chosen)) {
            auto setting = _session.setChannelMemberRole(_chatId, id, *role);
            co_await std::move(setting);
        } else if (chosen == u"transfer") {
            // Only the offer: the member accepts or declines it elsewhere.
            auto offering = _session.offerOwnership(_chatId, id, true);
            co_await std::move(offering);
        } else if (chosen == u"remove") {
            auto removing = _session.removeGroupMember(_chatId, id);
            co_await std::move(removing);
        } else {
            // An answer that no branch knows ends here, without a request and without the reload
            // below.
            co_return;
        }
        if (!alive)
            co_return;
        co_await reload();
    });
    co_await std::move(work);
}

// The picker sends the additions itself through the function given here, one user name per call.
// That function captures the chat id and not the page, so it does not depend on the page still
// being open.
QCoro::Task<> ChannelSettingsScreen::_openAddSubscribers() {
    const auto alive = _life.watch();
    const qint64 chatId = _chatId;
    auto picking = pickPeopleToAdd(
        [chatId](ZunoSession& session, QString username) {
            return directRequests(session).addChannelSubscriber(chatId, std::move(username));
        },
        L::addSubscribersTitle());
    const QStringList added = co_await std::move(picking);
    // One reload after the picker has closed covers all the people added; with nobody added there
    // is nothing to refresh.
    if (!added.isEmpty() && alive)
        co_await reload();
}

QWidget* ChannelSettingsScreen::_buildBansSection() {
    return bansSection(_bans, L::theyCanReadTheChannelBut(), true, [this](qint64 id) {
        auto work = _guard([this, id]() -> QCoro::Task<> {
            const auto alive = _life.watch();
            // Passing false lifts the ban; the same session call takes the flag for both
            // directions.
            auto unbanning = _session.setChannelBan(_chatId, id, false);
            co_await std::move(unbanning);
            if (alive)
                co_await reload();
        });
        Q_UNUSED(work); // runs on its own; the page shows the outcome
    });
}

// Returns null, so that no empty card appears, when the viewer is no administrator, the log is not
// loaded or it has no entries.
QWidget* ChannelSettingsScreen::_buildModerationLogSection() {
    if (!isAdmin() || !_adminLog || _adminLog->entries_size() == 0)
        return nullptr;
    QList<QWidget*> rows;
    // Rows are taken from the front of the log in the order in which it was delivered; nothing is
    // sorted here.
    const int shown = std::min(_adminLog->entries_size(), kLogRows);
    for (int i = 0; i < shown; ++i) {
        const v1::AdminLogEntry& entry = _adminLog->entries(i);
        IconTile* tile;
        if (isReportEntry(entry)) {
            QColor background = kit::theme().color(ColorRole::errorContainer);
            // The container colour is thinned to 60 percent opacity, so the tile stands out from
            // the ordinary ones while the flag keeps its full colour.
            background.setAlphaF(0.6f);
            tile = new IconTile(QStringLiteral("flag"), 36, kit::theme().color(ColorRole::error), background);
        } else {
            tile = new IconTile(QStringLiteral("admin_panel_settings"), 36);
        }
        QWidget* row = channelparts::row(tile, str(entry.action()), 2, moderationSubtitle(entry), 1, {});
        // Named by position and not by entry, so a given name can stand for another entry after a
        // reload.
        row->setObjectName(QStringLiteral("channelLogEntry-%1").arg(i));
        rows << row;
    }
    return channelparts::section(L::moderationLog(), rows, nullptr, QStringLiteral("channelModerationLog"));
}

} // namespace zuno
