/*
 * Stands in for the system's monitors: a test fills or changes the public list, and each call of
 * monitors() returns a copy of it as it is then.
 */
#pragma once

#include "runner/screen_source.h"

#include <vector>

namespace testsupport {

// Monitors as a test lays them out.
class FakeScreens final : public zuno::runner::ScreenSource {
public:
    std::vector<zuno::runner::MonitorRecord> list;
    std::vector<zuno::runner::MonitorRecord> monitors() const override { return list; }
};

inline zuno::runner::MonitorRecord fakeMonitor(zuno::runner::Rect full, zuno::runner::Rect work, double scale,
                                               bool primary, std::u16string name) {
    return {full, work, scale, primary, std::move(name)};
}

} // namespace testsupport
