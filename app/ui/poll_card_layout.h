#pragma once

#include "ui/special_bubble_layout.h"

namespace zuno {

// A sent poll: its question under the poll's icon, until the poll bubble takes its place.
SpecialItem layoutPollCard(const ChatEntry& entry, const BubbleContext& context, int width);

} // namespace zuno
