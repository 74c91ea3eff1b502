#pragma once

#include <QString>

#include <initializer_list>
#include <vector>

namespace zuno {

// A device GStreamer sees: the id its element takes, and the name to show.
struct GstDeviceEntry {
    QString id;
    QString label;
};
// The devices of one class ("Audio/Sink", "Video/Source") in the monitor's order,
// each id read from the first of `idKeys` the device states (empty when none).
std::vector<GstDeviceEntry> gstDevices(const char* deviceClass, std::initializer_list<const char*> idKeys);

} // namespace zuno
