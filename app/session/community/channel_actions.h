#pragma once

#include "session/messages/reply_guard.h"

#include "zuno/v1/chat.pb.h"
#include "zuno/v1/model.pb.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace zuno {

class AccountScope;
class ConnectionProvider;
class ModelState;
class Notifier;
class UpdateApplier;
class ZunoConnection;

// What a scheduled or suggested post carries.
struct PostContent {
    QString text;
    v1::MessageKind kind = v1::MESSAGE_KIND_TEXT;
    std::optional<v1::Attachment> attachment;
};

// The server's answer to joining a channel by its username: joined at once,
// or a join request now waits for an administrator.
struct ChannelJoin {
    qint64 chatId = 0;
    bool joined = false;
    bool requested = false;
};

// Finding and joining channels, their discussion group, posts that wait for
// their time or for an administrator, and the administrators' reads. Each is
// one request on the current connection ("нет соединения" offline); server
// failures reach the caller unchanged. A reply that comes back after the
// connection, the sign-in or the model changed patches nothing.
class ChannelActions {
public:
    ChannelActions(ConnectionProvider& connection, AccountScope& scope, Notifier& notifier, ModelState& state,
                   UpdateApplier& applier)
        : _connection(connection), _scope(scope), _notifier(notifier), _state(state), _applier(applier) {}

    // ---- finding and joining ----
    // A channel joined now and not known yet enters the chat list.
    QCoro::Task<ChannelJoin> joinChannel(QString username);
    QCoro::Task<v1::ChannelPreview> previewChannel(QString username);
    QCoro::Task<std::vector<v1::Chat>> searchChannels(QString query);
    // 0 unlinks the discussion group.
    QCoro::Task<> linkDiscussion(qint64 chatId, qint64 discussionChatId);

    // ---- posts ----
    // `publishAt` must be a valid time (ArgumentError otherwise, nothing is sent).
    QCoro::Task<> schedulePost(qint64 chatId, PostContent post, QDateTime publishAt);
    QCoro::Task<> cancelScheduledPost(qint64 chatId, qint64 postId);
    QCoro::Task<> suggestPost(qint64 chatId, PostContent post);
    QCoro::Task<> decideSuggestedPost(qint64 chatId, qint64 postId, bool approve, QString newText);
    // The edited post, also taken into the model at once.
    QCoro::Task<v1::Message> editPost(qint64 chatId, qint64 seq, QString text,
                                      std::optional<v1::Attachment> attachment, bool removeAttachment,
                                      std::vector<v1::Entity> entities = {});
    QCoro::Task<std::vector<v1::ScheduledPostInfo>> listScheduledPosts(qint64 chatId);
    QCoro::Task<std::vector<v1::SuggestedPostInfo>> listSuggestedPosts(qint64 chatId);

    // ---- administrators' reads ----
    QCoro::Task<v1::AdminLog> adminLog(qint64 chatId);
    QCoro::Task<v1::ChannelStats> channelStats(qint64 chatId);

private:
    ReplyGuard _guard(ZunoConnection& asked) const;

    ConnectionProvider& _connection;
    AccountScope& _scope;
    Notifier& _notifier;
    ModelState& _state;
    UpdateApplier& _applier;
};

} // namespace zuno
