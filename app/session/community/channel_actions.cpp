/*
 * Sends channel requests to the server and brings the local model up to date where an answer
 * changes a chat or message held here. joinChannel(), linkDiscussion() and editPost() write to the
 * model, so they take a ReplyGuard before sending and check it after the wait. The other methods
 * only pass an answer or a failure to the caller and need no guard. Each method starts with
 * require(), apart from schedulePost(), which checks its time first.
 */
#include "session/community/channel_actions.h"

#include "core/errors.h"
#include "domain/account_rules.h"
#include "protocol/connection.h"
#include "session/model_state.h"
#include "session/session_context.h"
#include "session/sync/update_applier.h"
#include "store/local_db.h"

namespace zuno {

// Ties a guard to the connection that is asked. Take it before the request goes out, so that it
// describes the moment of asking.
ReplyGuard ChannelActions::_guard(ZunoConnection& asked) const {
    return ReplyGuard(_connection, _scope, _state, &asked);
}

// ---- finding and joining ----

QCoro::Task<ChannelJoin> ChannelActions::joinChannel(QString username) {
    auto& connection = _connection.require();
    const ReplyGuard asked = _guard(connection);
    auto request = connection.joinChannel(withoutAt(username));
    const v1::JoinChannelResult result = co_await std::move(request);
    // Copied out before the guard is checked: the caller learns how the join went even when the
    // model may no longer be touched.
    const ChannelJoin join{.chatId = result.chat().id(), .joined = result.joined(), .requested = result.requested()};
    if (!asked.stillCurrent())
        co_return join;
    auto& model = _state.model();
    // A channel already known keeps its object: updates have kept it current.
    if (join.joined && join.chatId != 0 && !model.chats.contains(join.chatId)) {
        // Reached only for a completed join with a real id; a chat missing from the answer reads
        // as id 0. A join that was merely requested leaves the model as it is.
        model.chats[join.chatId] = result.chat();
        model.changes.chat(ModelChanges::Kind::added, join.chatId);
        _applier.markChatAdded(join.chatId);
        if (auto* db = _scope.db())
            db->upsertChat(result.chat());
    }
    _notifier.notify();
    co_return join;
}

// The name is taken by value, because the coroutine can outlive the caller's string.
QCoro::Task<v1::ChannelPreview> ChannelActions::previewChannel(QString username) {
    auto& connection = _connection.require();
    auto request = connection.previewChannel(withoutAt(username));
    co_return co_await std::move(request);
}

QCoro::Task<std::vector<v1::Chat>> ChannelActions::searchChannels(QString query) {
    auto& connection = _connection.require();
    auto request = connection.searchChannels(query);
    const v1::SearchChannelsResult result = co_await std::move(request);
    // Copies the chats to the caller only. Found channels do not enter the model, so a search
    // never adds to the chat list.
    co_return std::vector<v1::Chat>(result.chats().begin(), result.chats().end());
}

QCoro::Task<> ChannelActions::linkDiscussion(qint64 chatId, qint64 discussionChatId) {
    auto& connection = _connection.require();
    const ReplyGuard asked = _guard(connection);
    auto request = connection.linkDiscussion(chatId, discussionChatId);
    co_await std::move(request);
    if (!asked.stillCurrent())
        co_return;
    auto& chats = _state.model().chats;
    // Only a channel the model holds is updated. For an unknown one the server has the link and
    // nothing is stored here.
    if (auto channel = chats.find(chatId); channel != chats.end()) {
        channel->second.set_discussion_chat_id(discussionChatId);
        _state.model().changes.chat(ModelChanges::Kind::changed, chatId);
        if (auto* db = _scope.db())
            db->upsertChat(channel->second);
    }
    _notifier.notify();
}

// ---- posts ----

QCoro::Task<> ChannelActions::schedulePost(qint64 chatId, PostContent post, QDateTime publishAt) {
    // Checked before the connection, so a bad time is reported as such even while offline.
    if (!publishAt.isValid())
        throw ArgumentError(QStringLiteral("schedulePost: the publication time is not a valid time"));
    auto& connection = _connection.require();
    // toUTC() keeps the instant and changes only its notation: 15:00 at UTC+3 is sent as 12:00
    // UTC.
    auto request = connection.schedulePost(std::move(post.attachment), chatId, post.kind, publishAt.toUTC(), post.text);
    co_await std::move(request);
}

QCoro::Task<> ChannelActions::cancelScheduledPost(qint64 chatId, qint64 postId) {
    auto& connection = _connection.require();
    auto request = connection.cancelScheduledPost(chatId, postId);
    // Nothing local to correct, as scheduled posts are not kept in the model; a list already on
    // screen has to be read again.
    co_await std::move(request);
}

QCoro::Task<> ChannelActions::suggestPost(qint64 chatId, PostContent post) {
    auto& connection = _connection.require();
    auto request = connection.suggestPost(std::move(post.attachment), chatId, post.kind, post.text);
    co_await std::move(request);
}

QCoro::Task<> ChannelActions::decideSuggestedPost(qint64 chatId, qint64 postId, bool approve, QString newText) {
    auto& connection = _connection.require();
    auto request = connection.decideSuggestedPost(chatId, postId, approve, newText);
    // The result is not shown in the model here: this method returns once the server has answered.
    co_await std::move(request);
}

QCoro::Task<v1::Message> ChannelActions::editPost(qint64 chatId, qint64 seq, QString text,
                                                  std::optional<v1::Attachment> attachment, bool removeAttachment,
                                                  std::vector<v1::Entity> entities) {
    auto& connection = _connection.require();
    const ReplyGuard asked = _guard(connection);
    // The attachment is moved into the request and must not be used after this line.
    auto request = connection.editMessage(chatId, seq, text, QList<v1::Entity>(entities.begin(), entities.end()),
                                          std::move(attachment), removeAttachment);
    const v1::MessageUpdated updated = co_await std::move(request);
    if (!asked.stillCurrent())
        co_return updated.message();
    // Without this check an answer that carries no message would put an empty one into the model.
    // The caller then receives a default message.
    if (updated.has_message())
        _applier.ingestServerMessage(updated.message());
    _notifier.notify();
    co_return updated.message();
}

QCoro::Task<std::vector<v1::ScheduledPostInfo>> ChannelActions::listScheduledPosts(qint64 chatId) {
    auto& connection = _connection.require();
    auto request = connection.listScheduledPosts(chatId);
    const v1::ScheduledPostList list = co_await std::move(request);
    // A copy that belongs to the caller, read anew on each call, since `list` ends with this
    // coroutine.
    co_return std::vector<v1::ScheduledPostInfo>(list.posts().begin(), list.posts().end());
}

QCoro::Task<std::vector<v1::SuggestedPostInfo>> ChannelActions::listSuggestedPosts(qint64 chatId) {
    auto& connection = _connection.require();
    auto request = connection.listSuggestedPosts(chatId);
    const v1::SuggestedPostList list = co_await std::move(request);
    co_return std::vector<v1::SuggestedPostInfo>(list.posts().begin(), list.posts().end());
}

// ---- administrators' reads ----

QCoro::Task<v1::AdminLog> ChannelActions::adminLog(qint64 chatId) {
    auto& connection = _connection.require();
    auto request = connection.getAdminLog(chatId);
    // Handed on unchanged and not cached, so a change of account during the wait cannot leave a
    // trace in the model.
    co_return co_await std::move(request);
}

QCoro::Task<v1::ChannelStats> ChannelActions::channelStats(qint64 chatId) {
    auto& connection = _connection.require();
    auto request = connection.channelStats(chatId);
    co_return co_await std::move(request);
}

} // namespace zuno
