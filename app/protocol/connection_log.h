#pragma once

#include <QLoggingCategory>

namespace zuno {
// "zuno.connection": the server connection on both transports.
Q_DECLARE_LOGGING_CATEGORY(lcConnection)
} // namespace zuno
