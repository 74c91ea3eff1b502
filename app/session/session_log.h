#pragma once

#include <QLoggingCategory>

namespace zuno {
// "zuno.session": the session, its stores and its outbox.
Q_DECLARE_LOGGING_CATEGORY(lcSession)
// "zuno.session.db": the session's use of the account's local database.
Q_DECLARE_LOGGING_CATEGORY(lcSessionDb)
} // namespace zuno
