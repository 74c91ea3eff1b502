#include "screens/settings/profile_privacy_page.h"

namespace zuno {

// Replaced by the profile privacy page.
QCoro::Task<> openProfilePrivacyPage(QWidget*, ZunoSession&) { co_return; }

} // namespace zuno
