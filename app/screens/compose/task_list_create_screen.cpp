#include "screens/compose/task_list_create_screen.h"

namespace zuno {

QCoro::Task<> openTaskListCreateScreen(QWidget*, ZunoSession&, qint64) { co_return; }

} // namespace zuno
