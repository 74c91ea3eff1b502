/*
 * Turns server messages and updates into changes of the in-memory model, then hands the same data
 * to the database if one is open. Whole messages go through _ingest, which recognises exact
 * repeats; the switch in applyUpdate handles the other kinds and passes membership, read marks and
 * post data to their own methods. While a Batch is open, message rows wait as chat and seq keys
 * and notifications collapse into a flag. The outermost batch writes those rows from the model's
 * current state and only then notifies, so everything belonging to one page should run inside one
 * batch.
 */
#include "session/sync/update_applier.h"

#include "core/clock.h"
#include "l10n/texts_session.h"
#include "domain/sync_rules.h"
#include "store/local_db.h"
#include "session/model_state.h"
#include "session/messages/outbox.h"
#include "session/read_marks.h"
#include "session/session_context.h"
#include "core/logging.h"

#include <google/protobuf/util/message_differencer.h>

#include <QScopeGuard>

#include <algorithm>
#include <limits>
#include <utility>

namespace zuno {

namespace {

using google::protobuf::util::MessageDifferencer;

// Goes through find, so a chat without entries gets no empty map, as operator[] would give it. A
// missing chat or seq is a no-op, and the chat's map stays even when its last entry goes.
template <typename Outer>
void eraseSeq(Outer& outer, qint64 chatId, qint64 seq) {
    if (auto it = outer.find(chatId); it != outer.end())
        it->second.erase(seq);
}

QString qs(const std::string& text) { return QString::fromStdString(text); }

// The change an update describes: its log id, or its kind and the account concerned.
QString pillKey(const v1::Update& update) {
    // A member update names the account in its member part; without one, the id comes from the
    // account part, and is 0 when neither is set.
    const qint64 accountId = update.has_member() ? update.member().account_id() : update.account().id();
    return sync::serviceLineKey(update.update_id(), update.kind(), accountId);
}

} // namespace

// Batches nest. An inner batch can switch writing everything on but not off: opened with `changed`
// inside an `all` batch, it still writes all.
UpdateApplier::Batch::Batch(UpdateApplier& applier, Writes writes) : _a(applier), _wasWritingAll(applier._writeAll) {
    ++_a._depth;
    if (writes == Writes::all)
        _a._writeAll = true;
}

// Restores the mode the batch found, so an inner `all` batch does not leak into the outer one.
// With two batches open, the inner end lowers the depth from 2 to 1 and stops there; rows and
// notification wait for the outer end.
UpdateApplier::Batch::~Batch() {
    _a._writeAll = _wasWritingAll;
    if (--_a._depth > 0)
        return;
    // Rows are written before the notification goes out, so a listener that reads the database
    // finds the batch's messages there.
    _a._flushWrites();
    if (!std::exchange(_a._pending, false))
        return;
    // Only the outermost batch gets this far, so a deferral requested on an inner one has no
    // effect.
    if (_deferredTo)
        *_deferredTo = true;
    else
        _a._notifier.notify();
}

void UpdateApplier::_writeMessage(const v1::Message& message) {
    auto* db = _scope.db();
    if (!db)
        return;
    // In a batch just the key is kept, and the content is read from the model at the flush. A
    // later edit in the same batch therefore needs no second row.
    if (_depth > 0)
        _pendingRows.emplace_back(message.chat_id(), message.seq());
    else
        db->upsertMessage(message);
}

LocalDb* UpdateApplier::_dbAfterRows() {
    _flushWrites();
    return _scope.db();
}

void UpdateApplier::_flushWrites() {
    if (_pendingRows.empty())
        return;
    // The queue is emptied before any writing, so a failed write does not leave its keys for the
    // next batch. Without a database the keys are simply dropped.
    auto keys = std::exchange(_pendingRows, {});
    if (auto* db = _scope.db()) {
        // Each message once, as the model holds it now: a row listed again in the
        // batch was changed meanwhile, and its latest state is the one to store.
        std::sort(keys.begin(), keys.end());
        // Keys (5,12), (5,10), (5,12) become (5,10), (5,12). Lending depends on this: a message
        // listed twice would be moved out twice, and giving back the second, emptied copy would
        // wipe it from the model.
        keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
        auto& messages = _state.model().messages;
        std::vector<v1::Message*> lent;
        std::vector<v1::Message> rows;
        // Reserved so that the push_backs below need not allocate: a throw after some messages
        // were moved out, but before the guard exists, would lose them.
        lent.reserve(keys.size());
        rows.reserve(keys.size());
        for (const auto& [chatId, seq] : keys) {
            const auto chat = messages.find(chatId);
            if (chat == messages.end())
                continue;
            const auto at = chat->second.find(seq);
            if (at == chat->second.end())
                continue; // left the model: nothing of it is stored any more
            // The pointer stays valid because map nodes do not move, but nothing may erase these
            // messages until the guard has run.
            lent.push_back(&at->second);
            rows.push_back(std::move(at->second)); // a swap: no string is copied
        }
        // Back in the model before anything else runs, also when the write throws.
        const auto giveBack = qScopeGuard([&] {
            for (size_t i = 0; i < lent.size(); ++i)
                *lent[i] = std::move(rows[i]);
        });
        db->upsertMessages(rows); // silent: logged, and inside a page it fails the page
    }
    // The next page gathers into the same storage.
    keys.clear();
    // Rows queued while the write ran are kept; the old storage returns only when there are none.
    if (_pendingRows.empty())
        _pendingRows.swap(keys);
}

void UpdateApplier::notify() {
    if (_depth > 0)
        _pending = true;
    else
        _notifier.notify();
}

// Compares the message with the stored copy, replaces or inserts it, and then lets the dependent
// data follow. A null result means an exact repeat, so callers use it to decide whether to
// announce. It does not call notify() itself.
const v1::Message* UpdateApplier::_ingest(v1::Message&& message, bool autoDownload) {
    auto& model = _state.model();
    if (!_state.modelAccountId())
        _state.bindAccount(_scope.myAccountId());
    const qint64 chatId = message.chat_id();
    const qint64 seq = message.seq();
    const auto me = _scope.myAccountId();
    const bool mine = me && message.sender_id() == *me;

    // An edit or repeat of a channel post keeps its comment data.
    if (!message.deleted() && !message.has_post_meta()) {
        // Filled in before the comparison below; otherwise a plain repeat of a post would differ
        // from the stored copy by its missing data and count as a change.
        if (const auto* meta = model.postMeta(chatId, seq))
            *message.mutable_post_meta() = *meta;
    }
    // Done ahead of the repeat check, so even an unchanged copy reports its expired file.
    if (message.has_attachment() && message.attachment().expired())
        _state.noteExpiredFile(qs(message.attachment().file_id()));

    // The same copy again (a push, then the catch-up page that lists it) changes nothing.
    // One look-up serves both the comparison and the insert.
    // A catch-up mostly appends: a seq past the chat's last is placed without a descent.
    auto& bySeq = model.messages[chatId];
    // With seqs 3, 5, 9 stored, 12 goes straight to the end, 5 is found as known, and 7 yields the
    // position of 9, which is the right hint for inserting before it.
    auto at = !bySeq.empty() && bySeq.rbegin()->first < seq ? bySeq.end() : bySeq.lower_bound(seq);
    const bool known = at != bySeq.end() && at->first == seq;
    if (known && MessageDifferencer::Equals(at->second, message)) {
        // Even a repeat is matched with the outbox, by the client id that my own message carries
        // back.
        if (!message.deleted() && mine && !message.client_msg_id().empty())
            _outbox.matchOwnEcho(qs(message.client_msg_id()));
        if (_writeAll)
            _writeMessage(message);
        return nullptr;
    }
    // Moved in, not copied: every copy of a message costs allocations for each of its strings.
    if (known) {
        // The unread bookkeeping must see the old row before it is overwritten; unreadRowEntered
        // below then takes in the new one.
        model.unreadRowLeaving(chatId, at->second);
        at->second = std::move(message);
    } else {
        at = bySeq.emplace_hint(at, seq, std::move(message));
    }
    // From here on only the stored copy may be used, since `message` has been moved from.
    const v1::Message& m = at->second;
    model.unreadRowEntered(chatId, m);
    model.changes.message(known ? ModelChanges::Kind::changed : ModelChanges::Kind::added, chatId, seq);
    model.changes.chat(ModelChanges::Kind::changed, chatId);
    _notifier.publishMessage(m);
    _writeMessage(m);

    // A deleted message stays in the model as a row, but what hangs on it goes: preview, pin,
    // snapshots, post data and reactions. It returns before the steps meant for live messages, so
    // it schedules no mark and starts no download.
    if (m.deleted()) {
        if (auto tail = model.tailPreviews.find(chatId); tail != model.tailPreviews.end() && tail->second.seq() == seq)
            model.tailPreviews.erase(tail);
        if (auto pin = model.pinned.find(chatId); pin != model.pinned.end() && pin->second == seq) {
            model.pinned.erase(pin);
            if (auto* db = _scope.db())
                db->setPinned(chatId, std::nullopt);
        }
        eraseSeq(model.polls, chatId, seq);
        eraseSeq(model.locations, chatId, seq);
        eraseSeq(model.taskLists, chatId, seq);
        eraseSeq(model.postMetas, chatId, seq);
        eraseSeq(model.reactions, chatId, seq);
        // A reaction set without groups stands for "none left" and replaces whatever is stored for
        // this message.
        if (auto* db = _scope.db()) {
            v1::MessageReactions none;
            none.set_chat_id(chatId);
            none.set_seq(seq);
            db->replaceReactions(none);
        }
        return &m;
    }

    model.adoptReplyKeyboard(chatId, m);
    if (m.has_post_meta())
        model.postMetas[chatId][seq] = m.post_meta();
    // My own message with a client id settles its outbox entry. Everything else goes to the read
    // marks, including my own messages that carry no such id.
    if (mine && !m.client_msg_id().empty())
        _outbox.matchOwnEcho(qs(m.client_msg_id()));
    else
        _marks.schedule(chatId, seq);
    if (autoDownload && _onAutoDownload)
        _onAutoDownload(m);
    return &m;
}

// Only new and edited messages are worth moving; other kinds go to the const overload. The
// announcement uses the stored copy because the update's message is empty by then, and an edit is
// never announced.
void UpdateApplier::applyUpdate(v1::Update&& update) {
    const bool isNew = update.kind() == v1::UPDATE_KIND_MESSAGE_NEW;
    if (!(isNew || update.kind() == v1::UPDATE_KIND_MESSAGE_UPDATED) || !update.has_message()) {
        applyUpdate(std::as_const(update));
        return;
    }
    if (const auto* stored = _ingest(std::move(*update.mutable_message()), true); stored && isNew)
        announceNewMessage(*stored, true);
}

// Message, chat, reaction and pin updates record their change without asking for a notification; a
// caller that needs one can use force() on its batch. Polls, task lists and locations change the
// model only and are not written to the database here.
void UpdateApplier::applyUpdate(const v1::Update& update) {
    auto& model = _state.model();
    const qint64 chatId = update.chat_id();
    switch (update.kind()) {
    case v1::UPDATE_KIND_MESSAGE_NEW:
        if (update.has_message() && ingestServerMessage(update.message()))
            announceNewMessage(update.message(), true);
        break;
    case v1::UPDATE_KIND_MESSAGE_UPDATED:
        if (update.has_message())
            ingestServerMessage(update.message());
        break;
    case v1::UPDATE_KIND_CHAT_ADDED:
    case v1::UPDATE_KIND_CHAT_UPDATED:
        if (update.has_chat()) {
            // Looked up before the assignment, which would create the entry and make each chat
            // look known.
            const bool known = model.chats.contains(update.chat().id());
            model.chats[update.chat().id()] = update.chat();
            model.changes.chat(known ? ModelChanges::Kind::changed : ModelChanges::Kind::added, update.chat().id());
            markChatAdded(update.chat().id());
            if (auto* db = _scope.db())
                db->upsertChat(update.chat());
        }
        if (update.has_counterparty()) {
            model.peers[chatId] = update.counterparty();
            model.changes.chat(ModelChanges::Kind::changed, chatId);
            if (auto* db = _scope.db())
                db->upsertPeer(chatId, update.counterparty());
        }
        break;
    case v1::UPDATE_KIND_USERNAME_CHANGED:
        // Only the local service line reacts to a new user name.
        _offerUsernamePill(update);
        break;
    case v1::UPDATE_KIND_MEMBER_ADDED:
    case v1::UPDATE_KIND_MEMBER_REMOVED:
        _applyMemberChange(update);
        break;
    case v1::UPDATE_KIND_POLL: {
        const auto& poll = update.poll_results();
        // A zero poll id means the message has no poll any more, so the entry is removed. The task
        // list below follows the same rule with its list id.
        if (poll.poll_id() == 0)
            eraseSeq(model.polls, chatId, poll.seq());
        else
            model.polls[chatId][poll.seq()] = poll;
        notify();
        break;
    }
    case v1::UPDATE_KIND_TASK_LIST: {
        const auto& list = update.task_list();
        if (list.list_id() != 0)
            model.taskLists[chatId][list.seq()] = list;
        else
            eraseSeq(model.taskLists, chatId, list.seq());
        notify();
        break;
    }
    case v1::UPDATE_KIND_LOCATION: {
        const auto& location = update.location();
        // A running location is kept even without a point, and a stopped one is kept as long as it
        // has a last point. Only stopped and pointless together remove it.
        if (!location.stopped() || location.has_point())
            model.locations[chatId][location.seq()] = location;
        else
            eraseSeq(model.locations, chatId, location.seq());
        if (_onLocation)
            _onLocation(location);
        notify();
        break;
    }
    case v1::UPDATE_KIND_CHANNEL_POST_META: {
        const auto& meta = update.channel_post_meta();
        // A zero thread id says the post has no comment data left and becomes nullopt, which
        // clears it.
        applyPostMeta(chatId, meta.seq(),
                      meta.thread_chat_id() == 0 ? std::nullopt : std::optional<v1::ChannelPostMeta>(meta));
        notify();
        break;
    }
    case v1::UPDATE_KIND_OWNERSHIP_OFFER: {
        const auto me = _scope.myAccountId();
        // Only an offer addressed to me is kept. An update without an offer, or with one for
        // somebody else, removes the earlier one.
        if (update.has_offer() && me && update.offer().to_account() == *me)
            model.ownershipOffers[chatId] = update.offer();
        else
            model.ownershipOffers.erase(chatId);
        notify();
        break;
    }
    case v1::UPDATE_KIND_READ_STATE:
        if (update.has_read_state()) {
            const auto& state = update.read_state();
            mergeReadState(state.chat_id(), state.account_id(), state.delivered_seq(), state.read_seq());
        }
        break;
    case v1::UPDATE_KIND_REACTIONS: {
        const auto& reactions = update.reactions();
        model.changes.message(ModelChanges::Kind::changed, chatId, reactions.seq());
        // The model drops an empty set, while the database receives the snapshot either way, so an
        // empty one clears the stored reactions too.
        if (reactions.groups_size() > 0)
            model.reactions[chatId][reactions.seq()] = reactions;
        else
            eraseSeq(model.reactions, chatId, reactions.seq());
        if (auto* db = _scope.db())
            db->replaceReactions(reactions);
        break;
    }
    case v1::UPDATE_KIND_PINNED: {
        const qint64 seq = update.pinned().seq();
        model.changes.chat(ModelChanges::Kind::changed, chatId); // the chat's strip names the message
        // Seq 0 means nothing is pinned; the model then holds no entry instead of a zero.
        if (seq != 0) {
            model.pinned[chatId] = seq;
            if (auto* db = _scope.db())
                db->setPinned(chatId, seq);
        } else {
            model.pinned.erase(chatId);
            if (auto* db = _scope.db())
                db->setPinned(chatId, std::nullopt);
        }
        break;
    }
    case v1::UPDATE_KIND_CHAT_TABS:
        if (_onChatTabs)
            _onChatTabs();
        break;
    default: // CALLBACK_QUERY, UNSPECIFIED and kinds this client does not know
        break;
    }
}

void UpdateApplier::_applyMemberChange(const v1::Update& update) {
    auto& model = _state.model();
    const qint64 chatId = update.chat_id();
    const bool removed = update.kind() == v1::UPDATE_KIND_MEMBER_REMOVED;
    // Decided while the member list that says who administers the chat is still cached.
    if (update.has_member() && update.has_account() && !update.account().username().empty())
        _maybeChannelPillFromCache(chatId, update.member().account_id(), qs(update.account().username()), removed,
                                   pillKey(update));
    model.members.erase(chatId);
    if (removed && update.has_member()) {
        const qint64 accountId = update.member().account_id();
        // Counts are redone only if the member had a mark. The range from 0 to the maximum covers
        // the whole chat, as the lost mark may have ticked any of my rows.
        if (auto states = model.readStates.find(chatId); states != model.readStates.end() && states->second.erase(accountId)) {
            model.unreadRecount(chatId);
            _noteStatusChanges(chatId, accountId, 0, std::numeric_limits<qint64>::max());
        }
        // A failed delete ends the update here and reaches the caller: a stored row
        // left behind would bring the departed member's marks back at the next start.
        if (auto* db = _scope.db())
            db->deleteReadState(chatId, accountId);
    }
    // The rest concerns only my own membership; changes of other members end here.
    const auto me = _scope.myAccountId();
    if (!update.has_member() || !me || update.member().account_id() != *me)
        return;
    if (removed) {
        removeChatLocally(chatId);
        return;
    }
    if (update.member().hidden_from_list()) {
        model.hiddenChats.insert(chatId);
        model.changes.chat(ModelChanges::Kind::changed, chatId);
        if (auto* db = _scope.db())
            db->hideChat(chatId);
    } else if (model.hiddenChats.erase(chatId)) {
        model.changes.chat(ModelChanges::Kind::changed, chatId);
        if (auto* db = _scope.db())
            db->unhideChat(chatId);
    } else if (_writeAll) {
        if (auto* db = _scope.db())
            db->unhideChat(chatId);
    }
    notify();
}

// Answers from the cached member list alone: without an account or a cached row for me the result
// is false, and no service line is offered.
bool UpdateApplier::_iAdminister(qint64 chatId) const {
    const auto me = _scope.myAccountId();
    if (!me)
        return false;
    const auto* row = _state.model().memberOf(chatId, *me);
    return row && row->isAdmin;
}

void UpdateApplier::_offerUsernamePill(const v1::Update& update) {
    if (!update.has_account() || update.account().username().empty())
        return;
    const qint64 chatId = update.chat_id();
    const QString username = qs(update.account().username());
    if (!_state.model().chats.contains(chatId) || !_scope.myAccountId())
        return;
    if (!sync::usernameLineWanted(_state.model().chatTypeOf(chatId), _iAdminister(chatId), username))
        return;
    if (_state.model()._pillAlreadyShown(pillKey(update), core::Clock::I().now()))
        return;
    _appendLivePill(chatId, L::userChangedUsernameUAccountUsername(username));
}

void UpdateApplier::_maybeChannelPillFromCache(qint64 chatId, qint64 accountId, const QString& username,
                                               bool removed, const QString& key) {
    const auto me = _scope.myAccountId();
    if (!me || !sync::memberLineWanted(_state.model().chatTypeOf(chatId), _iAdminister(chatId), accountId, *me, username))
        return;
    if (_state.model()._pillAlreadyShown(key, core::Clock::I().now()))
        return;
    _appendLivePill(chatId, removed ? L::memberUsernameLeftTheChannel(username) : L::newMemberUsernameJoined(username));
}

// Service lines live in the model only. The counter is shared by all chats and drops by one per
// line, so no two lines get the same seq. The list runs oldest first, and the line over the limit
// pushes out the first.
void UpdateApplier::_appendLivePill(qint64 chatId, const QString& text) {
    auto& model = _state.model();
    auto& lines = model.pillLines[chatId];
    ChatEntry line;
    line.chatId = chatId;
    line.seq = model.nextPillSeq--;
    line.text = text;
    line.createdAt = core::Clock::I().now().toLocalTime();
    line.kind = v1::MESSAGE_KIND_SYSTEM;
    lines.push_back(std::move(line));
    model.changes.localRows(chatId);
    if (lines.size() > size_t(ReadModel::kMaxPillLines))
        lines.erase(lines.begin());
    notify();
}

// Keeps two places in step: the table of post data and the copy inside the stored message. The
// table is updated even when the message is not in the model. Asking for a notification is left to
// the caller.
void UpdateApplier::applyPostMeta(qint64 chatId, qint64 seq, const std::optional<v1::ChannelPostMeta>& meta) {
    auto& model = _state.model();
    if (meta)
        model.postMetas[chatId][seq] = *meta;
    else
        eraseSeq(model.postMetas, chatId, seq);

    auto chat = model.messages.find(chatId);
    if (chat == model.messages.end())
        return;
    auto stored = chat->second.find(seq);
    if (stored == chat->second.end() || stored->second.deleted())
        return;
    const bool had = stored->second.has_post_meta();
    // With data given, it is unchanged if the message holds an equal copy; with none given, if the
    // message has none either.
    const bool same = meta ? had && MessageDifferencer::Equals(stored->second.post_meta(), *meta) : !had;
    if (same) {
        if (_writeAll)
            _writeMessage(stored->second);
        return;
    }
    if (meta)
        *stored->second.mutable_post_meta() = *meta;
    else
        stored->second.clear_post_meta();
    model.changes.message(ModelChanges::Kind::changed, chatId, seq);
    _writeMessage(stored->second);
}

void UpdateApplier::_noteStatusChanges(qint64 chatId, qint64 accountId, qint64 fromSeq, qint64 toSeq) {
    auto& model = _state.model();
    // My own marks move my unread count; others' marks move the ticks of my rows.
    model.changes.chat(ModelChanges::Kind::changed, chatId);
    const auto me = _scope.myAccountId();
    if (!me || accountId == *me)
        return;
    const auto chat = model.messages.find(chatId);
    if (chat == model.messages.end())
        return;
    // The start is exclusive and the end inclusive: moving from 10 to 14 over my rows 10, 11, 13
    // and 15 marks 11 and 13.
    for (auto it = chat->second.upper_bound(fromSeq); it != chat->second.end() && it->first <= toSeq; ++it) {
        if (it->second.sender_id() == *me)
            model.changes.message(ModelChanges::Kind::changed, chatId, it->first);
    }
}

// Each mark only moves forward, independently of the other. With delivered 10 and read 8 stored,
// an incoming 9 and 10 gives 10 and 10; rows 9 and 10 are then reported as changed. An account
// seen for the first time counts from 0 and gets an entry even if both marks are 0.
void UpdateApplier::mergeReadState(qint64 chatId, qint64 accountId, qint64 deliveredSeq, qint64 readSeq) {
    auto& byAccount = _state.model().readStates[chatId];
    const auto old = byAccount.find(accountId);
    const qint64 oldDelivered = old == byAccount.end() ? 0 : old->second.delivered_seq();
    const qint64 oldRead = old == byAccount.end() ? 0 : old->second.read_seq();
    const qint64 delivered = std::max(oldDelivered, deliveredSeq);
    const qint64 read = std::max(oldRead, readSeq);
    if (old != byAccount.end() && delivered == oldDelivered && read == oldRead) {
        // Nothing moved, but a batch that writes all still queues the stored state, which may be
        // newer than the incoming one.
        if (auto* db = _writeAll ? _scope.db() : nullptr)
            db->queueReadState(old->second);
        return;
    }
    v1::ReadState state;
    state.set_chat_id(chatId);
    state.set_account_id(accountId);
    state.set_delivered_seq(delivered);
    state.set_read_seq(read);
    byAccount[accountId] = state;
    _state.model().unreadReadMoved(chatId, accountId, oldRead, read);
    _noteStatusChanges(chatId, accountId, std::min(oldDelivered, oldRead), std::max(delivered, read));
    // Acknowledged marks come one by one between pages: gathered, they ride on the
    // next commit instead of a commit each (a page's own stands or falls with it).
    if (auto* db = _scope.db())
        db->queueReadState(state);
    notify();
}

QDateTime UpdateApplier::markChatAdded(qint64 chatId) {
    const QDateTime now = core::Clock::I().now();
    // Each call overwrites the earlier time, in the model only; the returned value is the very
    // moment stored.
    _state.model().chatAddedAt[chatId] = now;
    return now;
}

// The removal is recorded while the chat is still known, so removing an absent chat reports none.
// The listener runs after the model is emptied and must not expect to find the chat's data there.
void UpdateApplier::removeChatLocally(qint64 chatId) {
    auto& m = _state.model();
    if (m.chats.contains(chatId))
        m.changes.chat(ModelChanges::Kind::removed, chatId);
    m.chats.erase(chatId);
    m.messages.erase(chatId);
    m.readStates.erase(chatId);
    m.unreadRecount(chatId); // nothing left to count
    m.tailPreviews.erase(chatId);
    m.peers.erase(chatId);
    m.reactions.erase(chatId);
    m.postMetas.erase(chatId);
    m.postMetaStale.erase(chatId);
    m.locations.erase(chatId);
    m.polls.erase(chatId);
    m.taskLists.erase(chatId);
    m.members.erase(chatId);
    m.pinned.erase(chatId);
    m.mutedChats.erase(chatId);
    m.hiddenChats.erase(chatId);
    m.chatAddedAt.erase(chatId);
    m.ownershipOffers.erase(chatId);
    if (_onChatRemoved)
        _onChatRemoved(chatId);
    // Held rows are flushed first. This chat's messages have already left the model, so its keys
    // are skipped and cannot be written back after the delete.
    if (auto* db = _dbAfterRows())
        db->deleteChat(chatId);
    notify();
}

} // namespace zuno
