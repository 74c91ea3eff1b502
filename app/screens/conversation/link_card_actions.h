#pragma once

#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

namespace zuno {

class ZunoSession;

namespace link_cards {

// The emoji-set card's tap: asks whether to install the set and installs it.
QCoro::Task<> offerEmojiSet(QWidget* context, ZunoSession& session, QString token);

} // namespace link_cards

} // namespace zuno
