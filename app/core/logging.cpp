/*
 * Defines the logging categories that the header declares; logging filter rules match these name
 * strings, so a renamed category no longer obeys rules written for the old name.
 */
#include "core/logging.h"

namespace zuno {
Q_LOGGING_CATEGORY(lcConnection, "zuno.connection")
Q_LOGGING_CATEGORY(lcSession, "zuno.session")
Q_LOGGING_CATEGORY(lcLocalDb, "zuno.LocalDb")
Q_LOGGING_CATEGORY(lcMedia, "zuno.media")
Q_LOGGING_CATEGORY(lcL10n, "zuno.l10n")
Q_LOGGING_CATEGORY(lcQrLogin, "zuno.qrlogin")
Q_LOGGING_CATEGORY(lcScreens, "zuno.screens")
Q_LOGGING_CATEGORY(lcKit, "zuno.kit")
Q_LOGGING_CATEGORY(lcShell, "zuno.shell")
Q_LOGGING_CATEGORY(lcPush, "zuno.push")
Q_LOGGING_CATEGORY(lcCalls, "zuno.calls")
} // namespace zuno
