/*
 * Ties channel posts to comment threads in the channel's discussion group. openThread stores a
 * copy of the post in the group as the thread's root and returns meta naming that root by chat id
 * and seq. It does not write that meta to the post, and until the post carries it no comment can
 * be matched to it. threadOf climbs a message's replies until it meets a root, and countComment
 * uses that climb to raise the post's count and send the new meta to the channel's members. Roots
 * have no index of their own: a lookup scans the channel's messages.
 */
#include "devserver/loopback_post_threads.h"

#include "devserver/loopback_state.h"

#include <optional>
#include <set>

namespace testsupport {
namespace post_threads {

namespace v1 = zuno::v1;

namespace {

bool isPost(const v1::Message& message) {
    return !message.deleted() && message.kind() != v1::MESSAGE_KIND_SYSTEM && message.kind() != v1::MESSAGE_KIND_CALL;
}

// The channel whose discussion group this is, if any.
LoopbackChats::ChatRecord* channelOf(LoopbackState& state, qint64 discussionId) {
    // The first channel naming the group wins. The list hands out const records, so the writable
    // one is fetched again by id.
    for (const auto* chat : state.chats.all())
        if (chat->chat.type() == v1::CHAT_TYPE_CHANNEL && chat->chat.discussion_chat_id() == discussionId)
            return state.chats.find(chat->chat.id());
    return nullptr;
}

const LoopbackChats::ChatRecord* channelOf(const LoopbackState& state, qint64 discussionId) {
    for (const auto* chat : state.chats.all())
        if (chat->chat.type() == v1::CHAT_TYPE_CHANNEL && chat->chat.discussion_chat_id() == discussionId)
            return chat;
    return nullptr;
}

// Where in the channel the post whose thread root this seq is stands.
std::optional<size_t> postIndexOfRoot(const LoopbackChats::ChatRecord& channel, qint64 discussionId, qint64 rootSeq) {
    for (size_t i = 0; i < channel.messages.size(); ++i) {
        const v1::Message& message = channel.messages[i];
        if (message.has_post_meta() && message.post_meta().thread_chat_id() == discussionId &&
            message.post_meta().thread_seq() == rootSeq)
            return i;
    }
    return std::nullopt;
}

v1::Message* postOfRoot(LoopbackChats::ChatRecord& channel, qint64 discussionId, qint64 rootSeq) {
    const auto at = postIndexOfRoot(channel, discussionId, rootSeq);
    // Searching reads by index, and only a post that was found is opened for change through
    // edit().
    return at ? &channel.messages.edit(*at) : nullptr;
}

bool isRoot(const LoopbackChats::ChatRecord& channel, qint64 discussionId, qint64 seq) {
    return postIndexOfRoot(channel, discussionId, seq).has_value();
}

} // namespace

std::optional<v1::ChannelPostMeta> openThread(LoopbackState& state, const LoopbackChats::ChatRecord& channel,
                                              const v1::Message& post) {
    // A post that already has meta is turned away, so passing it twice does not put a second root
    // into the group.
    if (channel.chat.type() != v1::CHAT_TYPE_CHANNEL || channel.chat.discussion_chat_id() == 0 || !isPost(post) ||
        post.has_post_meta())
        return std::nullopt;
    auto* discussion = state.chats.find(channel.chat.discussion_chat_id());
    if (!discussion)
        return std::nullopt;
    // The root repeats the post in the group, where the comments answer it.
    v1::Message root;
    root.set_sender_id(post.sender_id());
    root.set_kind(post.kind());
    root.set_text(post.text());
    *root.mutable_entities() = post.entities();
    if (post.has_attachment())
        *root.mutable_attachment() = post.attachment();
    // The seq is taken from the stored message, as the root built above sets none.
    const v1::Message& stored = state.store(*discussion, std::move(root));
    v1::ChannelPostMeta meta;
    meta.set_chat_id(channel.chat.id());
    meta.set_thread_chat_id(discussion->chat.id());
    meta.set_thread_seq(stored.seq());
    meta.set_comments_count(0);
    return meta;
}

qint64 threadOf(const LoopbackState& state, const LoopbackChats::ChatRecord& discussion, const v1::Message& message) {
    const auto* channel = channelOf(state, discussion.chat.id());
    if (!channel)
        return 0;
    std::set<qint64> seen; // a reply chain never loops, but stored state is not trusted
    qint64 target = message.reply_to_seq();
    // Say the root is 5, comment 7 answers 5 and message 9 answers 7. For 9 the target is first 7,
    // no root, then 5, which is returned. A seq met twice ends the loop with 0.
    while (target > 0 && seen.insert(target).second) {
        // Tested before the parent is looked up, so the climb still ends here when message() does
        // not find the root.
        if (isRoot(*channel, discussion.chat.id(), target))
            return target;
        const v1::Message* parent = discussion.message(target);
        if (!parent)
            return 0;
        target = parent->reply_to_seq();
    }
    return 0;
}

void countComment(LoopbackState& state, const LoopbackChats::ChatRecord& discussion, const v1::Message& comment) {
    // A root answers nothing, so this check also keeps it from being counted as a comment.
    if (discussion.chat.type() != v1::CHAT_TYPE_GROUP || !isPost(comment) || comment.reply_to_seq() <= 0)
        return;
    const qint64 root = threadOf(state, discussion, comment);
    if (root == 0)
        return;
    auto* channel = channelOf(state, discussion.chat.id());
    v1::Message* post = channel ? postOfRoot(*channel, discussion.chat.id(), root) : nullptr;
    if (!post)
        return;
    auto* meta = post->mutable_post_meta();
    meta->set_comments_count(meta->comments_count() + 1);
    for (qint64 member : channel->memberIds()) {
        v1::Update update;
        update.set_kind(v1::UPDATE_KIND_CHANNEL_POST_META);
        update.set_chat_id(channel->chat.id());
        *update.mutable_channel_post_meta() = *meta;
        state.logAndPush(member, std::move(update));
    }
}

} // namespace post_threads
} // namespace testsupport
