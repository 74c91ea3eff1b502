#include "screens/conversation/link_card_actions.h"

#include "screens/conversation/text_link_actions.h"

namespace zuno::link_cards {

// The same offer as the set's link in a message's text.
QCoro::Task<> offerEmojiSet(QWidget* context, ZunoSession& session, QString token) {
    auto offer = offerEmojiSetInstall(context, session, std::move(token));
    co_await std::move(offer);
}

} // namespace zuno::link_cards
