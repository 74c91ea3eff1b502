#pragma once

#include <QCoro/QCoroTask>

class QWidget;

namespace zuno {

class ZunoSession;

// Pushes the profile privacy page on the navigator of `context`; completes when it is closed.
QCoro::Task<> openProfilePrivacyPage(QWidget* context, ZunoSession& session);

} // namespace zuno
