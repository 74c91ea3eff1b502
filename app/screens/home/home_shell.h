#pragma once

#include "core/life_token.h"

#include <QAbstractButton>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <array>
#include <functional>

class QStackedWidget;

namespace zuno {

class ChatListScreen;
class ZunoSession;

// One destination of the bottom navigation: the icon with its badge over the label.
class HomeNavButton : public QAbstractButton {
    Q_OBJECT
public:
    HomeNavButton(QString icon, QString selectedIcon, QWidget* parent = nullptr);

    // Empty: no badge label.
    void setBadge(const QString& badge);
    QString badge() const { return _badge; }
    QSize sizeHint() const override;

Q_SIGNALS:
    // Left (-1) or Right (+1) along the bar.
    void stepRequested(int step);

protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    QString _icon;
    QString _selectedIcon;
    QString _badge;
};

// The signed-in root: four tab screens (contacts, calls, chats, settings), each
// built when first wanted and then kept alive in a stack over a bottom navigation
// bar with the unread and missed-call badges. One shell per account; it starts on chats.
class HomeShell : public QWidget {
    Q_OBJECT
public:
    enum Tab { contacts = 0, calls = 1, chats = 2, settings = 3 };
    // The screens of the other tabs, built by whoever has them; each is given.
    struct Pages {
        std::function<QWidget*()> contacts;
        std::function<QWidget*()> calls;
        std::function<QWidget*()> settings;
    };

    HomeShell(ZunoSession& session, Pages pages, QWidget* parent = nullptr);
    ~HomeShell() override;

    int selectedTab() const { return _selected; }
    // As if the user chose destination `index`.
    void selectTab(int index);
    // The system back action: allowed only on chats; elsewhere chats is selected instead.
    bool requestBack();

    // The deep links: each does nothing unless the shell is on screen.
    QCoro::Task<> openProfileByUsername(QString username);
    QCoro::Task<> confirmQrLogin(QString token);
    QCoro::Task<> offerEmojiSet(QString token);

    QStringList tabLabels() const;
    int totalUnread() const;
    HomeNavButton* navButton(int index) const { return _buttons[size_t(index)]; }
    // The destination's screen, built now if it was not yet.
    QWidget* tabScreen(int index);
    // Null until the screen is built (its tab chosen, or tabScreen asked).
    QWidget* builtTabScreen(int index) const;
    ChatListScreen* chatList() const { return _chatList; }

Q_SIGNALS:
    // Another destination became the selected one.
    void selectedTabChanged(int index);
    // A destination's screen was built (before its tab shows it).
    void tabScreenBuilt(int index);

private:
    void _refreshNav();
    QCoro::Task<> _reloadCallHistory();

    ZunoSession& _session;
    int _selected = chats;
    QStackedWidget* _stack;
    ChatListScreen* _chatList;
    QWidget* _nav;
    std::array<HomeNavButton*, 4> _buttons{};
    std::array<std::function<QWidget*()>, 4> _unbuilt; // the screens not built yet
    core::LifeToken _life;
};

} // namespace zuno
