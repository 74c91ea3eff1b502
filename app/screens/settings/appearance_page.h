#pragma once

#include <QCoro/QCoroTask>

class QWidget;

namespace zuno {

class ThemeController;

// Pushes the appearance page on the navigator of `context`; completes when it is closed.
QCoro::Task<> openAppearancePage(QWidget* context, ThemeController& theme);

} // namespace zuno
