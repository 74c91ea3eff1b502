/*
 * Builds the widget for one chat: the page comes from the installed factory, or is a bare title
 * bar whose back button pops the enclosing navigator. On destruction the route takes back the
 * session's open-chat mark.
 */
#include "shell/chat_route.h"

#include "kit/app_bar.h"
#include "kit/navigator.h"
#include "kit/theme.h"
#include "session/session.h"

#include <QVBoxLayout>

namespace zuno {

namespace {

// Empty until setPageFactory() fills it; a route reads it once, in its constructor, so a later
// change leaves existing routes as they are.
ChatRoute::PageFactory& factory() {
    static ChatRoute::PageFactory f;
    return f;
}

// Until the conversation screen is in: the chat's title over an empty page.
QWidget* titlePage(ZunoSession& session, qint64 chatId, QWidget* parent) {
    auto* page = new QWidget(parent);
    page->setObjectName(QStringLiteral("chatRoutePage"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    auto* bar = new kit::AppBar(session.chatTitle(chatId).value_or(QString()), page);
    bar->setObjectName(QStringLiteral("chatRouteBar"));
    bar->setBackVisible(true);
    QObject::connect(bar, &kit::AppBar::backRequested, page, [page] {
        if (auto* nav = kit::Navigator::of(page))
            nav->pop();
    });
    column->addWidget(bar);
    column->addStretch(1);
    return page;
}

} // namespace

ChatRoute::ChatRoute(ZunoSession& session, qint64 chatId, QWidget* parent)
    : QWidget(parent), _session(session), _chatId(chatId) {
    setObjectName(QStringLiteral("chatRoute"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    const auto& make = factory();
    column->addWidget(make ? make(session, chatId, this) : titlePage(session, chatId, this));
}

// Cleared only while the mark still names this chat: if another chat has been marked open since,
// destroying this route must not wipe that.
ChatRoute::~ChatRoute() {
    if (_session.openChatId() == _chatId)
        _session.markChatOpen(std::nullopt);
}

void ChatRoute::setPageFactory(PageFactory f) { factory() = std::move(f); }

} // namespace zuno
