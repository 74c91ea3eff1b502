#pragma once

#include <QLoggingCategory>

// One category per area; a log line reads "<category>: <text>". Names are
// "zuno." and the area in lower case, but the local database keeps "zuno.LocalDb".
namespace zuno {
Q_DECLARE_LOGGING_CATEGORY(lcConnection) // zuno.connection
Q_DECLARE_LOGGING_CATEGORY(lcSession)    // zuno.session
Q_DECLARE_LOGGING_CATEGORY(lcLocalDb)    // zuno.LocalDb
Q_DECLARE_LOGGING_CATEGORY(lcMedia)      // zuno.media
Q_DECLARE_LOGGING_CATEGORY(lcL10n)       // zuno.l10n
Q_DECLARE_LOGGING_CATEGORY(lcQrLogin)    // zuno.qrlogin
Q_DECLARE_LOGGING_CATEGORY(lcScreens)    // zuno.screens
Q_DECLARE_LOGGING_CATEGORY(lcKit)        // zuno.kit
Q_DECLARE_LOGGING_CATEGORY(lcShell)      // zuno.shell
Q_DECLARE_LOGGING_CATEGORY(lcPush)       // zuno.push
Q_DECLARE_LOGGING_CATEGORY(lcCalls)      // zuno.calls
} // namespace zuno
