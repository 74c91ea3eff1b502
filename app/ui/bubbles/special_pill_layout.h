#pragma once

#include "ui/bubbles/special_bubble_layout.h"

namespace zuno {

// A system line: its text centred in a rounded pill in the middle of the list.
SpecialItem layoutSystemPill(const ChatEntry& entry, const BubbleContext& context, int width);
// A call event: the camera or telephone icon and the call's label in a pill.
SpecialItem layoutCallPill(const ChatEntry& entry, const BubbleContext& context, int width);

} // namespace zuno
