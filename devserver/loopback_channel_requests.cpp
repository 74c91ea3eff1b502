// Channels seen from outside and from their administration: finding and joining
// public channels, the discussion group, scheduled and suggested posts, the
// moderation log and the statistics.
#include "devserver/loopback_modules.h"

#include "core/clock.h"
#include "domain/member_rights.h"
#include "domain/wire_time.h"

#include <QLoggingCategory>

#include <algorithm>
#include <memory>
#include <type_traits>

namespace testsupport {

Q_LOGGING_CATEGORY(lcChannels, "zuno.devserver.channels")

namespace v1 = zuno::v1;
namespace rights = zuno::rights;
using v1::Envelope;
using Client = LoopbackState::Client;
using ChatRecord = LoopbackChats::ChatRecord;

namespace {

constexpr int kPreviewMessages = 10;
constexpr int kSearchLimit = 50;
constexpr int kGrowthDays = 14;
// Long waits are re-armed in steps, so a wall clock that jumps is caught up with.
constexpr qint64 kLongestWaitMs = 60 * 60 * 1000;

// The due checks and the timer both use core::Clock, so they agree on what time it is.
QDateTime now() { return core::Clock::I().now(); }
QString text(const std::string& utf8) { return QString::fromStdString(utf8); }

ServiceError notAChannel() { return {v1::ERROR_CODE_BAD_REQUEST, QStringLiteral("это не канал")}; }
ServiceError channelNotFound() { return {v1::ERROR_CODE_NOT_FOUND, QStringLiteral("канал не найден")}; }
ServiceError postNotFound() { return {v1::ERROR_CODE_NOT_FOUND, QStringLiteral("публикация не найдена")}; }
ServiceError adminsOnly() {
    return {v1::ERROR_CODE_FORBIDDEN, QStringLiteral("это могут только администраторы канала")};
}
ServiceError publishersOnly() {
    return {v1::ERROR_CODE_FORBIDDEN, QStringLiteral("публиковать в канале могут только редакторы")};
}
ServiceError emptyPost() { return {v1::ERROR_CODE_BAD_REQUEST, QStringLiteral("пустое сообщение")}; }

// An account that is not a member has no rights (0) instead of raising an error. publishDue()
// relies on this for authors who have left the channel since scheduling.
quint64 rightsOf(const ChatRecord& chat, qint64 accountId) {
    const auto it = chat.members.find(accountId);
    return it == chat.members.end() ? 0 : it->second.rights();
}

// Decides what counts as a post for both the preview and the statistics.
bool isPost(const v1::Message& message) { return !message.deleted() && message.kind() != v1::MESSAGE_KIND_SYSTEM; }

// Handlers for the channel requests, plus the one timer that publishes scheduled posts. A typical
// handler first gets its channel from one of the private helpers, which throw on a wrong chat type
// or missing rights, then changes the shared state and writes the log. Whatever changes the set of
// scheduled posts must call armTimer() afterwards, or the timer keeps waiting for the old moment.
class ChannelRequests {
public:
    explicit ChannelRequests(LoopbackState& state) : _s(state) {}

    // ---- finding and joining ----

    v1::JoinChannelResult joinChannel(const Client& client, const v1::JoinChannelRequest& request) {
        ChatRecord& chat = publicChannel(client, text(request.username()));
        v1::JoinChannelResult result;
        if (chat.isMember(client.accountId)) {
            // Joining again is answered as a success and changes nothing.
            result.set_joined(true);
        } else if (chat.chat.join_requests_required()) {
            _s.requestToJoin(chat, client.accountId); // refuses a banned account
            result.set_requested(true);
        } else {
            // This branch has to check the ban itself, since the check mentioned above belongs to
            // requestToJoin().
            if (_s.community.isBanned(chat.chat.id(), client.accountId))
                throw ServiceError{v1::ERROR_CODE_FORBIDDEN, QStringLiteral("вы заблокированы в этом чате")};
            // A request from while the channel asked for them is answered by this join.
            _s.community.takeJoinRequest(chat.chat.id(), client.accountId);
            _s.join(chat, client.accountId, 0);
            result.set_joined(true);
        }
        *result.mutable_chat() = chat.chat;
        // The chat was copied into the result after the join, so the answer carries what the join
        // changed in it.
        return result;
    }

