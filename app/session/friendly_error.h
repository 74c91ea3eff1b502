#pragma once

#include <QString>

#include <exception>

namespace zuno {

// The one sentence a screen shows for a failed action, in the current language.
// Server texts are shown as sent unless they are known ones; failures without
// a text of their own (no connection, time-outs, transport, files) read as
// "service unavailable".
QString friendlyError(const std::exception& error);
// For `catch (...)`: also failures that are no std::exception.
QString friendlyError(std::exception_ptr error);

// The server's answer for media it no longer stores.
bool isExpiredMediaError(const std::exception& error);
bool isExpiredMediaError(std::exception_ptr error);

} // namespace zuno
