#pragma once

// The main window's placement over Win32: the moves the program makes itself,
// the minimum track size, DPI changes, and the two methods of the geometry channel.

#include "runner/placement.h"

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zuno::runner::win32 {

// True only while the program itself moves the window, so that the minimum
// size and DPI-change handling leave that rectangle alone.
class PlacementGuard {
public:
    bool active() const { return _active; }
    // Moves and sizes the window to the outer rectangle (physical pixels).
    bool place(HWND window, const Rect& rect);

private:
    bool _active = false;
};

// WM_GETMINMAXINFO: 1 by 1 during a guarded placement, else 420 by 600 logical
// pixels of the nearest monitor. False when the monitor cannot be read (leave
// the message to default processing).
bool fillMinimumTrackSize(HWND window, const PlacementGuard& guard, MINMAXINFO* info);

// WM_DPICHANGED: takes the system's suggested rectangle unless a guarded placement runs.
void followDpiChange(HWND window, const PlacementGuard& guard, const RECT& suggested);

// "capture": none when the window is minimised or maximised, or its rectangle
// or monitor cannot be read.
std::optional<Placement> captureWindow(HWND window);

// "restore" of a checked request; the window stays put when no monitor is usable.
void restoreWindow(HWND window, PlacementGuard& guard, const RestoreRequest& request);

// One call on "zuno/window_geometry" in the codec's terms.
struct GeometryReply {
    enum class Kind { value, error, notImplemented };
    Kind kind = Kind::value;
    std::optional<std::vector<CodecValue>> value; // none answers null
    std::string errorMessage;                     // with the code geometryErrorCode
};

GeometryReply handleGeometryCall(HWND window, PlacementGuard& guard, std::string_view method,
                                 const std::optional<std::vector<CodecValue>>& argument);

} // namespace zuno::runner::win32
