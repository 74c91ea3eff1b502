#pragma once

#include <QCoro/QCoroTask>
#include <QString>

namespace zuno {

class ZunoSession;

// Drops one of my messages whose send failed, and its stored copy (a media
// message also its files). Nothing happens for a message still queued or
// one the outbox does not know.
QCoro::Task<> discardFailedSend(ZunoSession& session, QString clientMsgId);

} // namespace zuno