    // Needs no membership: anyone who can find the chat through publicChannel() may look at its
    // latest posts.
    v1::ChannelPreview previewChannel(const Client& client, const v1::PreviewChannelRequest& request) {
        const ChatRecord& chat = publicChannel(client, text(request.username()));
        v1::ChannelPreview preview;
        *preview.mutable_chat() = chat.chat;
        preview.set_joined(chat.isMember(client.accountId));
        preview.set_requested(isWaiting(chat.chat.id(), client.accountId));
        // Collected from the end of the history until ten posts are found, skipping deleted and
        // system messages, then added in reverse. Of 12 posts, the preview shows the 3rd to the
        // 12th, in stored order.
        std::vector<const v1::Message*> recent;
        for (auto it = chat.messages.rbegin(); it != chat.messages.rend() && int(recent.size()) < kPreviewMessages; ++it)
            if (isPost(*it))
                recent.push_back(&*it);
        for (auto it = recent.rbegin(); it != recent.rend(); ++it)
            *preview.add_recent() = **it;
        return preview;
    }

    v1::SearchChannelsResult searchChannels(const v1::SearchChannelsRequest& request) {
        const QString query = text(request.query()).trimmed();
        v1::SearchChannelsResult result;
        std::vector<const ChatRecord*> found;
        for (const ChatRecord* chat : _s.chats.all()) {
            if (chat->chat.type() != v1::CHAT_TYPE_CHANNEL || !chat->chat.is_public())
                continue;
            // A channel without a user name must be kept out of the "@" comparison: "@" plus an
            // empty name would match the query "@".
            const QString username = text(chat->chat.username());
            // An empty query is the catalog's first page: every public channel.
            // "@name" finds the channel of that user name too.
            if (query.isEmpty() || text(chat->chat.title()).contains(query, Qt::CaseInsensitive)
                || (!username.isEmpty() && (username.contains(query, Qt::CaseInsensitive)
                                            || (QLatin1Char('@') + username).contains(query, Qt::CaseInsensitive))))
                found.push_back(chat);
        }
        // The larger channels first.
        std::stable_sort(found.begin(), found.end(), [](const ChatRecord* a, const ChatRecord* b) {
            // Because the sort is stable, channels of equal size keep the order in which the chat
            // store lists them.
            return a->chat.member_count() > b->chat.member_count();
        });
        // The limit is applied after sorting, so it is the smallest channels that fall out: of 60
        // matches the last 10 are left out.
        for (size_t i = 0; i < found.size() && int(i) < kSearchLimit; ++i)
            *result.add_chats() = found[i]->chat;
        return result;
    }

    // Links a discussion group to the channel, or removes the link when the id is 0. The caller
    // must be an administrator of the channel and, when linking, of the group as well.
    void linkDiscussion(const Client& client, const v1::LinkDiscussionRequest& request) {
        ChatRecord& channel = adminChannel(client, request.chat_id());
        const qint64 groupId = request.discussion_chat_id();
        // Asking for the link that is already set, or for 0 when there is none, ends here, without
        // an update to the members or a log entry.
        if (groupId == channel.chat.discussion_chat_id())
            return;
        QString target;
        if (groupId != 0) {
            const ChatRecord* group = _s.chats.find(groupId);
            // A group the caller is not in is answered like one that does not exist.
            if (!group || !group->isMember(client.accountId))
                throw ServiceError{v1::ERROR_CODE_NOT_FOUND, QStringLiteral("группа обсуждения не найдена")};
            if (group->chat.type() != v1::CHAT_TYPE_GROUP)
                throw ServiceError{v1::ERROR_CODE_BAD_REQUEST,
                                   QStringLiteral("группой обсуждения может быть только группа")};
            if (!zuno::isAdministrator(rightsOf(*group, client.accountId)))
                throw ServiceError{v1::ERROR_CODE_FORBIDDEN,
                                   QStringLiteral("нужны права администратора в группе обсуждения")};
            // A group may discuss one channel at a time, so every other chat is searched for a
            // link to it.
            for (const ChatRecord* other : _s.chats.all())
                if (other->chat.id() != channel.chat.id() && other->chat.discussion_chat_id() == groupId)
                    throw ServiceError{v1::ERROR_CODE_CONFLICT,
                                       QStringLiteral("группа уже обсуждает другой канал")};
            target = text(group->chat.title());
        }
        // Set before announceChat(), which copies the chat into the updates it sends.
        channel.chat.set_discussion_chat_id(groupId);
        announceChat(channel);
        _s.adminLog.record(_s.accounts, channel.chat.id(), client.accountId,
                           groupId != 0 ? QStringLiteral("Привязана группа обсуждения")
                                        : QStringLiteral("Отвязана группа обсуждения"),
                           target, now());
    }

