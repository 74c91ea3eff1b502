#pragma once

#include <QCoro/QCoroTask>

class QWidget;

namespace zuno {

// Awaits an action started from a page. When it fails and the page still
// lives, the page's snack bar says why. True only when the action finished
// and the page is still there to go on.
QCoro::Task<bool> finishedOrReported(QWidget* page, QCoro::Task<> action);

} // namespace zuno
