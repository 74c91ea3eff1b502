#pragma once

// Where the main window goes: its first rectangle, its minimum size, and the
// placement that the app stores and sends back. Plain C++ without Qt, so the
// Qt host and the Win32 host share one set of rules. Rectangles are physical
// pixels; sizes and positions that the app sees are logical pixels of a monitor.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace zuno::runner {

struct Rect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;

    std::int32_t width() const { return right - left; }
    std::int32_t height() const { return bottom - top; }
    bool operator==(const Rect&) const = default;
};

struct Size {
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool operator==(const Size&) const = default;
};

struct MonitorRecord {
    Rect monitor;                // the whole monitor
    Rect work;                   // without task bars and docks
    double scale = 1.0;          // physical pixels per logical pixel
    bool primary = false;
    std::u16string deviceName;   // as the system names it
};

// A rectangle of logical pixels (from the work area's corner when `relative`)
// turned into physical pixels that lie inside the work area: at least 1 by 1,
// cut to the work area's size, pushed back inside it.
Rect fitIntoWorkArea(const MonitorRecord& monitor, double x, double y, double width, double height, bool relative);

// 420 by 600 logical pixels on that monitor, cut to its work area.
Size minimumTrackSize(const MonitorRecord& monitor);

// The first rectangle of the main window: 10, 10 from the work area's corner, 1280 by 720.
Rect initialWindowRect(const MonitorRecord& primary);

// The monitor that shows the largest part of the rectangle; when none shows any,
// the nearest one. Null only for an empty list.
const MonitorRecord* nearestMonitor(const std::vector<MonitorRecord>& monitors, const Rect& rect);

// The placement of a window as the app stores it: the monitor's name and the
// outer rectangle in that monitor's logical pixels, from its work area's corner.
struct Placement {
    std::u16string monitorName;
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
};

Placement capturePlacement(const Rect& window, const MonitorRecord& monitor);

// One value of the channel's codec, as far as a placement cares.
struct OtherValue {
    bool operator==(const OtherValue&) const = default;
};
using CodecValue = std::variant<OtherValue, std::string /* UTF-8 */, double, std::int64_t>;

inline constexpr std::string_view geometryErrorCode = "geometry";
inline constexpr std::string_view expectedPlacementMessage = "Expected monitor and four dimensions";
inline constexpr std::string_view invalidBoundsMessage = "Invalid window bounds";

struct GeometryError {
    std::string message; // one of the two above; the code is always geometryErrorCode
};

// A checked "restore" argument. An empty name means absolute desktop coordinates.
struct RestoreRequest {
    std::u16string monitorName;
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
};

// `argument` is empty when it is missing or not a list.
std::variant<RestoreRequest, GeometryError> parseRestore(const std::optional<std::vector<CodecValue>>& argument);

// The named monitor; for a name that is gone the primary one (else the first);
// for no name the one that shows most of the window, ties to the primary one.
const MonitorRecord* chooseMonitor(const std::vector<MonitorRecord>& monitors, const RestoreRequest& request);

struct RestoreTarget {
    MonitorRecord monitor;
    Rect rect;
};

// Where "restore" puts the window; none without monitors.
std::optional<RestoreTarget> restoreTarget(const std::vector<MonitorRecord>& monitors, const RestoreRequest& request);

// UTF-8 to UTF-16; every byte that is not part of a well-formed sequence
// becomes U+FFFD, so a broken name never matches a real one.
std::u16string utf16FromUtf8(std::string_view utf8);

} // namespace zuno::runner
