/*
 * Turns the system's monitor handles into placement records: enumeration passes each handle to
 * readMonitor, which reads its information and DPI and rejects what a window could not be placed
 * on. DPI functions that some systems lack are looked up at run time, so the program starts
 * without them and falls back to a scale of 1 or to an unscaled frame.
 */
#include "runner/win32/monitors.h"

#include "runner/win32/dll_safety.h"

#include <cwchar>

namespace zuno::runner::win32 {

namespace {

Rect rectFrom(const RECT& r) { return {r.left, r.top, r.right, r.bottom}; }

// GetDpiForMonitor lives in shcore, which is not taken from the system directory
// by itself; looked up once from there.
UINT monitorDpi(HMONITOR monitor) {
    using GetDpi = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
    // The lookup runs on the first call only, and a failed one is remembered too: from then on
    // every monitor gets 0, which monitorRecordFrom turns into scale 1.0.
    static const GetDpi function = [] {
        HMODULE shcore = loadSystemLibrary(L"shcore.dll");
        return shcore ? reinterpret_cast<GetDpi>(reinterpret_cast<void*>(GetProcAddress(shcore, "GetDpiForMonitor")))
                      : nullptr;
    }();
    constexpr int effectiveDpi = 0;
    UINT x = 0, y = 0;
    if (!function || FAILED(function(monitor, effectiveDpi, &x, &y)))
        return 0;
    return x;
}

// `list` carries the address of the vector in allMonitors(). A monitor that is skipped still
// answers TRUE, because FALSE would end the enumeration.
BOOL CALLBACK collect(HMONITOR monitor, HDC, LPRECT, LPARAM list) {
    if (auto record = readMonitor(monitor))
        reinterpret_cast<std::vector<MonitorRecord>*>(list)->push_back(std::move(*record));
    return TRUE;
}

} // namespace

MonitorRecord monitorRecordFrom(const MONITORINFOEXW& info, UINT dpi) {
    // The length is bounded by the array, so a name that fills it without a terminator is not read
    // past its end.
    const size_t length = wcsnlen(info.szDevice, CCHDEVICENAME);
    // 96 DPI is scale 1, so 144 gives 1.5.
    return {rectFrom(info.rcMonitor), rectFrom(info.rcWork), dpi == 0 ? 1.0 : dpi / 96.0,
            (info.dwFlags & MONITORINFOF_PRIMARY) != 0, std::u16string(info.szDevice, info.szDevice + length)};
}

std::optional<MonitorRecord> readMonitor(HMONITOR monitor) {
    MONITORINFOEXW info{};
    // The size tells the system that this is the longer structure; with the shorter one's size
    // szDevice would not be filled.
    info.cbSize = sizeof(info);
    if (!monitor || !GetMonitorInfoW(monitor, &info))
        return std::nullopt;
    MonitorRecord record = monitorRecordFrom(info, monitorDpi(monitor));
    if (record.work.width() <= 0 || record.work.height() <= 0)
        return std::nullopt;
    return record;
}

std::vector<MonitorRecord> allMonitors() {
    std::vector<MonitorRecord> monitors;
    // The call returns after the last callback, so the address of a local vector is good for as
    // long as it is used.
    EnumDisplayMonitors(nullptr, nullptr, collect, reinterpret_cast<LPARAM>(&monitors));
    return monitors;
}

void enableNonClientDpiScaling(HWND window) {
    // user32 is loaded already (the program imports it); no search happens here.
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    if (!user32)
        return;
    using Enable = BOOL(WINAPI*)(HWND);
    const auto enable =
        reinterpret_cast<Enable>(reinterpret_cast<void*>(GetProcAddress(user32, "EnableNonClientDpiScaling")));
    if (enable)
        enable(window);
}

} // namespace zuno::runner::win32
