#pragma once

// The comment threads of channel posts: a post in a channel with a discussion
// group gets a thread root there, and every message of the group that answers
// the root, or a comment of it, counts as a comment of the post.

#include "devserver/loopback_chats.h"

#include <optional>

namespace testsupport {

class LoopbackState;

namespace post_threads {

// Posts the root of a new post's thread into the channel's discussion group
// and gives the post's meta (without the post's own seq); none when the
// channel has no discussion group or the message is no post.
std::optional<zuno::v1::ChannelPostMeta> openThread(LoopbackState& state, const LoopbackChats::ChatRecord& channel,
                                                     const zuno::v1::Message& post);
// The thread root a message of a discussion group belongs to, following its
// replies upwards; 0 when it answers no thread.
qint64 threadOf(const LoopbackState& state, const LoopbackChats::ChatRecord& discussion, const zuno::v1::Message& message);
// A new comment raises its post's comment count, and the channel's members hear of it.
void countComment(LoopbackState& state, const LoopbackChats::ChatRecord& discussion, const zuno::v1::Message& comment);

} // namespace post_threads
} // namespace testsupport
