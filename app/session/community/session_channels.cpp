// ZunoSession's channel actions: joining, posts, statistics.
#include "session/session_private.h"

namespace zuno {

// Passes the session's channel calls on to the channel actions in its private part, adding no
// checks, state or error handling. These methods are not coroutines themselves: they return the
// task they receive, so results and failures reach the caller through it unchanged. Strings,
// posts, times and entity lists come in by value and are moved on.
QCoro::Task<ChannelJoin> ZunoSession::joinChannel(QString username) {
    return d->channelActions.joinChannel(std::move(username));
}

QCoro::Task<v1::ChannelPreview> ZunoSession::previewChannel(QString username) {
    return d->channelActions.previewChannel(std::move(username));
}

QCoro::Task<std::vector<v1::Chat>> ZunoSession::searchChannels(QString query) {
    return d->channelActions.searchChannels(std::move(query));
}

// A discussionChatId of 0 is passed on as it is and means unlinking.
QCoro::Task<> ZunoSession::linkDiscussion(qint64 chatId, qint64 discussionChatId) {
    return d->channelActions.linkDiscussion(chatId, discussionChatId);
}

// An invalid time is refused further down with ArgumentError, not here.
QCoro::Task<> ZunoSession::schedulePost(qint64 chatId, PostContent post, QDateTime publishAt) {
    return d->channelActions.schedulePost(chatId, std::move(post), std::move(publishAt));
}

QCoro::Task<> ZunoSession::cancelScheduledPost(qint64 chatId, qint64 postId) {
    return d->channelActions.cancelScheduledPost(chatId, postId);
}

QCoro::Task<> ZunoSession::suggestPost(qint64 chatId, PostContent post) {
    return d->channelActions.suggestPost(chatId, std::move(post));
}

// The post is named by postId here but by seq in editPost; both are qint64, so the compiler does
// not catch a mix-up.
QCoro::Task<> ZunoSession::decideSuggestedPost(qint64 chatId, qint64 postId, bool approve, QString newText) {
    return d->channelActions.decideSuggestedPost(chatId, postId, approve, std::move(newText));
}

QCoro::Task<v1::Message> ZunoSession::editPost(qint64 chatId, qint64 seq, QString text,
                                               std::optional<v1::Attachment> attachment, bool removeAttachment,
                                               std::vector<v1::Entity> entities) {
    return d->channelActions.editPost(chatId, seq, std::move(text), std::move(attachment), removeAttachment,
                                      std::move(entities));
}

QCoro::Task<std::vector<v1::ScheduledPostInfo>> ZunoSession::listScheduledPosts(qint64 chatId) {
    return d->channelActions.listScheduledPosts(chatId);
}

QCoro::Task<std::vector<v1::SuggestedPostInfo>> ZunoSession::listSuggestedPosts(qint64 chatId) {
    return d->channelActions.listSuggestedPosts(chatId);
}

QCoro::Task<v1::AdminLog> ZunoSession::adminLog(qint64 chatId) { return d->channelActions.adminLog(chatId); }

QCoro::Task<v1::ChannelStats> ZunoSession::channelStats(qint64 chatId) {
    return d->channelActions.channelStats(chatId);
}

} // namespace zuno
