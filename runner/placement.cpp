/*
 * Does the arithmetic of saving and restoring a window's place, without touching a window. Saved
 * placements are in logical units, monitor rectangles in physical pixels, and the monitor's scale
 * converts between them. On restore, parseRestore checks the message, chooseMonitor picks a
 * monitor and fitIntoWorkArea scales the rectangle and clamps it to that monitor's work area;
 * capturePlacement goes the other way. The first-start rectangle and the minimum size pass through
 * the same clamping.
 */
#include "runner/placement.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zuno::runner {

namespace {

// The side of the rectangle: at least 1, at most the span, the upper bound winning.
// A NaN ends at the span, so nothing undefined reaches the integer conversion.
double fitSide(double wanted, double span) {
    const double rounded = std::round(wanted); // halves away from zero
    double side = rounded;
    if (!(side >= 1))
        side = 1;
    // Tests the rounded value, not side: a NaN has already become 1 in side and would pass as a
    // valid length.
    if (!(rounded <= span))
        side = span;
    return side;
}

// Kept from going past the far edge first, then from going before the near edge.
double fitStart(double wanted, double origin, double low, double high, double side) {
    // With a side no longer than the area, high - side is not below low, so one correction is
    // enough. For low 0, high 1920 and side 1280, a wanted 800 becomes 640. The negated test also
    // sends a NaN there.
    double start = std::round(wanted) + origin;
    if (!(start <= high - side))
        start = high - side;
    else if (start < low)
        start = low;
    return start;
}

double overlapLength(double aLow, double aHigh, double bLow, double bHigh) {
    const double length = std::min(aHigh, bHigh) - std::max(aLow, bLow);
    return length > 0 ? length : 0;
}

// Distance between two ranges on one axis, 0 when they touch or overlap.
std::int64_t gap(std::int64_t aLow, std::int64_t aHigh, std::int64_t bLow, std::int64_t bHigh) {
    if (aHigh < bLow)
        return bLow - aHigh;
    if (bHigh < aLow)
        return aLow - bHigh;
    return 0;
}

bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

} // namespace

// Sides come first because the start positions depend on them. At scale 1.5 in a work area of 1920
// by 1040 at the origin, 1280 by 720 at (10, 10) scales to 1920 by 1080 at (15, 15) and ends as
// 1920 by 1040 at (0, 0). With relative set, x and y count from the work area's corner, otherwise
// from the desktop's origin.
Rect fitIntoWorkArea(const MonitorRecord& monitor, double x, double y, double width, double height, bool relative) {
    const Rect& area = monitor.work;
    const double s = monitor.scale;
    const double w = fitSide(s * width, area.width());
    const double h = fitSide(s * height, area.height());
    const double left = fitStart(s * x, relative ? area.left : 0, area.left, area.right, w);
    const double top = fitStart(s * y, relative ? area.top : 0, area.top, area.bottom, h);
    return {static_cast<std::int32_t>(left), static_cast<std::int32_t>(top), static_cast<std::int32_t>(left + w),
            static_cast<std::int32_t>(top + h)};
}

// Only the size is used. At scale 1.5 it is 630 by 900, or 630 by 800 if the work area is just 800
// high.
Size minimumTrackSize(const MonitorRecord& monitor) {
    const Rect r = fitIntoWorkArea(monitor, 0, 0, 420, 600, true);
    return {r.width(), r.height()};
}

Rect initialWindowRect(const MonitorRecord& primary) { return fitIntoWorkArea(primary, 10, 10, 1280, 720, true); }

// The largest overlap wins, and the earlier monitor on a tie. The result points into the caller's
// vector and is null for an empty one.
const MonitorRecord* nearestMonitor(const std::vector<MonitorRecord>& monitors, const Rect& rect) {
    const MonitorRecord* best = nullptr;
    std::int64_t bestArea = 0;
    for (const MonitorRecord& m : monitors) {
        // Each length is cut to 0 on its own, or two negative ones, such as -10 and -20, would
        // multiply to a positive area.
        const std::int64_t w = std::max<std::int64_t>(
            0, std::int64_t{std::min(rect.right, m.monitor.right)} - std::max(rect.left, m.monitor.left));
        const std::int64_t h = std::max<std::int64_t>(
            0, std::int64_t{std::min(rect.bottom, m.monitor.bottom)} - std::max(rect.top, m.monitor.top));
        if (w * h > bestArea) {
            bestArea = w * h;
            best = &m;
        }
    }
    if (best)
        return best;
    // Outside every monitor: the one with the smallest gap.
    std::int64_t bestGap = std::numeric_limits<std::int64_t>::max();
    for (const MonitorRecord& m : monitors) {
        const std::int64_t dx = gap(rect.left, rect.right, m.monitor.left, m.monitor.right);
        const std::int64_t dy = gap(rect.top, rect.bottom, m.monitor.top, m.monitor.bottom);
        // Squared distances order the same way as real ones: 100 across and 50 down gives 12500.
        if (dx * dx + dy * dy < bestGap) {
            bestGap = dx * dx + dy * dy;
            best = &m;
        }
    }
    return best;
}

