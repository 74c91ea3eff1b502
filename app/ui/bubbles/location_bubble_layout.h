#pragma once

#include "ui/bubbles/special_bubble_layout.h"

#include "zuno/v1/model.pb.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace zuno {

class MapTileSource;

// What a sent location's bubble shows besides its entry; the conversation
// screen keeps it per sequence number.
struct LocationBubbleState {
    std::optional<v1::LocationSnapshot> snapshot;
    bool loading = false;  // the first fetch still runs
    bool stopping = false; // a stop waits for its answer
    std::optional<QString> address;
    bool addressFailed = false;
    QDateTime now;
    MapTileSource* tiles = nullptr; // the app's when null
};

inline constexpr char kLocationOpenAction[] = "location.open";
inline constexpr char kLocationStopAction[] = "location.stop";

// A card at most 320 wide: a still map with a pin (a tap opens the map
// viewer), the live status with the time left and, for my own live location,
// "Stop", the short address and the accuracy and time. While the first fetch
// runs a small card with a progress circle; without a location the entry's text.
SpecialItem layoutLocationBubble(const ChatEntry& entry, const BubbleContext& context, int width,
                                 const LocationBubbleState& state);

} // namespace zuno
