/*
 * Moves, measures and restores one window through Win32, and answers the channel calls that ask
 * for it. A restore request is parsed, matched against the current monitors and applied through
 * the guard, whose flag makes the minimum-size and DPI handlers stand aside while SetWindowPos
 * runs. A capture goes the other way, from the outer rectangle and the nearest monitor to a list
 * of five values.
 */
#include "runner/win32/window_placement.h"

#include "runner/win32/monitors.h"
#include "runner/win32/utf8_args.h"

namespace zuno::runner::win32 {

bool PlacementGuard::place(HWND window, const Rect& rect) {
    // SetWindowPos sends its messages to the window procedure before it returns, so both handlers
    // run while the flag is up.
    _active = true;
    const BOOL placed =
        SetWindowPos(window, nullptr, rect.left, rect.top, rect.width(), rect.height(), SWP_NOZORDER | SWP_NOACTIVATE);
    _active = false;
    return placed != 0;
}

bool fillMinimumTrackSize(HWND window, const PlacementGuard& guard, MINMAXINFO* info) {
    if (guard.active()) {
        // With the usual minimum the system would enlarge a restored rectangle smaller than it.
        info->ptMinTrackSize = {1, 1};
        return true;
    }
    const auto monitor = readMonitor(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST));
    if (!monitor)
        return false;
    const Size minimum = minimumTrackSize(*monitor);
    info->ptMinTrackSize = {minimum.width, minimum.height};
    return true;
}

void followDpiChange(HWND window, const PlacementGuard& guard, const RECT& suggested) {
    if (guard.active())
        return;
    SetWindowPos(window, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                 suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

std::optional<Placement> captureWindow(HWND window) {
    RECT outer;
    // GetWindowRect would give the minimised or maximised rectangle here, not the normal one.
    if (IsIconic(window) || IsZoomed(window) || !GetWindowRect(window, &outer))
        return std::nullopt;
    const auto monitor = readMonitor(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST));
    if (!monitor)
        return std::nullopt;
    return capturePlacement({outer.left, outer.top, outer.right, outer.bottom}, *monitor);
}

void restoreWindow(HWND window, PlacementGuard& guard, const RestoreRequest& request) {
    if (const auto target = restoreTarget(allMonitors(), request))
        guard.place(window, target->rect); // a failed move still answers null
}

GeometryReply handleGeometryCall(HWND window, PlacementGuard& guard, std::string_view method,
                                 const std::optional<std::vector<CodecValue>>& argument) {
    if (method == "capture") {
        const auto placement = captureWindow(window);
        // An empty reply has kind value and no value: the caller gets null, not an error.
        if (!placement)
            return {};
        const std::wstring name(placement->monitorName.begin(), placement->monitorName.end());
        return {GeometryReply::Kind::value,
                std::vector<CodecValue>{toUtf8(name.c_str()), placement->x, placement->y, placement->width,
                                        placement->height},
                {}};
    }
    if (method == "restore") {
        const auto parsed = parseRestore(argument);
        if (const auto* error = std::get_if<GeometryError>(&parsed))
            return {GeometryReply::Kind::error, std::nullopt, error->message};
        restoreWindow(window, guard, std::get<RestoreRequest>(parsed));
        return {};
    }
    return {GeometryReply::Kind::notImplemented, std::nullopt, {}};
}

} // namespace zuno::runner::win32
