#pragma once

#include "ui/special_bubble_layout.h"

namespace zuno {

// A sent round video: a column at the sender's side with the author's name,
// the circle (its first frame, else a camera; a placeholder once the file
// expired, then the caption), the reaction chips and the time.
SpecialItem layoutVideoCircle(const ChatEntry& entry, const BubbleContext& context, int width);
// A round video still uploading: a 200-wide circle with a camera and its send
// state, ringed in the error colour once the send failed; then the time.
SpecialItem layoutPendingCircle(const ChatEntry& entry, const BubbleContext& context, int width);

} // namespace zuno
