#pragma once

#include "runner/placement.h"

#include <QRect>

#include <optional>
#include <vector>

namespace zuno::runner {

// The desktop's monitors in physical pixels; tests give their own.
class ScreenSource {
public:
    virtual ~ScreenSource() = default;
    virtual std::vector<MonitorRecord> monitors() const = 0;
};

// Qt's screens, each area scaled by its device pixel ratio; screens without a
// usable area are left out, and one without a name is called "screen N" after
// its place in Qt's list.
class QtScreenSource final : public ScreenSource {
public:
    std::vector<MonitorRecord> monitors() const override;
};

// Qt keeps each screen's top-left corner in physical pixels and measures from
// there in logical pixels; these convert on one monitor.
QRect logicalRect(const MonitorRecord& monitor, const Rect& physical);
Rect physicalRect(const MonitorRecord& monitor, const QRect& logical);

// The monitor that shows most of a rectangle in Qt's coordinates, else the
// nearest; none without monitors.
std::optional<MonitorRecord> monitorUnder(const std::vector<MonitorRecord>& monitors, const QRect& logical);

// The primary monitor, else the first; none without monitors.
std::optional<MonitorRecord> primaryMonitor(const std::vector<MonitorRecord>& monitors);

} // namespace zuno::runner
