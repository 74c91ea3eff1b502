#pragma once

#include "core/life_token.h"

#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace kit {
struct PopupMenuEntry;
}

namespace zuno {

class ChatListScreen;
class ZunoSession;
namespace v1 {
class Account;
}

// Whether the row menu offers to add a private chat's peer to the contacts: a
// person with a user name, no bot, not banned, not the user (`me`, when known),
// and not yet a contact once the contact list has been loaded.
bool offersAsContact(const v1::Account& peer, std::optional<qint64> me, bool contactsLoaded, bool isContact);
// The peer of a private chat that the row menu offers; null when none.
const v1::Account* peerToAddToContacts(const ZunoSession& session, qint64 chatId);

// A channel's user name as the catalog gives it, trimmed and without its first
// "@"; empty when there is none.
QString catalogChannelName(const std::optional<QString>& picked);

// The commands of the chat list: the row menu's entries, the app bar's create
// and more menus with their dialogs, and the guarded join whose busy state and
// failure the screen shows. Owned by the screen; every command stops quietly
// once the screen is gone.
class ChatListActions {
public:
    explicit ChatListActions(ChatListScreen& screen);
    ~ChatListActions();

    // Row menu entries.
    QCoro::Task<> addToContacts(v1::Account peer);
    QCoro::Task<> setChatMute(qint64 chatId, bool muted);
    QCoro::Task<> confirmHideChat(qint64 chatId, QString title);

    // The app bar's menus, opened under their buttons.
    QCoro::Task<> openCreateMenu(QWidget* anchor);
    QCoro::Task<> openMoreMenu(QWidget* anchor);
    std::vector<kit::PopupMenuEntry> createMenuEntries() const;
    std::vector<kit::PopupMenuEntry> moreMenuEntries() const;
    QCoro::Task<> onCreateSelected(QString value);
    QCoro::Task<> onMoreSelected(QString value);

    QCoro::Task<> openPrivateDialog();
    QCoro::Task<> joinByInviteDialog();
    QCoro::Task<> joinChannelDialog();
    QCoro::Task<> guardChannel(QString username);
    // Runs a join that gives a chat id: the screen is busy meanwhile, a failure
    // becomes its error line, a success opens the chat.
    QCoro::Task<> guard(std::function<QCoro::Task<qint64>()> action);

    // Joins still running.
    int joinsRunning() const { return _joins; }

private:
    QCoro::Task<> _openMenu(QWidget* anchor, std::vector<kit::PopupMenuEntry> entries,
                            QCoro::Task<> (ChatListActions::*onSelected)(QString));

    ChatListScreen& _screen;
    int _joins = 0;
    core::LifeToken _life;
};

} // namespace zuno
