/*
 * Carries out changes to the shared state and tells the accounts they concern. A lasting change
 * goes two ways: into each member's update log, from which a later sync can read it, and into a
 * push queue for those connected now. Nothing is sent until flushPushes() runs, which matches each
 * queued push to the connections signed in at that moment. A client with accountId 0 is signed
 * out, and presence, sign-in counts and push delivery all rest on that one field.
 */
#include "devserver/loopback_state.h"

#include "devserver/loopback_post_threads.h"

#include "devserver/loopback_server.h"

#include "core/clock.h"

#include <stdexcept>

namespace testsupport {

namespace v1 = zuno::v1;
using v1::Envelope;

namespace {

QDateTime now() { return core::Clock::I().now(); }

} // namespace

LoopbackState::LoopbackState() {
    v1::IceServer stun;
    stun.add_urls("stun:127.0.0.1:3478");
    iceServers.push_back(stun);
}

// ---- reports ----

void LoopbackState::recordDiagEvent(v1::DiagEventRequest event) {
    // The event is added first and the list trimmed after: with 200 kept, the 201st pushes out one
    // from the front.
    diagEvents.push_back(std::move(event));
    if (diagEvents.size() > kKeptDiagEvents)
        diagEvents.erase(diagEvents.begin(), diagEvents.begin() + qsizetype(diagEvents.size() - kKeptDiagEvents));
}

// ---- sign-ins ----

void LoopbackState::revokeSession(const QString& sessionId) {
    auto* session = accounts.session(sessionId);
    if (!session)
        return;
    // The session is marked, not removed, so endIdleSessions can revoke while it walks the
    // account's sessions. Other sessions of the same account keep their connections.
    session->revoked = true;
    for (auto& [key, client] : clients)
        if (client.sessionId == sessionId) {
            // The connection stays in `clients` but no longer matches its account, so pushes
            // already queued for that account skip it as well.
            client.accountId = 0;
            client.sessionId.clear();
        }
}

QStringList LoopbackState::activeSessions(qint64 accountId) const {
    QStringList out;
    for (const auto* session : accounts.sessionsOf(accountId))
        if (!session->revoked)
            out.push_back(session->sessionId);
    return out;
}

void LoopbackState::endIdleSessions(qint64 accountId, const QDateTime& at) {
    const auto* ties = social.find(accountId);
    // A limit of 0 days means the same as no limit; without this test the cutoff would be `at`
    // itself and every session used before it would end.
    if (!ties || !ties->settings.has_auto_session_days() || ties->settings.auto_session_days() == 0)
        return;
    // Widened to signed before the minus, since negating an unsigned 30 would wrap to a huge
    // positive number. With 30 days and `at` on 31 March the cutoff is 1 March, same time; a
    // session last used exactly then stays, and so does one with no valid last use.
    const QDateTime cutoff = at.addDays(-qint64(ties->settings.auto_session_days()));
    for (const auto* session : accounts.sessionsOf(accountId))
        if (!session->revoked && session->lastUsedAt.isValid() && session->lastUsedAt < cutoff)
            revokeSession(session->sessionId);
}

int LoopbackState::signedInConnections(qint64 accountId) const {
    int n = 0;
    // Signed-out clients all carry account 0, so without the test for 0 a question about that id
    // would count them.
    for (const auto& [key, client] : clients)
        if (accountId != 0 && client.accountId == accountId)
            ++n;
    return n;
}

std::set<qint64> LoopbackState::onlineAccounts() const {
    std::set<qint64> out;
    for (const auto& [key, client] : clients)
        if (client.accountId != 0)
            out.insert(client.accountId);
    return out;
}

// The caller takes onlineAccounts() before its change and passes it here afterwards. With {1, 2}
// before and {2, 3} now, 3 is announced online and 1 offline. A second connection of an account
// already online changes neither set and is not announced.
void LoopbackState::announcePresenceSince(const std::set<qint64>& before) {
    const std::set<qint64> now = onlineAccounts();
    std::vector<std::pair<qint64, bool>> changes;
    for (qint64 id : now)
        if (!before.contains(id))
            changes.emplace_back(id, true);
    for (qint64 id : before)
        if (!now.contains(id))
            changes.emplace_back(id, false);
    for (const auto& [id, online] : changes) {
        // Filled anew for each change, so someone who shares three chats with the account hears of
        // it once.
        std::set<qint64> told;
        for (const auto* chat : chats.chatsOf(id))
            for (qint64 member : chat->memberIds())
                if (member != id && told.insert(member).second) {
                    zuno::v1::Envelope push;
                    push.mutable_presence_event()->set_account_id(id);
                    push.mutable_presence_event()->set_online(online);
                    pushUnlogged(member, std::move(push));
                }
    }
}

// ---- state changes that others hear of ----

LoopbackChats::ChatRecord& LoopbackState::createChat(v1::ChatType type, const QList<qint64>& members,
                                                     const QString& title, std::optional<QDateTime> at) {
    const bool pairwise = type == v1::CHAT_TYPE_PRIVATE;
    // Checked before anything is created, so a refused call leaves no half-made chat behind. A
    // private chat with oneself is refused too.
    if ((pairwise && (members.size() != 2 || members[0] == members[1]))
        || (type == v1::CHAT_TYPE_FAVORITES && members.size() != 1) || members.isEmpty())
        throw std::invalid_argument("a private chat has two members, favourites one, others at least one");
    const QDateTime when = at.value_or(now());
    auto& chat = chats.create(type, title, when);
    // In a group or channel the first of `members` gets rights 1 and the rest 0, so the caller's
    // order decides who owns it.
    const bool owned = type == v1::CHAT_TYPE_GROUP || type == v1::CHAT_TYPE_CHANNEL;
    // Everyone is in before anyone hears of it, so the first CHAT_ADDED already names the peer.
    for (qsizetype i = 0; i < members.size(); ++i)
        chats.addMember(chat, members[i], owned && i == 0 ? 1u : 0u, when);
    for (qint64 id : members)
        logAndPush(id, chatAdded(chat, id));
    return chat;
}

void LoopbackState::join(LoopbackChats::ChatRecord& chat, qint64 accountId, quint64 rights) {
    // When nobody was added, no one is told, so a repeated join causes no second round of updates.
    if (!chats.addMember(chat, accountId, rights, now()))
        return;
    logAndPush(accountId, chatAdded(chat, accountId));
    for (qint64 other : chat.memberIds()) {
        if (other == accountId)
            continue;
        v1::Update update;
        update.set_kind(v1::UPDATE_KIND_MEMBER_ADDED);
        update.set_chat_id(chat.chat.id());
        *update.mutable_member() = chat.members.at(accountId);
        if (const auto* record = accounts.find(accountId))
            *update.mutable_account() = record->account;
        logAndPush(other, update);
    }
}

// Built per receiver because a private chat names the other side: between 1001 and 1002, the copy
// for 1001 carries the account of 1002 and the other way round. Other chat types get no
// counterparty.
v1::Update LoopbackState::chatAdded(const LoopbackChats::ChatRecord& chat, qint64 forAccount) const {
    v1::Update update;
    update.set_kind(v1::UPDATE_KIND_CHAT_ADDED);
    update.set_chat_id(chat.chat.id());
    *update.mutable_chat() = chat.chat;
    if (chat.chat.type() == v1::CHAT_TYPE_PRIVATE)
        for (qint64 other : chat.memberIds())
            if (other != forAccount)
                if (const auto* record = accounts.find(other))
                    *update.mutable_counterparty() = record->account;
    return update;
}

const v1::Message& LoopbackState::store(LoopbackChats::ChatRecord& chat, v1::Message message,
                                        std::optional<QDateTime> at) {
    setTimestamp(message.mutable_created_at(), at.value_or(now()));
    if (auto meta = post_threads::openThread(*this, chat, message)) {
        // The message is not appended yet, so its number is worked out ahead: after a last_seq of
        // 41 the thread's data says 42. Nothing may be appended to this chat between here and the
        // append below.
        meta->set_seq(chat.chat.last_seq() + 1);
        *message.mutable_post_meta() = std::move(*meta);
    }
    const v1::Message& stored = chats.append(chat, std::move(message));
    for (qint64 member : chat.memberIds()) {
        v1::Update update;
        update.set_kind(v1::UPDATE_KIND_MESSAGE_NEW);
        update.set_chat_id(chat.chat.id());
        *update.mutable_message() = stored;
        chats.log(member, std::move(update));
        // Members hear of a new message as newMessage; its log entry comes with the next sync.
        Envelope push;
        *push.mutable_new_message()->mutable_message() = stored;
        _queuePush(member, std::move(push));
    }
    // Runs after the loop, so anything it queues reaches members behind the message itself.
    post_threads::countComment(*this, chat, stored);
    return stored;
}

void LoopbackState::logAndPush(qint64 accountId, v1::Update update) {
    Envelope push;
    *push.mutable_update_batch()->add_updates() = chats.log(accountId, std::move(update));
    _queuePush(accountId, std::move(push));
}

// Rebuilds the message's groups without the account, then puts it into the chosen one. With 👍 {1,
// 2} and ❤ {3}, account 1 sending ❤ gives 👍 {2} and ❤ {3, 1}.
void LoopbackState::react(LoopbackChats::ChatRecord& chat, qint64 seq, qint64 accountId, const std::string& emoji) {
    const auto found = chat.reactions.find(seq);
    const v1::MessageReactions before = found != chat.reactions.end() ? found->second : v1::MessageReactions();
    v1::MessageReactions next;
    next.set_chat_id(chat.chat.id());
    next.set_seq(seq);
    // An empty emoji counts as placed from the start, so taking a reaction back adds no group at
    // the end.
    bool placed = emoji.empty();
    for (const auto& group : before.groups()) {
        v1::ReactionGroup kept;
        kept.set_emoji(group.emoji());
        for (qint64 id : group.account_ids())
            if (id != accountId)
                kept.add_account_ids(id);
        if (group.emoji() == emoji) {
            kept.add_account_ids(accountId);
            placed = true;
        }
        // Tested after the account is put back, so a sole reactor repeating the same emoji keeps
        // the group and its place; a group left empty is dropped.
        if (kept.account_ids_size() > 0)
            *next.add_groups() = std::move(kept);
    }
    if (!placed) {
        auto* group = next.add_groups();
        group->set_emoji(emoji);
        group->add_account_ids(accountId);
    }
    if (next.groups_size() > 0)
        chat.reactions[seq] = next;
    else
        chat.reactions.erase(seq);
    // Sent even when no groups are left: the empty list with its seq is how members learn that the
    // last reaction is gone.
    v1::Update update;
    update.set_kind(v1::UPDATE_KIND_REACTIONS);
    update.set_chat_id(chat.chat.id());
    *update.mutable_reactions() = next;
    for (qint64 member : chat.memberIds())
        logAndPush(member, update);
}

void LoopbackState::pin(const LoopbackChats::ChatRecord& chat, qint64 seq) {
    for (qint64 member : chat.memberIds()) {
        v1::Update update;
        update.set_kind(v1::UPDATE_KIND_PINNED);
        update.set_chat_id(chat.chat.id());
        auto& pinned = *update.mutable_pinned();
        pinned.set_chat_id(chat.chat.id());
        pinned.set_seq(seq);
        // For a seq without a message, such as the 0 that unpins, the update carries the number
        // alone.
        if (const v1::Message* message = chat.message(seq))
            *pinned.mutable_message() = *message;
        logAndPush(member, std::move(update));
    }
}

void LoopbackState::_queuePush(qint64 accountId, Envelope push) { _pushQueue.emplace_back(accountId, std::move(push)); }

void LoopbackState::flushPushes() {
    // The queue is emptied before sending, so a push queued meanwhile waits for the next flush and
    // cannot disturb this loop.
    const auto queue = std::exchange(_pushQueue, {});
    for (const auto& [accountId, push] : queue) {
        // Targets first: a socket that fails while sending leaves `clients` at once.
        std::vector<std::pair<LoopbackServer*, QByteArray>> targets;
        // An account with two connections gets the push on both; with none, the push is dropped,
        // and only what was also logged can still be caught up on.
        for (const auto& [key, client] : clients)
            if (client.accountId == accountId)
                targets.emplace_back(client.server, client.id);
        for (const auto& [server, id] : targets)
            server->pushTo(id, push);
    }
}

} // namespace testsupport
