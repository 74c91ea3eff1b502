/*
 * Keeps the chats in an array sorted by id, with each record behind a shared pointer that copies
 * of the whole may hold too. A record to be changed is handed out through _own, which separates it
 * from those copies and marks the chat as changed; addMember, removeMember, append and
 * raiseReadState expect a reference obtained that way. An index of client message ids, the update
 * logs and a membership revision are kept beside the records. Message numbers and update ids both
 * follow from list lengths, so those lists have to stay without gaps.
 */
#include "devserver/loopback_chats.h"

#include "devserver/loopback_accounts.h"

#include "domain/wire_time.h"

#include <algorithm>
#include <atomic>

namespace testsupport {

namespace v1 = zuno::v1;

void setTimestamp(google::protobuf::Timestamp* out, const QDateTime& at) { *out = zuno::toTimestamp(at); }

QList<qint64> LoopbackChats::ChatRecord::memberIds() const {
    QList<qint64> out;
    for (const auto& [id, member] : members)
        out.push_back(id);
    return out;
}

const v1::Message* LoopbackChats::ChatRecord::message(qint64 seq) const {
    // With three messages stored, 1 to 3 find one, while 0 and 4 give null.
    if (seq < 1 || seq > qint64(messages.size()))
        return nullptr;
    return &messages[size_t(seq - 1)];
}

LoopbackChats::ChatRecord& LoopbackChats::create(v1::ChatType type, const QString& title, const QDateTime& createdAt) {
    ChatRecord record;
    const qint64 id = _nextChatId++;
    record.chat.set_id(id);
    record.chat.set_type(type);
    record.chat.set_title(title.toStdString());
    record.chat.set_last_seq(0);
    record.chat.set_member_count(0);
    setTimestamp(record.chat.mutable_created_at(), createdAt);
    auto at = _chats.insert(position(_chats, id), {id, std::make_shared<ChatRecord>(std::move(record))});
    // Going through _own marks the new chat as changed; nothing else holds the record yet, so it
    // is not copied. The reference stays good when the array grows, because the array moves
    // pointers and not records.
    return _own(at->second);
}

// Gives the first entry whose id is not below the wanted one. With chats 5001 and 5003, asking for
// 5002 lands on 5003, so callers compare the id before they take the entry as found.
LoopbackChats::Records::iterator LoopbackChats::position(Records& records, qint64 chatId) {
    return std::lower_bound(records.begin(), records.end(), chatId,
                            [](const auto& entry, qint64 id) { return entry.first < id; });
}

LoopbackChats::Records::const_iterator LoopbackChats::position(const Records& records, qint64 chatId) {
    return std::lower_bound(records.begin(), records.end(), chatId,
                            [](const auto& entry, qint64 id) { return entry.first < id; });
}

// Call this again after a lastingCopy instead of keeping an older reference: a change through the
// old one would show in the copy as well.
LoopbackChats::ChatRecord& LoopbackChats::_own(std::shared_ptr<const ChatRecord>& held) {
    if (!_allChanged)
        _changed.insert(held->chat.id());
    // use_count gives no ordering by itself, so the fence is what makes another thread's earlier
    // reads of the record finish before it is changed in place.
    if (held.use_count() == 1) {
        // The last copy let go with a release; what it read happened before this write.
        std::atomic_thread_fence(std::memory_order_acquire);
    } else {
        // Other holders keep the old record as it was, and this instance goes on with its own.
        held = std::make_shared<ChatRecord>(*held);
    }
    return const_cast<ChatRecord&>(*held);
}

void LoopbackChats::_membershipChanged() {
    // Counted across every instance: a copy keeps the value of what it copied, and
    // nothing else may ever share it.
    static std::atomic<quint64> revisions{0};
    // If an instance at revision 7 is copied and both then change, they may get 8 and 9 but never
    // the same number, so a result kept for one cannot pass for the other's.
    _membershipRevision = ++revisions;
}

// Counts as a change even if the caller just reads, and may copy the record; use the const
// overload for reading.
LoopbackChats::ChatRecord* LoopbackChats::find(qint64 chatId) {
    auto it = position(_chats, chatId);
    return it == _chats.end() || it->first != chatId ? nullptr : &_own(it->second);
}

const LoopbackChats::ChatRecord* LoopbackChats::find(qint64 chatId) const {
    auto it = position(_chats, chatId);
    return it == _chats.end() || it->first != chatId ? nullptr : it->second.get();
}

LoopbackChats::ChatRecord& LoopbackChats::memberChat(qint64 chatId, qint64 accountId) {
    auto* chat = find(chatId);
    if (!chat)
        throw ServiceError{v1::ERROR_CODE_NOT_FOUND, QStringLiteral("чат не найден")};
    if (!chat->isMember(accountId))
        throw ServiceError{v1::ERROR_CODE_FORBIDDEN, QStringLiteral("нет доступа к чату")};
    return *chat;
}

std::vector<const LoopbackChats::ChatRecord*> LoopbackChats::chatsOf(qint64 accountId) const {
    std::vector<const ChatRecord*> out;
    for (const auto& [id, record] : _chats)
        if (record->isMember(accountId))
            out.push_back(record.get());
    return out;
}

LoopbackChats::ChatRecord* LoopbackChats::privateChat(qint64 a, qint64 b) {
    const v1::ChatType type = a == b ? v1::CHAT_TYPE_FAVORITES : v1::CHAT_TYPE_PRIVATE;
    for (auto& [id, record] : _chats) {
        if (record->chat.type() != type || !record->isMember(a) || !record->isMember(b))
            continue;
        // The size check rules out a chat with further members: 1 for the favourites chat, where a
        // and b are the same account, and 2 for a private one. _own runs on the match alone, so
        // the chats passed over are neither marked nor copied.
        if (qint64(record->members.size()) == (a == b ? 1 : 2))
            return &_own(record);
    }
    return nullptr;
}

bool LoopbackChats::addMember(ChatRecord& chat, qint64 accountId, quint64 rights, const QDateTime& joinedAt) {
    if (chat.isMember(accountId))
        return false;
    v1::Member member;
    member.set_chat_id(chat.chat.id());
    member.set_account_id(accountId);
    member.set_rights(rights);
    setTimestamp(member.mutable_joined_at(), joinedAt);
    chat.members.emplace(accountId, std::move(member));
    // Taken from the map's size rather than counted up, so it cannot drift from the members held.
    chat.chat.set_member_count(qint64(chat.members.size()));
    _membershipChanged();
    return true;
}

bool LoopbackChats::removeMember(ChatRecord& chat, qint64 accountId) {
    if (!chat.members.erase(accountId))
        return false;
    // Without this an account that joins again would take up its old marks.
    chat.readStates.erase(accountId);
    chat.chat.set_member_count(qint64(chat.members.size()));
    _membershipChanged();
    return true;
}

void LoopbackChats::remove(qint64 chatId) {
    // The index is keyed by sender, so finding a chat's entries means walking all of it. An entry
    // left behind would make sentWith name a chat that is gone.
    for (auto it = _sentByClientId.begin(); it != _sentByClientId.end();)
        it = it->second.first == chatId ? _sentByClientId.erase(it) : std::next(it);
    if (auto it = position(_chats, chatId); it != _chats.end() && it->first == chatId)
        _chats.erase(it);
    // Marked by hand, since no record is handed out here; whoever takes the changes finds no
    // record under this id.
    if (!_allChanged)
        _changed.insert(chatId);
    _membershipChanged();
}

const v1::Message& LoopbackChats::append(ChatRecord& chat, v1::Message message) {
    // With four messages stored the new one gets 5 and lands at index 4. Any chat id or number the
    // caller put in the message is overwritten.
    const qint64 seq = qint64(chat.messages.size()) + 1;
    message.set_chat_id(chat.chat.id());
    message.set_seq(seq);
    chat.messages.push_back(std::move(message));
    chat.chat.set_last_seq(seq);
    const v1::Message& stored = chat.messages.back();
    // Messages without a client id stay out of the index; otherwise all of a sender's would share
    // one key.
    if (!stored.client_msg_id().empty())
        _sentByClientId[{stored.sender_id(), QString::fromStdString(stored.client_msg_id())}] = {chat.chat.id(), seq};
    return stored;
}

std::optional<std::pair<qint64, qint64>> LoopbackChats::sentWith(qint64 senderId, const QString& clientMsgId) const {
    auto it = _sentByClientId.find({senderId, clientMsgId});
    if (it == _sentByClientId.end())
        return std::nullopt;
    return it->second;
}

// With ten messages and marks at delivered 5 and read 3, a call with 20 and 2 is clamped to 10 and
// 2, leaves 10 and 3, and returns true.
bool LoopbackChats::raiseReadState(ChatRecord& chat, qint64 accountId, qint64 deliveredSeq, qint64 readSeq) {
    // Marks beyond the newest message name nothing.
    const qint64 last = chat.chat.last_seq();
    deliveredSeq = std::clamp<qint64>(deliveredSeq, 0, last);
    readSeq = std::clamp<qint64>(readSeq, 0, last);
    auto [it, fresh] = chat.readStates.try_emplace(accountId);
    v1::ReadState& state = it->second;
    const qint64 delivered = std::max<qint64>(state.delivered_seq(), deliveredSeq);
    const qint64 read = std::max<qint64>(state.read_seq(), readSeq);
    const bool moved = fresh || delivered != state.delivered_seq() || read != state.read_seq();
    state.set_chat_id(chat.chat.id());
    state.set_account_id(accountId);
    state.set_delivered_seq(delivered);
    state.set_read_seq(read);
    // A first call with both marks at 0 creates the entry but reports no movement.
    return moved && (delivered > 0 || read > 0);
}

v1::Update LoopbackChats::log(qint64 accountId, v1::Update update) {
    auto& entries = _logs[accountId];
    // The entry with id n sits at index n - 1, which is why lastUpdateId can answer with the log's
    // size.
    update.set_update_id(qint64(entries.size()) + 1);
    entries.push_back(update);
    return update;
}

const LoopbackChats::UpdateLog& LoopbackChats::updates(qint64 accountId) const {
    // A shared empty log allows returning a reference without adding an entry for an account that
    // has none.
    static const UpdateLog none;
    auto it = _logs.find(accountId);
    return it == _logs.end() ? none : it->second;
}

qint64 LoopbackChats::lastUpdateId(qint64 accountId) const { return qint64(updates(accountId).size()); }

LoopbackChats::Changes LoopbackChats::takeChanges() {
    // While everything counts as changed the list stays empty, so look at `all` first. A new
    // instance starts that way, and its first call reports every chat.
    Changes changes{.all = _allChanged, .chats = {_changed.begin(), _changed.end()}};
    _changed.clear();
    _allChanged = false;
    return changes;
}

std::vector<const LoopbackChats::ChatRecord*> LoopbackChats::all() const {
    std::vector<const ChatRecord*> out;
    out.reserve(_chats.size());
    for (const auto& [id, record] : _chats)
        out.push_back(record.get());
    return out;
}

LoopbackChats LoopbackChats::lastingCopy() const {
    LoopbackChats copy;
    // Copies pointers, not records; from here on the next change to a chat on either side makes
    // that side its own record. sentWith finds nothing on the copy.
    copy._chats = _chats;
    copy._logs = _logs;
    copy._nextChatId = _nextChatId;
    copy._membershipRevision = _membershipRevision;
    return copy;
}

void LoopbackChats::restore(std::vector<ChatRecord> chats, std::map<qint64, UpdateLog> logs) {
    _chats.clear();
    _sentByClientId.clear();
    _nextChatId = 5001;
    for (auto& record : chats) {
        // Read before the record is moved away below.
        const qint64 id = record.chat.id();
        // A highest id of 5007 makes the next chat 5008; with no chats numbering starts at 5001.
        _nextChatId = std::max(_nextChatId, id + 1);
        for (const auto& message : record.messages)
            if (!message.client_msg_id().empty())
                _sentByClientId[{message.sender_id(), QString::fromStdString(message.client_msg_id())}] = {id, message.seq()};
        auto at = position(_chats, id);
        // Records may come in any order, and a later one with the same id replaces the earlier.
        if (at != _chats.end() && at->first == id)
            at->second = std::make_shared<ChatRecord>(std::move(record));
        else
            _chats.insert(at, {id, std::make_shared<ChatRecord>(std::move(record))});
    }
    _logs = std::move(logs);
    _membershipChanged();
    _changed.clear();
    _allChanged = true;
}

} // namespace testsupport
