#pragma once

// The desktop's monitors as placement records, and the DPI behaviour of the window.

#include "runner/placement.h"

#include <windows.h>

#include <optional>
#include <vector>

namespace zuno::runner::win32 {

// The record of one monitor's information; `dpi` 0 (unknown) counts as 96.
MonitorRecord monitorRecordFrom(const MONITORINFOEXW& info, UINT dpi);

// None when the information cannot be read or the work area is empty.
std::optional<MonitorRecord> readMonitor(HMONITOR monitor);

// Every monitor that readMonitor accepts, in the system's order.
std::vector<MonitorRecord> allMonitors();

// Scales the frame and title bar with the monitor's DPI; skipped on systems
// without it. For WM_NCCREATE.
void enableNonClientDpiScaling(HWND window);

} // namespace zuno::runner::win32
