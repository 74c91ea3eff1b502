#pragma once

// The title bar follows the user's app theme (dark or light).

#include <windows.h>

#include <optional>

namespace zuno::runner::win32 {

inline constexpr const wchar_t* personalizeKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

// True when "AppsUseLightTheme" under the key is 0 (apps use the dark theme),
// false for any other number, none when the value is missing or not a DWORD.
std::optional<bool> appsUseDarkTheme(HKEY root = HKEY_CURRENT_USER, const wchar_t* subKey = personalizeKey);

// Sets the window's dark-mode attribute from the user's theme; leaves the
// system default when the theme cannot be read. False when nothing was set.
bool applyTitleBarTheme(HWND window);

} // namespace zuno::runner::win32
