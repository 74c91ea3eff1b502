#pragma once

#include "core/life_token.h"
#include "kit/app_bar.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <map>

class QVBoxLayout;

namespace kit {
class Button;
class CheckRow;
class TapRow;
} // namespace kit

class QLabel;

namespace zuno {

class ChatTabs;
class ZunoSession;

// In which tabs one chat is: a tick per tab, a way to a new tab that already
// holds the chat, and Save, which changes only the tabs whose tick changed.
class ChatTabsChooser : public kit::Page {
    Q_OBJECT
public:
    ChatTabsChooser(ZunoSession& session, ChatTabs& store, qint64 chatId, QWidget* parent = nullptr);

    qint64 chatId() const { return _chatId; }
    // The tabs that held the chat when the page opened (or were made here).
    const QList<QString>& initial() const { return _initial; }
    const QList<QString>& chosen() const { return _chosen; }
    kit::Button* saveButton() const { return _save; }
    kit::CheckRow* row(const QString& tabId) const;
    bool saving() const { return _saving; }

    QCoro::Task<> save();
    QCoro::Task<> createTab();

private:
    void _toggle(const QString& tabId, bool on);
    void _refresh();
    void _applyTexts();

    ZunoSession& _session;
    QPointer<ChatTabs> _store;
    qint64 _chatId;
    QList<QString> _initial;
    QList<QString> _chosen;
    bool _saving = false;

    kit::Button* _save;
    QVBoxLayout* _rows;
    std::map<QString, kit::CheckRow*> _rowById;
    std::map<QString, QString> _shownAs; // the icon and name a row was made with
    kit::TapRow* _create;
    QLabel* _createLabel;
    core::LifeToken _life;
};

// Opens the chooser for `chatId` once the session's tabs are ready, on the
// navigator of `context`; completes when it is closed.
QCoro::Task<> chooseChatTabs(QWidget* context, ZunoSession& session, qint64 chatId);

} // namespace zuno
