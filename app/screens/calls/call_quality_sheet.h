#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

namespace zuno {

class CallService;

// How much video the call may send and receive; follows the engine while open.
QCoro::Task<> showCallQualitySheet(QPointer<QWidget> screen, CallService& calls);

} // namespace zuno
