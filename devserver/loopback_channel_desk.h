#pragma once

// What the loopback service keeps for channel administration besides the chats
// themselves: posts that wait for their time (scheduled) or for an
// administrator (suggested), and each chat's log of administrators' actions.
// Plain state; the rules are the channel requests' (loopback_channel_requests.cpp).

#include "zuno/v1/chat.pb.h"
#include "zuno/v1/model.pb.h"

#include <QDateTime>
#include <QString>

#include <map>
#include <optional>
#include <vector>

namespace testsupport {

class LoopbackAccounts;

// A post that is not in its channel yet.
struct PendingPost {
    qint64 id = 0;
    qint64 chatId = 0;
    qint64 authorId = 0;
    zuno::v1::MessageKind kind = zuno::v1::MESSAGE_KIND_TEXT;
    std::string text;
    std::optional<zuno::v1::Attachment> attachment;
    QDateTime createdAt;
    QDateTime publishAt; // scheduled posts only
};

class LoopbackChannelPosts {
public:
    // Stored under a new id, which is returned.
    qint64 schedule(PendingPost post);
    qint64 suggest(PendingPost post);
    // The chat's posts: scheduled by publication time, suggested in the order they came.
    std::vector<const PendingPost*> scheduledIn(qint64 chatId) const;
    std::vector<const PendingPost*> suggestedIn(qint64 chatId) const;
    const PendingPost* scheduled(qint64 chatId, qint64 postId) const;
    const PendingPost* suggested(qint64 chatId, qint64 postId) const;
    // Removes and returns the post; none when the chat has no such post.
    std::optional<PendingPost> takeScheduled(qint64 chatId, qint64 postId);
    std::optional<PendingPost> takeSuggested(qint64 chatId, qint64 postId);
    // Removes and returns every scheduled post due at `now`, earliest first.
    std::vector<PendingPost> takeDue(const QDateTime& now);
    std::optional<QDateTime> nextDue() const;

    // ---- what outlives the process ----
    std::vector<const PendingPost*> allScheduled() const;
    std::vector<const PendingPost*> allSuggested() const;
    // New ids continue after the highest.
    void restore(std::vector<PendingPost> scheduled, std::vector<PendingPost> suggested);

private:
    static std::optional<PendingPost> _take(std::map<qint64, PendingPost>& posts, qint64 chatId, qint64 postId);

    std::map<qint64, PendingPost> _scheduled; // by id
    std::map<qint64, PendingPost> _suggested; // by id
    qint64 _nextId = 1;
};

// The administrators' actions by chat, for the channel's moderation log.
class LoopbackAdminLog {
public:
    static constexpr size_t kKeptPerChat = 500;

    // Named after the actor's display name (or user name) at this moment; the oldest go past kKeptPerChat.
    void record(const LoopbackAccounts& accounts, qint64 chatId, qint64 actorId, const QString& action,
                const QString& target, const QDateTime& at);
    // Newest first.
    zuno::v1::AdminLog of(qint64 chatId) const;

    // ---- what outlives the process: oldest first per chat ----
    const std::map<qint64, std::vector<zuno::v1::AdminLogEntry>>& all() const { return _entries; }
    void restore(std::map<qint64, std::vector<zuno::v1::AdminLogEntry>> entries) { _entries = std::move(entries); }

private:
    std::map<qint64, std::vector<zuno::v1::AdminLogEntry>> _entries;
};

} // namespace testsupport
