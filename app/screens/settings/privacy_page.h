#pragma once

#include <QCoro/QCoroTask>

class QWidget;

namespace zuno {

class ZunoSession;

// Pushes the privacy page (blocked users, app passcode, auto-delete) on the
// navigator of `context`; completes when it is closed.
QCoro::Task<> openPrivacyPage(QWidget* context, ZunoSession& session);

} // namespace zuno
