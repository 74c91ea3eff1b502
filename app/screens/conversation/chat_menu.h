#pragma once

#include "core/life_token.h"
#include "screens/conversation/chat_menu_rules.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <vector>

class QWidget;

namespace kit {
class IconButton;
}

namespace zuno {

class ChatHeader;
class ZunoSession;

// The chat-level actions of the conversation page: the header's call button
// and overflow menu, what a tap on the title opens, and the dialogs behind the
// menu's entries. Failures of mute, auto-delete and calls go to a snack bar;
// those of blocking and invitations to the page's error line.
class ChatMenu : public QObject {
    Q_OBJECT
public:
    using ShowError = std::function<void(const QString&)>;
    // Puts the call and menu buttons into `header`; `page` is what dialogs,
    // snack bars and pages open over.
    ChatMenu(QWidget* page, ChatHeader& header, ZunoSession& session, qint64 chatId, ShowError showError);
    ~ChatMenu() override;

    // Re-reads the chat: whether the call button shows and what the title opens.
    void refresh();

    kit::IconButton* callButton() const { return _call; }
    kit::IconButton* menuButton() const { return _more; }
    // What the menu offers now, in its order.
    std::vector<chat_menu::MenuEntry> entries() const;

    QCoro::Task<> openMenu();
    // The action behind one entry's value.
    QCoro::Task<> select(QString value);
    void openHeaderInfo();
    QCoro::Task<> startCall();
    QCoro::Task<> toggleMute();
    QCoro::Task<> toggleBlock(v1::Account peer);
    QCoro::Task<> showAutoDeleteDialog();
    QCoro::Task<> showInviteDialog();

private:
    void _snack(const QString& text) const;
    // The channel's or the group's settings page.
    void _openSettings(bool channel);

    QPointer<QWidget> _page;
    ChatHeader& _header;
    ZunoSession& _session;
    qint64 _chatId;
    ShowError _showError;
    kit::IconButton* _call;
    kit::IconButton* _more;
    core::LifeToken _life;
};

} // namespace zuno
