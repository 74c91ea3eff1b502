#pragma once

#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

namespace zuno {

class ZunoSession;

namespace link_cards {

// The invite card's tap: asks whether to join the community behind the token
// (its name and kind from the preview), joins and opens its chat. A failure
// shows a snack bar; the page may close meanwhile.
QCoro::Task<> joinFromInvite(QWidget* context, ZunoSession& session, QString token);
// The emoji-set card's tap: the shell's install offer where there is one,
// else asks here whether to install the set and installs it.
QCoro::Task<> offerEmojiSet(QWidget* context, ZunoSession& session, QString token);

} // namespace link_cards

} // namespace zuno