// The inverse of fitIntoWorkArea with relative set: at scale 1.5, a window at 250 on a work area
// starting at 100 is saved as 100, and 1.5 * 100 + 100 gives 250 again. Widening to 64 bits keeps
// the subtraction from overflowing.
Placement capturePlacement(const Rect& window, const MonitorRecord& monitor) {
    const double s = monitor.scale;
    return {monitor.deviceName,
            static_cast<double>(std::int64_t{window.left} - monitor.work.left) / s,
            static_cast<double>(std::int64_t{window.top} - monitor.work.top) / s,
            static_cast<double>(window.width()) / s,
            static_cast<double>(window.height()) / s};
}

std::variant<RestoreRequest, GeometryError> parseRestore(const std::optional<std::vector<CodecValue>>& argument) {
    if (!argument || argument->size() != 5 || !std::holds_alternative<std::string>((*argument)[0]))
        return GeometryError{std::string(expectedPlacementMessage)};
    double numbers[4];
    for (int i = 0; i < 4; ++i) {
        const double* value = std::get_if<double>(&(*argument)[i + 1]);
        const bool isSize = i >= 2;
        // Positions may be negative, on a monitor left of or above the origin for instance; sizes
        // must be above zero.
        if (!value || !std::isfinite(*value) || (isSize && !(*value > 0)))
            return GeometryError{std::string(invalidBoundsMessage)};
        numbers[i] = *value;
    }
    return RestoreRequest{utf16FromUtf8(std::get<std::string>((*argument)[0])), numbers[0], numbers[1], numbers[2],
                          numbers[3]};
}

// A name match returns at once. If the name is not found, every score stays 0, so the primary
// monitor wins, or the first one if none is primary.
const MonitorRecord* chooseMonitor(const std::vector<MonitorRecord>& monitors, const RestoreRequest& request) {
    const bool named = !request.monitorName.empty();
    const MonitorRecord* choice = nullptr;
    double bestScore = -1;
    for (const MonitorRecord& m : monitors) {
        if (named && m.deviceName == request.monitorName)
            return &m;
        double score = 0;
        if (!named) {
            // In this monitor's own scale, and against its whole area, not just the work area.
            const double g = m.scale;
            const double left = g * request.x;
            const double top = g * request.y;
            const double w = overlapLength(left, left + g * request.width, m.monitor.left, m.monitor.right);
            const double h = overlapLength(top, top + g * request.height, m.monitor.top, m.monitor.bottom);
            // Dividing by the squared scale makes monitors comparable: a fully covered 800 by 600
            // request at scale 2 overlaps 1600 by 1200 pixels, yet scores 480000 as it would at
            // scale 1.
            score = w * h / (g * g);
        }
        if (score > bestScore || (score == bestScore && m.primary)) {
            choice = &m;
            bestScore = score;
        }
    }
    return choice;
}

std::optional<RestoreTarget> restoreTarget(const std::vector<MonitorRecord>& monitors, const RestoreRequest& request) {
    const MonitorRecord* monitor = chooseMonitor(monitors, request);
    if (!monitor)
        return std::nullopt;
    // Depends on the request having a name, not on that monitor being found: on a fallback monitor
    // the offsets count from its own work area.
    const bool relative = !request.monitorName.empty();
    return RestoreTarget{*monitor, fitIntoWorkArea(*monitor, request.x, request.y, request.width, request.height,
                                                  relative)};
}

std::u16string utf16FromUtf8(std::string_view utf8) {
    std::u16string out;
    // Enough for the whole result, since no input byte yields more than one UTF-16 unit.
    out.reserve(utf8.size());
    const auto byteAt = [&](std::size_t i) { return static_cast<unsigned char>(utf8[i]); };
    std::size_t i = 0;
    while (i < utf8.size()) {
        const unsigned char lead = byteAt(i);
        // Stays 0 for a byte that cannot start a sequence, which marks it malformed below.
        int length = 0;
        char32_t point = 0;
        unsigned char low = 0x80, high = 0xBF; // allowed range of the second byte
        if (lead < 0x80) {
            length = 1;
            point = lead;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            point = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            point = lead & 0x0F;
            if (lead == 0xE0)
                low = 0xA0; // no overlong forms
            if (lead == 0xED)
                high = 0x9F; // no surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            point = lead & 0x07;
            if (lead == 0xF0)
                low = 0x90;
            if (lead == 0xF4)
                high = 0x8F; // nothing past U+10FFFF
        }
        bool wellFormed = length > 0 && i + length <= utf8.size();
        for (int k = 1; wellFormed && k < length; ++k) {
            const unsigned char next = byteAt(i + k);
            if (!isContinuation(next) || (k == 1 && (next < low || next > high)))
                wellFormed = false;
            else
                point = (point << 6) | (next & 0x3F);
        }
        if (!wellFormed) {
            // Only one byte is skipped, so decoding resumes at the next: a cut-off E2 82 yields
            // two replacement characters.
            out.push_back(u'\uFFFD');
            ++i;
            continue;
        }
        // Points past U+FFFF need a surrogate pair: U+1F600 leaves 0xF600, which splits into D83D
        // and DE00.
        if (point >= 0x10000) {
            point -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (point >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (point & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(point));
        }
        i += length;
    }
    return out;
}

} // namespace zuno::runner
