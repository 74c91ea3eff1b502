#pragma once

#include "core/life_token.h"
#include "kit/app_bar.h"
#include "kit/tap_row.h"
#include "store/chat_tabs.h"

#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <map>
#include <optional>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace kit {
class Button;
class Chip;
class ClampedLabel;
class IconButton;
class IconView;
} // namespace kit

namespace zuno {

class ZunoSession;

// One tab of the chat tabs screen: its icon and name, a menu button and the
// handle that drags it to another place. A tap opens the editor.
class ChatTabRow : public kit::TapRow {
    Q_OBJECT
public:
    explicit ChatTabRow(const ChatTabItem& tab, QWidget* parent = nullptr);

    const QString& tabId() const { return _id; }
    void setTab(const ChatTabItem& tab);
    // The tooltips in the current language.
    void retranslate();
    kit::IconButton* menuButton() const { return _menu; }
    QWidget* handle() const { return _handle; }
    QString name() const;

Q_SIGNALS:
    void menuRequested();
    // A drag of the handle, at a global vertical position.
    void dragMoved(int globalY);
    void dragEnded(bool dropped);

private:
    QString _id;
    kit::IconView* _icon;
    kit::ClampedLabel* _name;
    kit::IconButton* _menu;
    QWidget* _handle;
};

// The chat tabs screen: where the strip stands, the tabs in order (reordered
// by dragging or from each row's menu, deleted after a question), how the
// synchronisation stands, and the way to a new tab. It shows the session's
// store as it is now and keeps nothing of its own.
class ChatTabsScreen : public kit::Page {
    Q_OBJECT
public:
    explicit ChatTabsScreen(ZunoSession& session, QWidget* parent = nullptr);
    ~ChatTabsScreen() override;

    ChatTabs* store() const { return _store; }
    std::vector<ChatTabRow*> rows() const;
    ChatTabRow* row(const QString& tabId) const;

    // Moves the tab to `to`, counted without it; a tab that is gone is ignored.
    QCoro::Task<> moveTab(QString tabId, int to);
    // The row menu's choice ("up", "down", "delete") for the tab.
    QCoro::Task<> onMenuChoice(QString tabId, QString value);
    QCoro::Task<> openRowMenu(QString tabId);
    // Asks, then deletes the tab; the chats stay in the chat list.
    QCoro::Task<> deleteTab(ChatTabItem tab);
    QCoro::Task<> createTab();
    QCoro::Task<> editTab(QString tabId);

    // Where a drag of `tabId` at the list's vertical position `y` would place
    // the tab, counted without it.
    int dropPosition(const QString& tabId, int y) const;

private:
    void _attachStore();
    void _refresh();
    void _refreshRows();
    void _applyTexts();
    void _dragMoved(ChatTabRow* row, int globalY);
    void _dragEnded(ChatTabRow* row, bool dropped);

    ZunoSession& _session;
    QPointer<ChatTabs> _store;
    QMetaObject::Connection _storeChanged;

    QLabel* _placementHeading;
    std::vector<std::pair<ChatTabPlacement, kit::Chip*>> _chips;
    QWidget* _notice;
    kit::ClampedLabel* _noticeText;
    kit::IconButton* _noticeClose;
    QWidget* _sync;
    kit::ClampedLabel* _syncText;
    kit::Button* _retry;
    kit::TapRow* _create;
    QLabel* _createLabel;
    QWidget* _list;
    QVBoxLayout* _rows;
    QWidget* _dropMark;
    std::map<QString, ChatTabRow*> _rowById;
    // Where the running drag would drop its tab.
    std::optional<int> _dropAt;
    core::LifeToken _life;
};

// Pushes the chat tabs screen on the navigator of `context`; completes when it
// is closed.
QCoro::Task<> openChatTabs(QWidget* context, ZunoSession& session);

} // namespace zuno
