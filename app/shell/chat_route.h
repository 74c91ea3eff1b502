#pragma once

#include <QWidget>

#include <functional>

namespace zuno {

class ZunoSession;

// A chat pushed on the root navigator: from a desktop notification, the lock
// screen or a notification action. It tells the top-chat observer which chat
// is on top; its content is the conversation screen.
class ChatRoute : public QWidget {
    Q_OBJECT
public:
    using PageFactory = std::function<QWidget*(ZunoSession&, qint64 chatId, QWidget* parent)>;

    ChatRoute(ZunoSession& session, qint64 chatId, QWidget* parent = nullptr);
    ~ChatRoute() override;

    qint64 chatId() const { return _chatId; }

    // What fills a chat route; the default is a page with the chat's title.
    static void setPageFactory(PageFactory factory);

private:
    ZunoSession& _session;
    qint64 _chatId;
};

} // namespace zuno