    // ---- scheduled posts ----

    v1::ScheduledPostInfo schedulePost(const Client& client, const v1::SchedulePostRequest& request) {
        ChatRecord& channel = publisherChannel(client, request.chat_id());
        // The time must be given and lie strictly in the future; a publication time equal to now
        // is refused.
        const QDateTime publishAt = zuno::fromTimestamp(request.publish_at());
        if (!request.has_publish_at() || publishAt <= now())
            throw ServiceError{v1::ERROR_CODE_BAD_REQUEST, QStringLiteral("время публикации уже прошло")};
        PendingPost post = pending(client, channel, request.kind(), request.text(),
                                   request.has_attachment() ? std::optional(request.attachment()) : std::nullopt);
        // pending() leaves this unset, and both the sorting and the timer depend on it, so it has
        // to be filled in before the post is stored.
        post.publishAt = publishAt;
        const qint64 id = _s.channelPosts.schedule(std::move(post));
        _s.adminLog.record(_s.accounts, channel.chat.id(), client.accountId,
                           QStringLiteral("Запланирована публикация"), publishAt.toString(Qt::ISODate), now());
        // The new post may be due before the one the timer waits for: with the timer set for
        // 18:00, a post for 15:00 has to move it forward.
        armTimer();
        // The local post has been moved from, so the answer is built from the stored one, found by
        // its new id.
        return scheduledInfo(*_s.channelPosts.scheduled(channel.chat.id(), id));
    }

    v1::ScheduledPostList listScheduledPosts(const Client& client, const v1::ListScheduledPostsRequest& request) {
        // Anyone who may publish sees the whole list, including the posts of other authors.
        const ChatRecord& channel = publisherChannel(client, request.chat_id());
        v1::ScheduledPostList list;
        for (const PendingPost* post : _s.channelPosts.scheduledIn(channel.chat.id()))
            *list.add_posts() = scheduledInfo(*post);
        return list;
    }

    void cancelScheduledPost(const Client& client, const v1::CancelScheduledPostRequest& request) {
        ChatRecord& channel = publisherChannel(client, request.chat_id());
        const PendingPost* post = _s.channelPosts.scheduled(channel.chat.id(), request.post_id());
        if (!post)
            throw postNotFound();
        // An editor withdraws only their own posts.
        if (post->authorId != client.accountId && !zuno::isAdministrator(rightsOf(channel, client.accountId)))
            throw adminsOnly();
        // The pointer post leads into the store and is no longer valid after this call, which is
        // why the author was checked before it.
        _s.channelPosts.takeScheduled(channel.chat.id(), request.post_id());
        _s.adminLog.record(_s.accounts, channel.chat.id(), client.accountId,
                           QStringLiteral("Отменена отложенная публикация"), {}, now());
        // If the cancelled post was the next one due, the timer moves on to the following post, or
        // is dropped when none is left.
        armTimer();
    }

    // Publishes what is due; the author must still be allowed to publish there.
    void publishDue() {
        // Runs both from the timer and before requests, so it must cope with finding nothing due.
        bool published = false;
        // takeDue() removes the posts from the store before they are published, so a later run
        // cannot publish them a second time. A post dropped below is not put back.
        for (PendingPost& post : _s.channelPosts.takeDue(now())) {
            ChatRecord* channel = _s.chats.find(post.chatId);
            // Rights are checked again here because they may have changed since the post was
            // scheduled: the author can have left, lost the editor right, or the channel can be
            // gone.
            if (!channel || !zuno::mayDo(rightsOf(*channel, post.authorId), rights::editor)) {
                qCInfo(lcChannels) << "scheduled post" << post.id << "dropped: its author may no longer publish";
                continue;
            }
            publish(*channel, post.authorId, post);
            published = true;
        }
        if (published)
            _s.flushPushes(); // a timer has no request whose answer goes first
        // Needed even when nothing was published: a long wait is cut into steps, and this call
        // starts the next step.
        armTimer();
    }

