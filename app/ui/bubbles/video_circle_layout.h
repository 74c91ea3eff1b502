#pragma once

#include "ui/bubbles/special_bubble_layout.h"

class QPainter;

namespace zuno {

inline constexpr const char* kCircleToggleTap = "circle.toggle";
inline constexpr const char* kCircleFullscreenTap = "circle.fullscreen";

// The small full-screen button at the bottom right of a round video.
void paintCircleFullscreenButton(QPainter& p, const QRectF& box);

// A sent round video: a column at the sender's side with the author's name,
// the circle (its first frame, else a camera; a placeholder once the file
// expired, then the caption), the reaction chips and the time.
SpecialItem layoutVideoCircle(const ChatEntry& entry, const BubbleContext& context, int width);
// A round video still uploading: a 200-wide circle with a camera and its send
// state, ringed in the error colour once the send failed; then the time.
SpecialItem layoutPendingCircle(const ChatEntry& entry, const BubbleContext& context, int width);

} // namespace zuno
