#pragma once

#include "ui/special_bubble_layout.h"

namespace zuno {

// A channel's entry as a post card, always at the left: the channel's avatar
// and name, the post's media, its text (or "post deleted"), the reactions and
// the time. A deleted post keeps its header and time only.
// The tap on a post's comments line.
inline constexpr const char* kPostCommentsTap = "post.comments";
// A tap on a post's text while a spoiler in it is hidden: the feed reveals the post's spoilers.
inline constexpr const char* kPostSpoilersTap = "post.spoilers";

SpecialItem layoutChannelPost(const ChatEntry& entry, const BubbleContext& context, int width);

} // namespace zuno
