#pragma once

#include "ui/bubbles/special_bubble_layout.h"

namespace zuno {

// A sent location: the place's name under a pin, until the location bubble takes its place.
SpecialItem layoutLocationCard(const ChatEntry& entry, const BubbleContext& context, int width);

} // namespace zuno
