#include "screens/conversation/message_feed.h"

namespace zuno {

MessageFeed::MessageFeed(ZunoSession& session, qint64 chatId, QWidget* parent)
    : QWidget(parent), _session(session), _chatId(chatId) {
    setObjectName(QStringLiteral("messageFeed"));
}

MessageFeed::~MessageFeed() = default;

void MessageFeed::jumpToEnd() {}
void MessageFeed::scrollDown() {}
void MessageFeed::settleToBottom(bool) {}
bool MessageFeed::scrollToSeq(qint64) { return false; }
int MessageFeed::distanceFromBottom() const { return 0; }

} // namespace zuno
