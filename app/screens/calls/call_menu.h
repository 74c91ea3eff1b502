#pragma once

#include "screens/routes.h"

#include <QCoro/QCoroTask>

namespace zuno {

class CallService;
class ZunoSession;

// The call screen's More menu: invite, audio output, quality, the call link and
// removing a participant. A chosen action runs once the sheet is gone, and only
// for the call the menu was opened on.
QCoro::Task<> showCallMenu(QWidget* screen, ZunoSession& session, CallService& calls, CallRoutes::NameOf nameOf);

} // namespace zuno
