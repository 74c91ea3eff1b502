/*
 * Keeps one account's chats, messages and marks in plain maps and answers the screens' queries
 * from them, joining server rows with outbox rows, pill lines and reactions. Unread counts are the
 * part not recomputed per query: the first query for an account walks the loaded rows, and after
 * that the unread upkeep methods adjust the count of the chat concerned. Two totals are built on
 * those counts, and each chat's share is taken out under the flags it was put in with before count
 * or flags change. Writers must therefore report a row before it is replaced and again afterwards.
 * Chats named in `changes` are looked at again before a total is read or the changes are handed
 * over.
 */
#include "session/read_model.h"

#include "domain/wire_time.h"

#include <algorithm>

namespace zuno {

namespace {

// Gives a pointer into the map itself, or null when the key is absent; unlike operator[], a
// look-up adds no entry. The pointer holds until that entry is erased. A const map yields a
// pointer to const, so one template serves queries and writers.
template <typename Outer>
auto* findIn(Outer& outer, qint64 key) {
    auto it = outer.find(key);
    return it == outer.end() ? nullptr : &it->second;
}

// Null means either that the chat has no inner map or that the map has no such seq; callers can't
// tell the two apart.
template <typename V>
const V* findNested(const std::map<qint64, std::map<qint64, V>>& outer, qint64 chatId, qint64 seq) {
    auto chat = outer.find(chatId);
    if (chat == outer.end())
        return nullptr;
    auto item = chat->second.find(seq);
    return item == chat->second.end() ? nullptr : &item->second;
}

QString qs(const std::string& text) { return QString::fromStdString(text); }

QDateTime epochStart() { return QDateTime::fromMSecsSinceEpoch(0, Qt::UTC); }

} // namespace

// The unread counts are derived from `messages` and `readStates`, so they have to go together with
// them. `presencePushes` keeps its value although the counts per account go: set back to zero, it
// would give out numbers already used.
void ReadModel::clear() {
    changes.reset();
    postMetas.clear();
    postMetaStale.clear();
    chats.clear();
    peers.clear();
    messages.clear();
    replyKeyboards.clear();
    hiddenReplyKeyboards.clear();
    sendStatuses.clear();
    readStates.clear();
    members.clear();
    reactions.clear();
    pinned.clear();
    typing.clear();
    onlineAccounts.clear();
    presencePushedAt.clear();
    hiddenChats.clear();
    chatAddedAt.clear();
    holdsStoredMessages = false;
    tailPreviews.clear();
    unreadForgetAll();
}

void ReadModel::clearAccountState() {
    changes.reset();
    polls.clear();
    taskLists.clear();
    locations.clear();
    ownershipOffers.clear();
    mutedChats.clear();
    pillLines.clear();
    pillShownAt.clear();
}

const v1::Chat* ReadModel::chatOf(qint64 chatId) const { return findIn(chats, chatId); }

const v1::Account* ReadModel::peerOf(qint64 chatId) const { return findIn(peers, chatId); }

// The peer's name comes before the chat's own title, and the username stands in when the display
// name is empty. None means that neither a peer nor a chat is known under this id.
std::optional<QString> ReadModel::chatTitle(qint64 chatId) const {
    if (const auto* peer = peerOf(chatId))
        return peer->display_name().empty() ? qs(peer->username()) : qs(peer->display_name());
    if (const auto* chat = chatOf(chatId))
        return qs(chat->title());
    return std::nullopt;
}

// An unknown chat counts as private. avatarFileIdOf relies on this: a group or channel answer
// proves that the chat is in `chats`.
v1::ChatType ReadModel::chatTypeOf(qint64 chatId) const {
    const auto* chat = chatOf(chatId);
    return chat ? chat->type() : v1::CHAT_TYPE_PRIVATE;
}

std::optional<QString> ReadModel::avatarFileIdOf(qint64 chatId) const {
    const auto type = chatTypeOf(chatId);
    // No null check is needed on chatOf here, since chatTypeOf gives these two types only from a
    // chat it found.
    if (type == v1::CHAT_TYPE_GROUP || type == v1::CHAT_TYPE_CHANNEL)
        return qs(chatOf(chatId)->avatar_file_id());
    if (const auto* peer = peerOf(chatId))
        return qs(peer->avatar_file_id());
    return std::nullopt;
}

quint32 ReadModel::chatAutoDeleteAfter(qint64 chatId) const {
    const auto* chat = chatOf(chatId);
    return chat ? chat->auto_delete_after() : 0;
}

std::optional<qint64> ReadModel::pinnedOf(qint64 chatId) const {
    auto it = pinned.find(chatId);
    return it == pinned.end() ? std::nullopt : std::optional<qint64>(it->second);
}

const v1::Message* ReadModel::cachedMessage(qint64 chatId, qint64 seq) const {
    return findNested(messages, chatId, seq);
}

const v1::MessageReactions* ReadModel::reactionsOf(qint64 chatId, qint64 seq) const {
    return findNested(reactions, chatId, seq);
}

const v1::ChannelPostMeta* ReadModel::postMeta(qint64 chatId, qint64 seq) const {
    return findNested(postMetas, chatId, seq);
}

const v1::PollResults* ReadModel::pollResultsOf(qint64 chatId, qint64 seq) const {
    return findNested(polls, chatId, seq);
}

const v1::TaskListSnapshot* ReadModel::taskListOf(qint64 chatId, qint64 seq) const {
    return findNested(taskLists, chatId, seq);
}

const v1::LocationSnapshot* ReadModel::locationOf(qint64 chatId, qint64 seq) const {
    return findNested(locations, chatId, seq);
}

const std::vector<ChatMemberInfo>* ReadModel::cachedMembers(qint64 chatId) const { return findIn(members, chatId); }

// Null covers both a member list that isn't loaded and a loaded list without the account.
const ChatMemberInfo* ReadModel::memberOf(qint64 chatId, qint64 accountId) const {
    const auto* list = cachedMembers(chatId);
    if (!list)
        return nullptr;
    auto it = std::find_if(list->begin(), list->end(), [&](const auto& m) { return m.accountId == accountId; });
    return it == list->end() ? nullptr : &*it;
}

std::optional<SendStatus> ReadModel::statusOf(const QString& clientMsgId) const {
    auto it = sendStatuses.find(clientMsgId);
    return it == sendStatuses.end() ? std::nullopt : std::optional<SendStatus>(it->second);
}

// Hiding wins over the stored keyboard but doesn't remove it, so the same keyboard is found again
// once the chat leaves `hiddenReplyKeyboards`.
const v1::ReplyKeyboardMarkup* ReadModel::replyKeyboardFor(qint64 chatId) const {
    if (hiddenReplyKeyboards.contains(chatId))
        return nullptr;
    return findIn(replyKeyboards, chatId);
}

// Rows come in three blocks: server rows by seq, then queued and failed ones by creation time,
// then pill lines. The blocks aren't merged by time, so a pending row stays below the server rows
// even if it was created earlier.
std::vector<ChatEntry> ReadModel::messagesOf(qint64 chatId, std::optional<qint64> me,
                                             const std::vector<OutboxItem>& outbox,
                                             const std::vector<OutboxItem>& failed) const {
    const qint64 myId = me.value_or(0);
    std::vector<ChatEntry> rows;

    // Server rows, by seq (the inner map is ordered).
    if (const auto* loaded = findIn(messages, chatId)) {
        rows.reserve(loaded->size());
        for (const auto& [seq, message] : *loaded) {
            ChatEntry row = ChatEntry::fromServer(message, myId);
            if (row.mine && row.seq)
                row.status = _statusForSeq(chatId, *row.seq, me);
            rows.push_back(std::move(row));
        }
    }

    // Pending rows: queued, then failed, together by creation time.
    std::vector<ChatEntry> pending;
    for (const auto& item : outbox) {
        if (item.chatId == chatId)
            pending.push_back(ChatEntry::fromOutbox(item, myId));
    }
    for (const auto& item : failed) {
        if (item.chatId == chatId)
            pending.push_back(ChatEntry::fromOutbox(item, myId).copyWith(std::nullopt, SendStatus::failed));
    }
    // The sort has to be stable: with equal creation times, queued rows stay ahead of failed ones
    // and each list keeps its own order.
    std::stable_sort(pending.begin(), pending.end(),
                     [](const ChatEntry& a, const ChatEntry& b) { return a.createdAt < b.createdAt; });
    rows.insert(rows.end(), std::make_move_iterator(pending.begin()), std::make_move_iterator(pending.end()));

    if (const auto* pills = findIn(pillLines, chatId))
        rows.insert(rows.end(), pills->begin(), pills->end());

    // Done last, over the joined rows, so one pass serves them all. A row without a seq has no key
    // to look up and is skipped.
    if (const auto* chatReactions = findIn(reactions, chatId)) {
        for (auto& row : rows) {
            if (!row.seq)
                continue;
            auto it = chatReactions->find(*row.seq);
            if (it != chatReactions->end())
                row.reactions = it->second;
        }
    }
    return rows;
}

// One other member is enough for a status, and read must be ruled out for all of them before
// delivered is tried. Take seq 10, with one member at delivered 12 and read 5, and another at read
// 11: the answer is read, while a single loop could stop at the first member with delivered. My
// own state is skipped, or my reading would tick my own message.
SendStatus ReadModel::_statusForSeq(qint64 chatId, qint64 seq, std::optional<qint64> me) const {
    const auto* states = findIn(readStates, chatId);
    if (!states)
        return SendStatus::sent;
    for (const auto& [accountId, state] : *states) {
        if (me && state.account_id() == *me)
            continue;
        if (state.read_seq() >= seq)
            return SendStatus::read;
    }
    for (const auto& [accountId, state] : *states) {
        if (me && state.account_id() == *me)
            continue;
        if (state.delivered_seq() >= seq)
            return SendStatus::delivered;
    }
    return SendStatus::sent;
}

std::vector<ChatListRow> ReadModel::chatsList(std::optional<qint64> me, const std::vector<OutboxItem>& outbox,
                                              const std::vector<OutboxItem>& failed) const {
    std::vector<ChatListRow> rows;
    rows.reserve(chats.size());
    for (const auto& [chatId, chat] : chats) {
        if (auto row = chatRow(chatId, me, outbox, failed))
            rows.push_back(std::move(*row));
    }
    // Newest activity first. Chat ids are unique keys, so the second comparison leaves no ties and
    // chats with equal times don't swap places between calls.
    std::sort(rows.begin(), rows.end(), [](const ChatListRow& a, const ChatListRow& b) {
        if (a.activity != b.activity)
            return a.activity > b.activity;
        return a.chatId > b.chatId;
    });
    return rows;
}

std::optional<ChatListRow> ReadModel::chatRow(qint64 chatId, std::optional<qint64> me,
                                              const std::vector<OutboxItem>& outbox,
                                              const std::vector<OutboxItem>& failed) const {
    const auto chat = chats.find(chatId);
    if (chat == chats.end() || hiddenChats.contains(chatId))
        return std::nullopt;
    const qint64 myId = me.value_or(0);
    const v1::Message* candidate = nullptr;
    qint64 topSeq = 0;
    if (const auto* loaded = findIn(messages, chatId); loaded && !loaded->empty()) {
        topSeq = loaded->rbegin()->first;
        if (topSeq >= 1)
            candidate = &loaded->rbegin()->second;
    }
    // The preview is used only when it is newer than the loaded rows. With 40 as the highest
    // loaded seq, a preview at 42 wins; one at 40 loses to the loaded copy.
    if (const auto* tail = findIn(tailPreviews, chatId); tail && tail->seq() > topSeq)
        candidate = tail;

    // A chat with no message starts from the epoch, so a pending item created after that becomes
    // its last row, and without one the chat sorts below those with later activity.
    QDateTime activity = candidate ? fromTimestamp(candidate->created_at()) : epochStart();
    const OutboxItem* pendingLast = nullptr;
    for (const auto* list : {&outbox, &failed}) {
        for (const auto& item : *list) {
            // `activity` rises with each match, so the latest pending item of both lists wins. The
            // comparison is strict: at equal times the server message, or the item found earlier,
            // stays.
            if (item.chatId == chatId && item.createdAt > activity) {
                pendingLast = &item;
                activity = item.createdAt;
            }
        }
    }

    ChatListRow row{chat->second, chatId, std::nullopt, activity};
    if (pendingLast)
        row.last = ChatEntry::fromOutbox(*pendingLast, myId);
    else if (candidate) {
        row.last = ChatEntry::fromServer(*candidate, myId);
        // The same tick as the chat shows: the other members' read marks decide it.
        if (row.last->mine && row.last->seq)
            row.last->status = _statusForSeq(chatId, *row.last->seq, me);
    }
    return row;
}

// An account without a read state has read nothing: 0 makes each row from seq 1 on count as
// unread.
qint64 ReadModel::_readSeqOf(qint64 chatId, qint64 accountId) const {
    if (const auto* states = findIn(readStates, chatId)) {
        if (auto it = states->find(accountId); it != states->end())
            return it->second.read_seq();
    }
    return 0;
}

// The test of `_unreadFor` must stay first, because _unreadKind dereferences it. Before the first
// query it is empty and rows change no count; that query counts them all.
bool ReadModel::_countsUnread(qint64 chatId, const v1::Message& row) const {
    return _unreadFor && _unreadKind(row) && row.seq() > _readSeqOf(chatId, *_unreadFor);
}

// The old share leaves the totals before the count changes, and the new one goes in after. A new
// entry has its flags set first and a count of 0, so taking it out changes nothing. An entry that
// falls to 0 or below is erased, which keeps only chats with unread messages in `_unread`.
void ReadModel::_addUnread(qint64 chatId, int delta) {
    if (delta == 0)
        return;
    auto [it, added] = _unread.try_emplace(chatId);
    if (added)
        _stand(chatId, it->second);
    _tally(it->second, -1);
    it->second.count += delta;
    if (it->second.count <= 0) {
        _unread.erase(it);
        return;
    }
    _tally(it->second, 1);
}

// Starts over for `me`, walking each chat only from its read mark. With the mark at 7 and rows 8,
// 9 and 10 from others, 9 being deleted, upper_bound starts at 8 and the count is 2.
void ReadModel::_countFor(qint64 me) const {
    _unread.clear();
    _unreadFor = me;
    for (const auto& [chatId, rows] : messages) {
        int count = 0;
        for (auto it = rows.upper_bound(_readSeqOf(chatId, me)); it != rows.end(); ++it)
            count += _unreadKind(it->second) ? 1 : 0;
        if (count > 0)
            _unread.emplace(chatId, ChatUnread{count});
    }
    _recountTotals();
}

// Must run with the old copy and before the read mark moves, so that the row is judged as it was
// when it was counted.
void ReadModel::unreadRowLeaving(qint64 chatId, const v1::Message& row) {
    if (_countsUnread(chatId, row))
        _addUnread(chatId, -1);
}

void ReadModel::unreadRowEntered(qint64 chatId, const v1::Message& row) {
    if (_countsUnread(chatId, row))
        _addUnread(chatId, 1);
}

void ReadModel::unreadReadMoved(qint64 chatId, qint64 accountId, qint64 fromSeq, qint64 toSeq) {
    if (!_unreadFor || accountId != *_unreadFor || fromSeq == toSeq)
        return;
    // A mark that moves back makes rows unread again, so the chat is counted anew. This reads the
    // mark from `readStates`, which must already hold the new state.
    if (toSeq < fromSeq) {
        unreadRecount(chatId);
        return;
    }
    const auto* rows = findIn(messages, chatId);
    if (!rows)
        return;
    // Only the rows the mark passed over: each row leaves the count once.
    int passed = 0;
    // From 10 to 14 this looks at rows 11 to 14. Deleted rows and my own were never in the count,
    // so they aren't taken off either.
    for (auto it = rows->upper_bound(fromSeq); it != rows->end() && it->first <= toSeq; ++it)
        passed += _unreadKind(it->second) ? 1 : 0;
    _addUnread(chatId, -passed);
}

void ReadModel::unreadRecount(qint64 chatId) {
    if (!_unreadFor)
        return;
    // The old share is taken out and the entry dropped, so that _addUnread below starts from zero
    // instead of adding to the old count.
    if (auto it = _unread.find(chatId); it != _unread.end()) {
        _tally(it->second, -1);
        _unread.erase(it);
    }
    const auto* rows = findIn(messages, chatId);
    if (!rows)
        return;
    int count = 0;
    for (auto it = rows->upper_bound(_readSeqOf(chatId, *_unreadFor)); it != rows->end(); ++it)
        count += _unreadKind(it->second) ? 1 : 0;
    _addUnread(chatId, count);
}

// Emptying `_unreadFor` is what forces the new count: the next query with an account id finds a
// mismatch and calls _countFor.
void ReadModel::unreadForgetAll() {
    _unread.clear();
    _unreadFor.reset();
    _inListTotal = _outsideMutedTotal = 0;
}

void ReadModel::unreadAdopt(qint64 me, std::map<qint64, int> counts) {
    _unread.clear();
    for (const auto& [chatId, count] : counts)
        if (count > 0)
            _unread.emplace(chatId, ChatUnread{count});
    _unreadFor = me;
    _recountTotals();
}

// The old copy is reported while it is still stored. If an unread message is replaced by its
// deleted copy, the first call takes one off and the second adds nothing, so the count falls by
// one.
void ReadModel::putMessage(const v1::Message& message) {
    auto& rows = messages[message.chat_id()];
    if (auto it = rows.find(message.seq()); it != rows.end())
        unreadRowLeaving(message.chat_id(), it->second);
    unreadRowEntered(message.chat_id(), rows[message.seq()] = message);
}

// The old mark is read before the state is overwritten; afterwards the distance it moved would be
// lost.
void ReadModel::putReadState(const v1::ReadState& state) {
    const qint64 before = _readSeqOf(state.chat_id(), state.account_id());
    readStates[state.chat_id()][state.account_id()] = state;
    unreadReadMoved(state.chat_id(), state.account_id(), before, state.read_seq());
}

int ReadModel::unreadCount(qint64 chatId, std::optional<qint64> me) const {
    if (!me)
        return 0;
    // Also true when another account asks, so counts made for one account are not given to the
    // next.
    if (_unreadFor != me)
        _countFor(*me);
    const auto it = _unread.find(chatId);
    return it == _unread.end() ? 0 : it->second.count;
}

int ReadModel::_unreadTotal(std::optional<qint64> me, bool withMuted) const {
    if (!me)
        return 0;
    if (_unreadFor != me)
        _countFor(*me);
    // Nothing to look at on a change notification: the changes were taken, and the
    // totals followed them then.
    _restandChanged();
    return withMuted ? _inListTotal : _outsideMutedTotal;
}

// Setting the same state twice records no change. Muting a listed chat with 3 unread lowers a
// total of 10 outside the muted chats to 7, while the total for the whole list stays the same.
void ReadModel::setChatMuted(qint64 chatId, bool muted) {
    const bool changed = muted ? mutedChats.insert(chatId) : mutedChats.erase(chatId);
    if (changed && chats.contains(chatId))
        changes.chat(ModelChanges::Kind::changed, chatId);
    // A chat the list does not have yet stands afresh when it comes (a change then).
    _restand(chatId);
}

ModelChanges::Taken ReadModel::takeChanges() {
    // Must come before take(): once the changes are handed over, nothing here names the chats
    // whose flags may be out of date.
    _restandChanged();
    return changes.take();
}

// Uses the flags stored in the entry, not the present state of the chat. Each -1 must therefore
// see the same count and flags as the +1 before it, or the totals drift.
void ReadModel::_tally(const ChatUnread& chat, int sign) const {
    if (!chat.listed)
        return;
    _inListTotal += sign * chat.count;
    if (!chat.muted)
        _outsideMutedTotal += sign * chat.count;
}

// Only sets the flags. An entry already in the totals has to be taken out with _tally first, as
// _restand does.
void ReadModel::_stand(qint64 chatId, ChatUnread& chat) const {
    chat.listed = chats.contains(chatId) && !hiddenChats.contains(chatId);
    chat.muted = isChatMuted(chatId);
}

void ReadModel::_restand(qint64 chatId) const {
    const auto it = _unread.find(chatId);
    if (it == _unread.end())
        return;
    _tally(it->second, -1);
    _stand(chatId, it->second);
    _tally(it->second, 1);
}

void ReadModel::_restandChanged() const {
    if (changes.resetRecorded()) {
        _recountTotals();
        return;
    }
    // Only chats with unread messages count, so the shorter of the two is walked.
    const auto& named = changes.chatsRecorded();
    // Either walk reaches the chats that are both named and unread, since _restand returns at once
    // for a chat without an entry. It erases nothing from `_unread`, so the loop over that map
    // stays valid.
    if (named.size() <= _unread.size()) {
        for (const auto& [chatId, kind] : named)
            _restand(chatId);
    } else {
        for (const auto& [chatId, chat] : _unread)
            _restand(chatId);
    }
}

// The totals start at zero here, so the flags can be set again without taking the old shares out.
void ReadModel::_recountTotals() const {
    _inListTotal = _outsideMutedTotal = 0;
    for (auto& [chatId, chat] : _unread) {
        _stand(chatId, chat);
        _tally(chat, 1);
    }
}

int ReadModel::unreadOutsideMuted(std::optional<qint64> me) const { return _unreadTotal(me, false); }

int ReadModel::unreadInChatList(std::optional<qint64> me) const { return _unreadTotal(me, true); }

QStringList ReadModel::typingNames(qint64 chatId, std::optional<qint64> me, const QDateTime& now) {
    QStringList names;
    auto* marks = findIn(typing, chatId);
    if (!marks)
        return names;
    // A mark exactly 5000 ms old still stays; at 5001 ms it goes. This changes `typing`, which is
    // why the method isn't const.
    std::erase_if(*marks, [&](const auto& mark) { return mark.second.msecsTo(now) > kTypingLapseMs; });
    const auto* peer = peerOf(chatId);
    for (const auto& [accountId, when] : *marks) {
        if (me && accountId == *me)
            continue;
        if (const auto* member = memberOf(chatId, accountId))
            names.append(member->displayName);
        else if (peer && peer->id() == accountId)
            names.append(qs(peer->display_name()));
        else
            names.append(QStringLiteral("…"));
    }
    return names;
}

// A suppressed call doesn't renew the time. Shown at 0 s, a key is held back at 50 s but passes at
// 61 s, counted from the first showing. Keys starting with `u` are held back for as long as their
// entry is kept.
bool ReadModel::_pillAlreadyShown(const QString& key, const QDateTime& now) {
    auto it = std::find_if(pillShownAt.begin(), pillShownAt.end(), [&](const auto& e) { return e.first == key; });
    if (it != pillShownAt.end()) {
        if (key.startsWith(u'u') || it->second.msecsTo(now) < 60'000)
            return true;
        it->second = now; // keeps its place
        return false;
    }
    pillShownAt.emplace_back(key, now);
    // The 257th key pushes out the one recorded first, which then counts as not shown. A renewed
    // time doesn't protect an entry, because it keeps its old place.
    if (pillShownAt.size() > size_t(kMaxPillKeys))
        pillShownAt.erase(pillShownAt.begin());
    return false;
}

// A message without a reply keyboard leaves the chat's keyboard alone, while one whose reply
// keyboard has no rows removes it. The last call wins, so callers have to pass messages from older
// to newer.
void ReadModel::adoptReplyKeyboard(qint64 chatId, const v1::Message& message) {
    if (!message.has_keyboard() || !message.keyboard().has_reply())
        return;
    if (message.keyboard().reply().rows_size() > 0)
        replyKeyboards[chatId] = message.keyboard().reply();
    else
        replyKeyboards.erase(chatId);
}

} // namespace zuno
