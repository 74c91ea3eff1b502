#include "screens/settings/privacy_page.h"

namespace zuno {

// Replaced by the privacy page.
QCoro::Task<> openPrivacyPage(QWidget*, ZunoSession&) { co_return; }

} // namespace zuno
