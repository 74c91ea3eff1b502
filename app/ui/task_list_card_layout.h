#pragma once

#include "ui/special_bubble_layout.h"

namespace zuno {

// A sent task list: its title under the list's icon, until the task-list bubble takes its place.
SpecialItem layoutTaskListCard(const ChatEntry& entry, const BubbleContext& context, int width);

} // namespace zuno