    // ---- suggested posts ----

    v1::SuggestedPostInfo suggestPost(const Client& client, const v1::SuggestPostRequest& request) {
        // Being a member is enough to suggest a post; the right to publish is not asked for. No
        // timer is involved, since the post waits for an administrator's decision.
        ChatRecord& channel = memberChannel(client, request.chat_id());
        const qint64 id = _s.channelPosts.suggest(
            pending(client, channel, request.kind(), request.text(),
                    request.has_attachment() ? std::optional(request.attachment()) : std::nullopt));
        return suggestedInfo(*_s.channelPosts.suggested(channel.chat.id(), id));
    }

    v1::SuggestedPostList listSuggestedPosts(const Client& client, const v1::ListSuggestedPostsRequest& request) {
        // Narrower than the scheduled list: this one asks for an administrator, not just an
        // editor.
        const ChatRecord& channel = adminChannel(client, request.chat_id());
        v1::SuggestedPostList list;
        for (const PendingPost* post : _s.channelPosts.suggestedIn(channel.chat.id()))
            *list.add_posts() = suggestedInfo(*post);
        return list;
    }

    void decideSuggestedPost(const Client& client, const v1::DecideSuggestedPostRequest& request) {
        ChatRecord& channel = adminChannel(client, request.chat_id());
        const PendingPost* waiting = _s.channelPosts.suggested(channel.chat.id(), request.post_id());
        if (!waiting)
            throw postNotFound();
        // A working copy: the text can be replaced without touching the stored suggestion, and the
        // author is still known for the log after the suggestion is removed.
        PendingPost post = *waiting;
        if (request.approve()) {
            // An empty new text means "publish as suggested", so it cannot be used to clear the
            // text of a post with an attachment.
            if (!request.new_text().empty())
                post.text = request.new_text();
            if (post.text.empty() && !post.attachment)
                throw emptyPost();
            // The channel publishes it: the approving administrator is its sender.
            publish(channel, client.accountId, post);
        }
        // Removed last, for approval and rejection alike. If publishing is refused because the
        // post is empty, the suggestion is still in the list.
        _s.channelPosts.takeSuggested(channel.chat.id(), request.post_id());
        _s.adminLog.record(_s.accounts, channel.chat.id(), client.accountId,
                           request.approve() ? QStringLiteral("Одобрена предложенная публикация")
                                             : QStringLiteral("Отклонена предложенная публикация"),
                           authorName(post.authorId), now());
    }

    // ---- administrators' reads ----

    v1::AdminLog adminLog(const Client& client, const v1::GetAdminLogRequest& request) {
        // Groups have a log too, so memberChannel(), which refuses everything but channels, cannot
        // be used here.
        const ChatRecord& chat = _s.chats.memberChat(request.chat_id(), client.accountId);
        if (chat.chat.type() != v1::CHAT_TYPE_CHANNEL && chat.chat.type() != v1::CHAT_TYPE_GROUP)
            throw notAChannel();
        if (!zuno::mayDo(rightsOf(chat, client.accountId), rights::adminLists))
            throw adminsOnly();
        return _s.adminLog.of(chat.chat.id());
    }

