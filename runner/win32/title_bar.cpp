#include "runner/win32/title_bar.h"

#include "runner/win32/dll_safety.h"

namespace zuno::runner::win32 {

namespace {

constexpr DWORD immersiveDarkModeAttribute = 20;

using SetWindowAttribute = HRESULT(WINAPI*)(HWND, DWORD, LPCVOID, DWORD);

SetWindowAttribute dwmSetWindowAttribute() {
    // Looked up at run time from the system directory: dwmapi is not among the DLLs
    // the loader always takes from there, so an import would search the executable's
    // folder first.
    static const SetWindowAttribute function = [] {
        HMODULE dwm = loadSystemLibrary(L"dwmapi.dll");
        return dwm ? reinterpret_cast<SetWindowAttribute>(
                         reinterpret_cast<void*>(GetProcAddress(dwm, "DwmSetWindowAttribute")))
                   : nullptr;
    }();
    return function;
}

} // namespace

std::optional<bool> appsUseDarkTheme(HKEY root, const wchar_t* subKey) {
    DWORD value = 0;
    DWORD size = sizeof(value);
    if (RegGetValueW(root, subKey, L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &value, &size) != ERROR_SUCCESS)
        return std::nullopt;
    return value == 0;
}

bool applyTitleBarTheme(HWND window) {
    const std::optional<bool> dark = appsUseDarkTheme();
    const SetWindowAttribute set = dwmSetWindowAttribute();
    if (!dark || !set)
        return false;
    const BOOL useDark = *dark ? TRUE : FALSE;
    return SUCCEEDED(set(window, immersiveDarkModeAttribute, &useDark, sizeof(useDark)));
}

} // namespace zuno::runner::win32
