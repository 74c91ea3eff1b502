/*
 * Reads Qt's screens into monitor records and converts rectangles between Qt's coordinates and
 * physical pixels. A screen's top-left corner is the same number in both systems, so every
 * conversion scales only the distance from that corner and the size. The lookups work on a list
 * the caller passes in and return copies, so their results outlive that list.
 */
#include "runner/screen_source.h"

#include <QGuiApplication>
#include <QScreen>

#include <cmath>

namespace zuno::runner {

namespace {

std::int32_t scaled(int length, double factor) { return static_cast<std::int32_t>(std::lround(length * factor)); }

// An empty name would make a stored placement read as absolute coordinates;
// an unnamed screen goes by its place in the list instead.
QString nameOf(const QScreen& screen, qsizetype index) {
    const QString name = screen.name();
    return name.isEmpty() ? QStringLiteral("screen %1").arg(index + 1) : name;
}

// QRect::right() and bottom() name the last pixel inside, one less than the exclusive edges of
// Rect, so the edges come from the width and height.
Rect rectOf(const QRect& r) { return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }

} // namespace

std::vector<MonitorRecord> QtScreenSource::monitors() const {
    std::vector<MonitorRecord> monitors;
    const QScreen* primary = QGuiApplication::primaryScreen();
    const auto screens = QGuiApplication::screens();
    for (qsizetype i = 0; i < screens.size(); ++i) {
        const QScreen* screen = screens[i];
        const double s = screen->devicePixelRatio();
        const QRect full = screen->geometry();
        const QRect work = screen->availableGeometry();
        // The work area's offset is scaled, not its position. For a screen at left 1920 with ratio
        // 1.5 and a dock 40 wide on its left, Qt gives 1960 and the record gets 1920 + 60 = 1980.
        const std::int32_t workLeft = full.left() + scaled(work.left() - full.left(), s);
        const std::int32_t workTop = full.top() + scaled(work.top() - full.top(), s);
        MonitorRecord record{
            {full.left(), full.top(), full.left() + scaled(full.width(), s), full.top() + scaled(full.height(), s)},
            {workLeft, workTop, workLeft + scaled(work.width(), s), workTop + scaled(work.height(), s)},
            s > 0 ? s : 1.0,
            screen == primary,
            nameOf(*screen, i).toStdU16String()};
        if (record.work.width() > 0 && record.work.height() > 0)
            monitors.push_back(std::move(record));
    }
    return monitors;
}

// On a monitor at left 1920 with scale 1.5, physical 2070 becomes 1920 + 150 / 1.5 = 2020.
// Position and size are rounded separately, so a round trip through physicalRect can differ by a
// pixel.
QRect logicalRect(const MonitorRecord& monitor, const Rect& physical) {
    const double s = monitor.scale;
    const int left = monitor.monitor.left + static_cast<int>(std::lround((physical.left - monitor.monitor.left) / s));
    const int top = monitor.monitor.top + static_cast<int>(std::lround((physical.top - monitor.monitor.top) / s));
    return QRect(left, top, static_cast<int>(std::lround(physical.width() / s)),
                 static_cast<int>(std::lround(physical.height() / s)));
}

Rect physicalRect(const MonitorRecord& monitor, const QRect& logical) {
    const double s = monitor.scale;
    const std::int32_t left = monitor.monitor.left + scaled(logical.left() - monitor.monitor.left, s);
    const std::int32_t top = monitor.monitor.top + scaled(logical.top() - monitor.monitor.top, s);
    return {left, top, left + scaled(logical.width(), s), top + scaled(logical.height(), s)};
}

std::optional<MonitorRecord> monitorUnder(const std::vector<MonitorRecord>& monitors, const QRect& logical) {
    // Compared in Qt's coordinates: each monitor's area as Qt sees it.
    std::vector<MonitorRecord> areas = monitors;
    // Only the copies change, and only their monitor area, so that nearestMonitor compares like
    // with like.
    for (MonitorRecord& m : areas)
        m.monitor = rectOf(logicalRect(m, m.monitor));
    const MonitorRecord* nearest = nearestMonitor(areas, rectOf(logical));
    if (!nearest)
        return std::nullopt;
    // nearest points into the copies, which keep the order of the input; its index finds the
    // untouched record with physical pixels.
    return monitors[static_cast<std::size_t>(nearest - areas.data())];
}

std::optional<MonitorRecord> primaryMonitor(const std::vector<MonitorRecord>& monitors) {
    for (const MonitorRecord& m : monitors)
        if (m.primary)
            return m;
    // No record is marked primary when monitors() left the primary screen out for its empty work
    // area; the first one then stands in.
    if (monitors.empty())
        return std::nullopt;
    return monitors.front();
}

} // namespace zuno::runner