    // Works everything out anew from the member list and the stored messages at each call, so the
    // cost grows with the size of the channel.
    v1::ChannelStats channelStats(const Client& client, const v1::ChannelStatsRequest& request) {
        const ChatRecord& channel = memberChannel(client, request.chat_id());
        if (!zuno::mayDo(rightsOf(channel, client.accountId), rights::adminLists))
            throw adminsOnly();
        const QDateTime at = now();
        // Taken in UTC whatever time zone the clock's value is in; the daily rows are counted back
        // from this date.
        const QDate today = at.toUTC().date();
        v1::ChannelStats stats;
        stats.set_chat_id(channel.chat.id());
        stats.set_subscribers(qint64(channel.members.size()));
        // One map collects both counts. A day seen for the first time starts at zero for each, so
        // a day with posts but no joins needs no special case.
        std::map<QDate, std::pair<qint64, qint64>> byDay; // joined, posts
        qint64 admins = 0, new7d = 0;
        for (const auto& [id, member] : channel.members) {
            if (zuno::isAdministrator(member.rights()))
                ++admins;
            const QDateTime joined = zuno::fromTimestamp(member.joined_at());
            // A moving window and not calendar days: at 10:00 on the 15th, someone who joined at
            // 10:00 on the 8th is no longer counted, while someone who joined at 10:01 is.
            if (joined > at.addDays(-7))
                ++new7d;
            ++byDay[joined.date()].first;
        }
        stats.set_admins(admins);
        stats.set_new_7d(new7d);
        qint64 posts = 0, postsToday = 0, comments = 0;
        for (const auto& message : channel.messages) {
            if (!isPost(message))
                continue;
            ++posts;
            const QDate day = zuno::fromTimestamp(message.created_at()).date();
            if (day == today)
                ++postsToday;
            ++byDay[day].second;
            // Comments are added up from the counters on the posts; those on deleted posts were
            // skipped above.
            comments += message.post_meta().comments_count();
        }
        stats.set_posts(posts);
        stats.set_posts_today(postsToday);
        stats.set_comments_total(comments);
        stats.set_reactions_total(0); // reactions are not kept here
        stats.set_unsubscribed_total(0); // nor who left
        stats.set_pending_requests(qint64(_s.community.joinRequestsOf(channel.chat.id()).size()));
        // Gives 14 rows with the oldest first and today last: on 20 March they run from the 7th to
        // the 20th. Days without joins or posts are sent as zeros, so the series has no gaps.
        for (int back = kGrowthDays - 1; back >= 0; --back) {
            const QDate day = today.addDays(-back);
            auto* daily = stats.add_daily();
            daily->set_day(day.toString(Qt::ISODate).toStdString());
            const auto counts = byDay.find(day);
            daily->set_joined(counts == byDay.end() ? 0 : counts->second.first);
            daily->set_posts(counts == byDay.end() ? 0 : counts->second.second);
        }
        return stats;
    }

private:
    // A public channel by its user name; a member finds their own channel however it is set.
    // A public group is previewed and joined by its address like a channel.
    ChatRecord& publicChannel(const Client& client, const QString& username) {
        // Chats without a user name hold an empty one, so an empty request could otherwise match a
        // nameless private chat the caller belongs to.
        if (!username.isEmpty())
            for (const ChatRecord* found : _s.chats.all())
                if ((found->chat.type() == v1::CHAT_TYPE_CHANNEL || found->chat.type() == v1::CHAT_TYPE_GROUP)
                    && text(found->chat.username()).compare(username, Qt::CaseInsensitive) == 0
                    && (found->chat.is_public() || found->isMember(client.accountId)))
                    return *_s.chats.find(found->chat.id());
        // A chat that is not public gives an outsider the same answer as a name nobody uses.
        throw channelNotFound();
    }

    // The base of the two helpers below: they add their check of rights to its checks of
    // membership and chat type.
    ChatRecord& memberChannel(const Client& client, qint64 chatId) {
        ChatRecord& chat = _s.chats.memberChat(chatId, client.accountId);
        if (chat.chat.type() != v1::CHAT_TYPE_CHANNEL)
            throw notAChannel();
        return chat;
    }
    ChatRecord& adminChannel(const Client& client, qint64 chatId) {
        ChatRecord& chat = memberChannel(client, chatId);
        if (!zuno::isAdministrator(rightsOf(chat, client.accountId)))
            throw adminsOnly();
        return chat;
    }
    // Asks for the editor right and not for administrator status, so cancelScheduledPost() still
    // has to check whose post it is.
    ChatRecord& publisherChannel(const Client& client, qint64 chatId) {
        ChatRecord& chat = memberChannel(client, chatId);
        if (!zuno::mayDo(rightsOf(chat, client.accountId), rights::editor))
            throw publishersOnly();
        return chat;
    }

