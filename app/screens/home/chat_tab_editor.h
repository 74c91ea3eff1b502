#pragma once

#include "core/life_token.h"
#include "kit/app_bar.h"
#include "store/chat_tabs.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <vector>

class QLabel;

namespace kit {
class Button;
class IconButton;
class TapRow;
class TextField;
} // namespace kit

namespace zuno {

class ChatPickList;
class ChatPickModel;
class ZunoSession;

// One tab's name, icon and chats. Pushed by editChatTab; it closes with the
// saved tab's id once the store has it.
class ChatTabEditor : public kit::Page {
    Q_OBJECT
public:
    ChatTabEditor(ZunoSession& session, ChatTabs& store, std::optional<ChatTabItem> tab,
                  std::optional<qint64> initialChat, QWidget* parent = nullptr);
    ~ChatTabEditor() override;

    kit::TextField* nameField() const { return _name; }
    kit::Button* saveButton() const { return _save; }
    QString iconKey() const { return _icon; }
    const QList<qint64>& selectedChats() const { return _selected; }
    bool saving() const { return _saving; }
    bool canSave() const;
    // The chats shown under the current search, in the session's order.
    QList<qint64> shownChats() const;
    ChatPickList* chatList() const { return _list; }
    // Where a shown chat's row is, in the list's viewport; empty when not shown.
    QRect rowRect(qint64 chatId) const;

    QCoro::Task<> save();

private:
    void _chooseIcon(const QString& key);
    void _toggle(qint64 chatId, bool on);
    void _refresh();
    void _refreshRows();
    void _applyTexts();

    ZunoSession& _session;
    QPointer<ChatTabs> _store;
    std::optional<ChatTabItem> _tab;
    QString _icon;
    QList<qint64> _selected; // a set in the order of choosing
    QString _filter;
    bool _saving = false;

    kit::Button* _save;
    kit::TextField* _name;
    QLabel* _counter;
    QLabel* _iconHeading;
    std::vector<std::pair<QString, kit::IconButton*>> _icons;
    kit::TextField* _search;
    QLabel* _selectedLabel;
    QLabel* _emptyLabel;
    ChatPickModel* _model;
    ChatPickList* _list;
    QList<qint64> _shown;
    core::LifeToken _life;
};

// Pushes the editor for `tab` (none: a new tab), with `initialChat` already
// chosen when given. Completes with the saved tab's id, or none when the user
// went back.
QCoro::Task<std::optional<QString>> editChatTab(QWidget* context, ZunoSession& session, ChatTabs& store,
                                                std::optional<ChatTabItem> tab = std::nullopt,
                                                std::optional<qint64> initialChat = std::nullopt);

// The "Create tab" row that leads to the editor; `label` gets its text later.
kit::TapRow* makeCreateTabRow(const QString& objectName, QLabel*& label, std::function<void()> onTap);

} // namespace zuno
