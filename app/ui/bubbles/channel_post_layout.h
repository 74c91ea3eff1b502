#pragma once

#include "ui/bubbles/special_bubble_layout.h"

namespace zuno {

// A channel's entry as a post card, always at the left: the channel's avatar
// and name, the post's media, its text (or "post deleted"), the reactions and
// a footer with the comments button and the time. A deleted post keeps its
// header and time only.
// The tap on a post's comments button.
inline constexpr const char* kPostCommentsTap = "post.comments";
// A tap on a post's text while a spoiler in it is hidden: the feed reveals the post's spoilers.
inline constexpr const char* kPostSpoilersTap = "post.spoilers";

// The label of the post's comments button, "Comments (n)" with the thread's
// count, when the post shows one: it has a discussion thread and is not deleted.
std::optional<QString> postCommentsLabel(const ChatEntry& entry, const v1::ChannelPostMeta* meta);

SpecialItem layoutChannelPost(const ChatEntry& entry, const BubbleContext& context, int width);

} // namespace zuno
