#include "screens/settings/appearance_page.h"

namespace zuno {

// Replaced by the appearance page.
QCoro::Task<> openAppearancePage(QWidget*, ThemeController&) { co_return; }

} // namespace zuno
