/*
 * Stores pending posts in two maps by id, and the administrators' log as one list per chat. A post
 * enters through schedule() or suggest(), is read through pointers into the maps, and leaves
 * through one of the take functions, which hand it over by value. A pointer stays good while other
 * posts come and go, but not after its own post is taken or restore() replaces the maps. Rights
 * are not checked here.
 */
#include "devserver/loopback_channel_desk.h"

#include "devserver/loopback_accounts.h"
#include "devserver/loopback_chats.h"

#include <algorithm>

namespace testsupport {

namespace v1 = zuno::v1;

namespace {

// The map is walked by id, so the result is in ascending id order.
std::vector<const PendingPost*> inChat(const std::map<qint64, PendingPost>& posts, qint64 chatId) {
    std::vector<const PendingPost*> out;
    for (const auto& [id, post] : posts)
        if (post.chatId == chatId)
            out.push_back(&post);
    return out;
}

std::vector<const PendingPost*> allOf(const std::map<qint64, PendingPost>& posts) {
    std::vector<const PendingPost*> out;
    for (const auto& [id, post] : posts)
        out.push_back(&post);
    return out;
}

// Posts with the same publication time are ordered by id, which keeps the sorted order the same
// from call to call.
bool earlier(const PendingPost* a, const PendingPost* b) {
    return a->publishAt != b->publishAt ? a->publishAt < b->publishAt : a->id < b->id;
}

// A post id that belongs to another chat gives null, just like an unknown id.
const PendingPost* findIn(const std::map<qint64, PendingPost>& posts, qint64 chatId, qint64 postId) {
    const auto it = posts.find(postId);
    return it != posts.end() && it->second.chatId == chatId ? &it->second : nullptr;
}

} // namespace

// ---- posts ----

qint64 LoopbackChannelPosts::schedule(PendingPost post) {
    // Both maps draw from one counter, so an id is not reused between them: a first schedule()
    // gives 1 and a suggest() after it gives 2.
    post.id = _nextId++;
    return _scheduled.emplace(post.id, std::move(post)).first->first;
}

qint64 LoopbackChannelPosts::suggest(PendingPost post) {
    post.id = _nextId++;
    return _suggested.emplace(post.id, std::move(post)).first->first;
}

std::vector<const PendingPost*> LoopbackChannelPosts::scheduledIn(qint64 chatId) const {
    auto out = inChat(_scheduled, chatId);
    std::sort(out.begin(), out.end(), earlier);
    return out;
}

std::vector<const PendingPost*> LoopbackChannelPosts::suggestedIn(qint64 chatId) const {
    return inChat(_suggested, chatId); // ids grow, so this is the order they came in
}

const PendingPost* LoopbackChannelPosts::scheduled(qint64 chatId, qint64 postId) const {
    return findIn(_scheduled, chatId, postId);
}

const PendingPost* LoopbackChannelPosts::suggested(qint64 chatId, qint64 postId) const {
    return findIn(_suggested, chatId, postId);
}

std::optional<PendingPost> LoopbackChannelPosts::_take(std::map<qint64, PendingPost>& posts, qint64 chatId,
                                                       qint64 postId) {
    const auto it = posts.find(postId);
    if (it == posts.end() || it->second.chatId != chatId)
        return std::nullopt;
    // The move leaves an emptied post in the map, so the chat is checked before it and the entry
    // is erased right after.
    PendingPost post = std::move(it->second);
    posts.erase(it);
    return post;
}

std::optional<PendingPost> LoopbackChannelPosts::takeScheduled(qint64 chatId, qint64 postId) {
    return _take(_scheduled, chatId, postId);
}

std::optional<PendingPost> LoopbackChannelPosts::takeSuggested(qint64 chatId, qint64 postId) {
    return _take(_suggested, chatId, postId);
}

std::vector<PendingPost> LoopbackChannelPosts::takeDue(const QDateTime& now) {
    auto due = allOf(_scheduled);
    std::sort(due.begin(), due.end(), earlier);
    std::vector<PendingPost> out;
    // Sorted by time, the loop can stop at the first post still ahead. With now at 12:00 and posts
    // at 11:00, 12:00 and 12:30, the first two are taken.
    for (const PendingPost* post : due) {
        if (post->publishAt > now)
            break;
        // Copied, because the pointers lead into the map that is erased from below.
        out.push_back(*post);
    }
    for (const auto& post : out)
        _scheduled.erase(post.id);
    return out;
}

std::optional<QDateTime> LoopbackChannelPosts::nextDue() const {
    std::optional<QDateTime> next;
    // The map is ordered by id and not by time, so the earliest post takes a full scan; without
    // scheduled posts the result is empty.
    for (const auto& [id, post] : _scheduled)
        if (!next || post.publishAt < *next)
            next = post.publishAt;
    return next;
}

std::vector<const PendingPost*> LoopbackChannelPosts::allScheduled() const { return allOf(_scheduled); }
std::vector<const PendingPost*> LoopbackChannelPosts::allSuggested() const { return allOf(_suggested); }

void LoopbackChannelPosts::restore(std::vector<PendingPost> scheduled, std::vector<PendingPost> suggested) {
    _scheduled.clear();
    _suggested.clear();
    qint64 highest = 0;
    // The id counter is shared, so the highest id is sought over both lists: ids 3 and 7 make the
    // next one 8, and two empty lists make it 1.
    for (auto& post : scheduled) {
        highest = std::max(highest, post.id);
        _scheduled.emplace(post.id, std::move(post));
    }
    for (auto& post : suggested) {
        highest = std::max(highest, post.id);
        _suggested.emplace(post.id, std::move(post));
    }
    _nextId = highest + 1;
}

// ---- the admin log ----

void LoopbackAdminLog::record(const LoopbackAccounts& accounts, qint64 chatId, qint64 actorId, const QString& action,
                              const QString& target, const QDateTime& at) {
    v1::AdminLogEntry entry;
    entry.set_actor_id(actorId);
    // An actor whose account is not found leaves the name unset; the entry is still recorded under
    // the id.
    if (const auto* actor = accounts.find(actorId))
        entry.set_actor_name(!actor->account.display_name().empty() ? actor->account.display_name()
                                                                    : actor->account.username());
    entry.set_action(action.toStdString());
    entry.set_target(target.toStdString());
    setTimestamp(entry.mutable_created_at(), at);
    auto& entries = _entries[chatId];
    entries.push_back(std::move(entry));
    // New entries go to the back, so the surplus is cut from the front: the 501st entry pushes out
    // the first.
    if (entries.size() > kKeptPerChat)
        entries.erase(entries.begin(), entries.begin() + qsizetype(entries.size() - kKeptPerChat));
}

v1::AdminLog LoopbackAdminLog::of(qint64 chatId) const {
    v1::AdminLog log;
    if (const auto it = _entries.find(chatId); it != _entries.end())
        for (auto entry = it->second.rbegin(); entry != it->second.rend(); ++entry)
            *log.add_entries() = *entry;
    return log;
}

} // namespace testsupport
