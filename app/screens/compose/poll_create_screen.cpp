#include "screens/compose/poll_create_screen.h"

namespace zuno {

QCoro::Task<> openPollCreateScreen(QWidget*, ZunoSession&, qint64) { co_return; }

} // namespace zuno
