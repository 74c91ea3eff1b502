#pragma once

#include "session/chat_entry.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <optional>
#include <vector>

class QLabel;

namespace kit {
class Button;
class TextField;
} // namespace kit

namespace zuno {

class ChatPickList;
class ChatPickModel;
class ZunoSession;

// The chats messages may be forwarded to, as the picker lists them: those the
// user may post in whose display title contains the trimmed query (any case),
// the saved messages first and the rest by chat id.
std::vector<ChatListRow> forwardTargets(const ZunoSession& session, const std::vector<ChatListRow>& records,
                                        const QString& query);
// The title a forward target is shown and searched by; the saved messages,
// which have none of their own, are called so.
QString forwardTargetTitle(const ZunoSession& session, const ChatListRow& record);

// The sheet in which the user chooses the chats to forward to. The chat list
// is read once, as the sheet opens; the forwarding is the caller's.
class ForwardPickerSheet : public QWidget {
    Q_OBJECT
public:
    explicit ForwardPickerSheet(ZunoSession& session, QWidget* parent = nullptr);
    ~ForwardPickerSheet() override;

    // Opens the sheet over the window of `context`. Completes with the chosen
    // chat ids in the order they were chosen, or none when it was closed with
    // its close button or dismissed.
    static QCoro::Task<std::optional<QList<qint64>>> open(QWidget* context, ZunoSession& session);

    bool loaded() const { return _records.has_value(); }
    // The chats listed now, in their order.
    QList<qint64> shownChats() const;
    const QList<qint64>& selection() const { return _selection; }
    kit::TextField* searchField() const { return _search; }
    kit::Button* sendButton() const { return _send; }
    // Where a listed chat's row is, in the list's viewport; empty when not listed.
    QRect rowRect(qint64 chatId) const;
    ChatPickList* list() const { return _list; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;
    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void _load();
    void _toggle(qint64 chatId);
    void _refresh();

    ZunoSession& _session;
    QString _query;
    std::optional<std::vector<ChatListRow>> _records;
    QList<qint64> _selection;
    QList<qint64> _shown;

    QWidget* _header;
    kit::TextField* _search;
    QWidget* _searchBox;
    QWidget* _loading;
    QLabel* _empty;
    ChatPickModel* _model;
    ChatPickList* _list;
    QWidget* _footer;
    kit::Button* _send;
    bool _focused = false;
};

} // namespace zuno
