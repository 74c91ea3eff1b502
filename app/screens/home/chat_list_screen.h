#pragma once

#include "core/life_token.h"
#include "store/chat_tabs.h"

#include <QListView>
#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class QLabel;
class QStackedLayout;

namespace kit {
class ClampedLabel;
class IconButton;
class IconView;
} // namespace kit

namespace zuno {

class ChatListActions;
class AvatarPictures;
class ChatListDelegate;
class ChatListModel;
class ChatTabLayout;
class ZunoSession;
namespace v1 {
class Account;
}

// The painted list of one page: arrows move, Enter opens, a click opens, a
// right click, the menu key or Shift+F10 opens the row menu.
class ChatListView : public QListView {
    Q_OBJECT
public:
    explicit ChatListView(QWidget* parent = nullptr);

    // What Enter and the menu key do on a row (a reader's press and show-menu too).
    void openRow(int row);
    void openRowMenu(int row);

Q_SIGNALS:
    void openRequested(int row);
    // A global position for the popup.
    void menuRequested(int row, QPoint globalPos);

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles) override;

private:
    QPersistentModelIndex _pressed;
};

// One page of the tab strip: the chats of a tab (or all), or its empty state.
class ChatListPage : public QWidget {
    Q_OBJECT
public:
    ChatListPage(ZunoSession& session, const std::optional<ChatTabItem>& tab, QWidget* parent = nullptr);

    ChatListModel* model() const { return _model; }
    ChatListView* view() const { return _view; }
    ChatListDelegate* delegate() const { return _delegate; }
    AvatarPictures* pictures() const { return _pictures; }
    bool showsEmptyState() const;
    QWidget* emptyState() const { return _empty; }

Q_SIGNALS:
    void openRequested(qint64 chatId);
    void menuRequested(qint64 chatId, QPoint globalPos);

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void _refreshEmpty();
    void _applyWidth();

    ChatListModel* _model;
    ChatListDelegate* _delegate;
    AvatarPictures* _pictures;
    ChatListView* _view;
    QWidget* _listColumn;
    QWidget* _empty;
    QStackedLayout* _stack;
};

// The chats tab: the app bar, the connection banner, the last join error and
// the tab strip whose pages list the chats.
class ChatListScreen : public QWidget {
    Q_OBJECT
public:
    explicit ChatListScreen(ZunoSession& session, QWidget* parent = nullptr);
    ~ChatListScreen() override;

    ZunoSession& session() const { return _session; }
    ChatTabLayout* tabLayout() const { return _tabs; }
    // The page shown now.
    ChatListPage* page() const;
    QString bannerText() const;
    QString bannerIcon() const;
    bool bannerShown() const;
    // The last failed join, shown under the banner; none hides it.
    void setError(std::optional<QString> error);
    bool busy() const { return _busy; }
    void setBusy(bool busy) { _busy = busy; }
    // The row menu's, the app bar menus' and the join commands.
    ChatListActions& actions() const { return *_actions; }

    // Opens the row menu of a chat; no position opens it as a sheet.
    void openRowMenu(qint64 chatId, std::optional<QPoint> globalPos);
    void openChat(qint64 chatId);
    // Links from outside; each does nothing unless the screen is on screen.
    QCoro::Task<> handleInviteToken(QString token);
    QCoro::Task<> openConference(QString link);

private:
    void _refresh();
    void _rebuildTabs();
    void _loadContactsWhenOnline();
    QWidget* _buildPage(const std::optional<ChatTabItem>& tab);
    // Scroll positions by the tab store's scope and the tab ("" for all).
    QString _scrollKey(const std::optional<ChatTabItem>& tab) const;

    ZunoSession& _session;
    kit::IconButton* _search;
    kit::IconButton* _create;
    kit::IconButton* _more;
    QWidget* _banner;
    kit::IconView* _bannerIcon;
    kit::ClampedLabel* _bannerLabel;
    QLabel* _error;
    QWidget* _body;
    ChatTabLayout* _tabs = nullptr;
    QPointer<ChatTabs> _tabsStore;
    std::optional<QString> _errorText;
    bool _busy = false;
    std::map<QString, int> _scroll;
    std::unique_ptr<ChatListActions> _actions;
    core::LifeToken _life;
};

} // namespace zuno
