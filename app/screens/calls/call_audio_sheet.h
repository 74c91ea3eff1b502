#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

namespace zuno {

class CallService;

// The output devices of the call; the chosen one takes the call's sound.
QCoro::Task<> showAudioOutputSheet(QPointer<QWidget> screen, CallService& calls);

} // namespace zuno