    bool isWaiting(qint64 chatId, qint64 accountId) const {
        const auto waiting = _s.community.joinRequestsOf(chatId);
        return std::any_of(waiting.begin(), waiting.end(),
                           [accountId](const auto& request) { return request.account().id() == accountId; });
    }

    // Builds the part that scheduled and suggested posts share. The id is given later by the
    // store, and publishAt is set by schedulePost().
    PendingPost pending(const Client& client, const ChatRecord& channel, v1::MessageKind kind, const std::string& body,
                        std::optional<v1::Attachment> attachment) const {
        // An attachment without text is a valid post; just the lack of both is refused.
        if (body.empty() && !attachment)
            throw emptyPost();
        PendingPost post;
        post.chatId = channel.chat.id();
        post.authorId = client.accountId;
        // A request that leaves the kind unspecified is taken as text, whether or not it has an
        // attachment.
        post.kind = kind == v1::MESSAGE_KIND_UNSPECIFIED ? v1::MESSAGE_KIND_TEXT : kind;
        post.text = body;
        post.attachment = std::move(attachment);
        post.createdAt = now();
        return post;
    }

    // The sender is a parameter because it is not always the post's author: a scheduled post goes
    // out under its author, an approved suggestion under the administrator. The post's own id and
    // createdAt are not carried over to the message.
    void publish(ChatRecord& channel, qint64 senderId, const PendingPost& post) {
        v1::Message message;
        message.set_sender_id(senderId);
        message.set_kind(post.kind);
        message.set_text(post.text);
        if (post.attachment)
            *message.mutable_attachment() = *post.attachment;
        _s.store(channel, std::move(message));
    }

    // Every member's chat card follows the change.
    void announceChat(const ChatRecord& chat) {
        // The update is built afresh for each member, because logAndPush() is handed it by move.
        for (qint64 member : chat.memberIds()) {
            v1::Update update;
            update.set_kind(v1::UPDATE_KIND_CHAT_UPDATED);
            update.set_chat_id(chat.chat.id());
            *update.mutable_chat() = chat.chat;
            _s.logAndPush(member, std::move(update));
        }
    }

    // The user name as the log's target, or an empty string when the account is not found.
    QString authorName(qint64 accountId) const {
        const auto* record = _s.accounts.find(accountId);
        return record ? text(record->account.username()) : QString();
    }

    // The listing row of a scheduled or suggested post.
    template <typename Info>
    Info infoOf(const PendingPost& post) const {
        Info info;
        info.set_id(post.id);
        info.set_chat_id(post.chatId);
        // Without an account the author stays unset, and the row is still listed.
        if (const auto* author = _s.accounts.find(post.authorId))
            *info.mutable_author() = author->account;
        info.set_kind(post.kind);
        info.set_text(post.text);
        // Tells that there is an attachment but does not send it.
        info.set_has_media(post.attachment.has_value());
        setTimestamp(info.mutable_created_at(), post.createdAt);
        // Decided at compile time, so the row type for suggested posts needs no publication time
        // field.
        if constexpr (std::is_same_v<Info, v1::ScheduledPostInfo>)
            setTimestamp(info.mutable_publish_at(), post.publishAt);
        return info;
    }
    v1::ScheduledPostInfo scheduledInfo(const PendingPost& post) const { return infoOf<v1::ScheduledPostInfo>(post); }
    v1::SuggestedPostInfo suggestedInfo(const PendingPost& post) const { return infoOf<v1::SuggestedPostInfo>(post); }

    // Keeps a single timer on the earliest scheduled post. It is safe to call after any change: it
    // drops, keeps or replaces the timer as needed.
    void armTimer() {
        const auto next = _s.channelPosts.nextDue();
        if (!next) {
            _timer.reset();
            return;
        }
        // publishDue() gets here before requests as well, so a running timer for the same moment
        // is kept instead of being started anew each time.
        if (_timer && _timer->isActive() && _armedFor == *next)
            return;
        // A moment already past gives a wait of 0. A post due in 150 minutes is reached in waits
        // of 60, 60 and 30 minutes, with publishDue() finding nothing due after the first two.
        const qint64 wait = std::clamp<qint64>(now().msecsTo(*next), 0, kLongestWaitMs);
        _armedFor = *next;
        // The callback uses this object, which the handlers in the request table keep alive
        // through their shared pointer.
        _timer = core::Clock::I().singleShot(wait, [this] { publishDue(); });
    }

