#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

namespace zuno {

class CallService;
class ZunoSession;

// Brings one more person into the running call: anyone into a one-to-one call,
// a member of the group (or someone added to it first) into a group call.
QCoro::Task<> showCallInviteSheet(QPointer<QWidget> screen, ZunoSession& session, CallService& calls);

} // namespace zuno
