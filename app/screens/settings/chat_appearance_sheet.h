#pragma once

#include <QWidget>

#include <QCoro/QCoroTask>

namespace zuno {

class ChatBackgroundEditor;

// One chat's own background: the background editor over this chat's look (the
// app's default until it has its own), every change applied and stored at
// once, and a button that gives the chat back to the default. Follows the
// appearance controller while it is open.
class ChatAppearanceSheet : public QWidget {
    Q_OBJECT
public:
    explicit ChatAppearanceSheet(qint64 chatId, QWidget* parent = nullptr);

    qint64 chatId() const { return _chatId; }
    ChatBackgroundEditor* editor() const { return _editor; }

private:
    void _refresh();

    qint64 _chatId;
    ChatBackgroundEditor* _editor;
};

// Opens the sheet over the window of `context`; completes when it closes.
QCoro::Task<> showChatAppearanceSheet(QWidget* context, qint64 chatId);

} // namespace zuno
