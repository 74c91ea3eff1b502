#pragma once

#include <QString>

namespace kit {

// Puts a secret (a bot's token) on the clipboard marked so that clipboard
// managers, the clipboard history and cloud clipboard sync leave it out where
// the platform knows such marks, and clears it after `clearAfterMs` (on the
// app's clock) unless something else was copied meanwhile. Never logs it.
void copySecret(const QString& secret, qint64 clearAfterMs = 60'000);

// The clipboard formats that carry those marks (for tests).
namespace secret_marks {
inline constexpr const char* kKdePasswordHint = "x-kde-passwordManagerHint";
inline constexpr const char* kWinExcludeMonitor = "ExcludeClipboardContentFromMonitorProcessing";
inline constexpr const char* kWinHistory = "CanIncludeInClipboardHistory";
inline constexpr const char* kWinCloud = "CanUploadToCloudClipboard";
} // namespace secret_marks

} // namespace kit