    LoopbackState& _s;
    core::TimerHandle _timer;
    // The due time of the post waited for, not the moment the timer fires; with a shortened wait
    // the timer fires earlier.
    QDateTime _armedFor;
};

// Ties a request kind to the accessor that reads its body, the handler, and the accessor that
// creates the reply. It suits handlers that return a reply message; those without a result are
// added by hand further down.
template <typename Reply, typename Request>
void answer(RequestTable& table, Envelope::BodyCase kind, Reply* (Envelope::*reply)(),
            const Request& (Envelope::*request)() const, auto handler) {
    table.add(kind, [reply, request, handler](Client& client, const Envelope& in, Envelope& out) {
        *(out.*reply)() = handler(client, (in.*request)());
    });
}

} // namespace

void addChannelRequests(RequestTable& table, LoopbackState& state) {
    // One object shared by all the handlers below, so that they work with the same timer. It
    // refers to state, which must outlive the table.
    auto r = std::make_shared<ChannelRequests>(state);
    // Posts fall due on the clock; a request that comes first finds them published.
    table.beforeEach([r] { r->publishDue(); });
    answer(table, Envelope::kJoinChannel, &Envelope::mutable_join_channel_result, &Envelope::join_channel,
           [r](Client& c, const auto& q) { return r->joinChannel(c, q); });
    answer(table, Envelope::kPreviewChannel, &Envelope::mutable_channel_preview, &Envelope::preview_channel,
           [r](Client& c, const auto& q) { return r->previewChannel(c, q); });
    // The caller is ignored: the search covers public channels and gives everyone the same result.
    answer(table, Envelope::kSearchChannels, &Envelope::mutable_search_channels_result, &Envelope::search_channels,
           [r](Client&, const auto& q) { return r->searchChannels(q); });
    answer(table, Envelope::kSchedulePost, &Envelope::mutable_scheduled_post_info, &Envelope::schedule_post,
           [r](Client& c, const auto& q) { return r->schedulePost(c, q); });
    answer(table, Envelope::kListScheduledPosts, &Envelope::mutable_scheduled_post_list,
           &Envelope::list_scheduled_posts, [r](Client& c, const auto& q) { return r->listScheduledPosts(c, q); });
    answer(table, Envelope::kSuggestPost, &Envelope::mutable_suggested_post_info, &Envelope::suggest_post,
           [r](Client& c, const auto& q) { return r->suggestPost(c, q); });
    answer(table, Envelope::kListSuggestedPosts, &Envelope::mutable_suggested_post_list,
           &Envelope::list_suggested_posts, [r](Client& c, const auto& q) { return r->listSuggestedPosts(c, q); });
    answer(table, Envelope::kGetAdminLog, &Envelope::mutable_admin_log_event, &Envelope::get_admin_log,
           [r](Client& c, const auto& q) { return r->adminLog(c, q); });
    answer(table, Envelope::kChannelStats, &Envelope::mutable_channel_stats_event, &Envelope::channel_stats,
           [r](Client& c, const auto& q) { return r->channelStats(c, q); });
    // Answered with ok.
    table.add(Envelope::kLinkDiscussion, [r](Client& c, const Envelope& in, Envelope& out) {
        r->linkDiscussion(c, in.link_discussion());
        // Set after the handler has returned, so a request refused by an exception is not marked
        // as ok.
        out.mutable_ok();
    });
    table.add(Envelope::kCancelScheduledPost, [r](Client& c, const Envelope& in, Envelope& out) {
        r->cancelScheduledPost(c, in.cancel_scheduled_post());
        out.mutable_ok();
    });
    table.add(Envelope::kDecideSuggestedPost, [r](Client& c, const Envelope& in, Envelope& out) {
        r->decideSuggestedPost(c, in.decide_suggested_post());
        out.mutable_ok();
    });
}

} // namespace testsupport
