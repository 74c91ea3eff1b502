/*
 * Keeps the rows of one chat's feed in step with the session, with as few row signals as the
 * change allows. Per-chat signals only leave marks in _touched; the changed() that ends a batch
 * turns them into one re-read, while a session reset goes straight through sync(). _apply() then
 * matches old and new rows by key from both ends, replaces what lies between, and reports kept
 * rows whose content or quoted message changed. Rows are index spans into _entries, so the two
 * must always be replaced together.
 */
#include "models/message_feed_model.h"

#include "session/session.h"

#include <algorithm>
#include <set>

namespace zuno {

namespace {

// Compares the serialized bytes, so a change in any field counts. A null equals only another null.
bool sameMessage(const google::protobuf::Message* a, const google::protobuf::Message* b) {
    if (!a || !b)
        return a == b;
    return a->SerializeAsString() == b->SerializeAsString();
}

template <typename T>
const T* ptr(const std::optional<T>& value) {
    return value ? &*value : nullptr;
}

bool sameAttachment(const std::optional<v1::Attachment>& a, const std::optional<v1::Attachment>& b) {
    if (!a || !b)
        return a.has_value() == b.has_value();
    return a->file_id() == b->file_id() && a->expired() == b->expired() && a->name() == b->name() &&
           a->size() == b->size() && a->thumb().size() == b->thumb().size();
}

bool sameEntities(const std::vector<v1::Entity>& a, const std::vector<v1::Entity>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const v1::Entity& x, const v1::Entity& y) {
        return x.type() == y.type() && x.offset() == y.offset() && x.length() == y.length() && x.value() == y.value();
    });
}

} // namespace

// Decides whether a kept row has to be reported as changed. Of pendingMedia only the presence
// counts, so a change inside it does not show here.
bool sameEntry(const ChatEntry& a, const ChatEntry& b) {
    return a.seq == b.seq && a.clientMsgId == b.clientMsgId && a.senderId == b.senderId && a.mine == b.mine &&
           a.kind == b.kind && a.deleted == b.deleted && a.status == b.status && a.replyToSeq == b.replyToSeq &&
           a.createdAt == b.createdAt && a.createdAtSubMs == b.createdAtSubMs && a.text == b.text &&
           sameEntities(a.entities, b.entities) && sameAttachment(a.attachment, b.attachment) &&
           sameMessage(ptr(a.reactions), ptr(b.reactions)) && sameMessage(ptr(a.keyboard), ptr(b.keyboard)) &&
           a.pendingMedia.has_value() == b.pendingMedia.has_value();
}

MessageFeedModel::MessageFeedModel(ZunoSession& session, qint64 chatId, QObject* parent)
    : QAbstractListModel(parent), _session(session), _chatId(chatId), _entries(std::make_shared<Entries>()) {
    connect(&_session, &ZunoSession::messagesAdded, this, &MessageFeedModel::_onMessages);
    connect(&_session, &ZunoSession::messagesChanged, this, &MessageFeedModel::_onMessages);
    connect(&_session, &ZunoSession::messagesRemoved, this, &MessageFeedModel::_onMessages);
    connect(&_session, &ZunoSession::localRowsChanged, this, [this](qint64 chatId) {
        if (chatId == _chatId)
            _touched.localRows = true;
    });
    // A chat that leaves the model takes its rows along without naming them.
    connect(&_session, &ZunoSession::chatRemoved, this, [this](qint64 chatId) {
        if (chatId == _chatId)
            _touched.all = true;
    });
    // The per-chat signals of a batch come just before the changed() that ends it.
    connect(&_session, &ZunoSession::changed, this, &MessageFeedModel::_onBatchEnd);
    connect(&_session, &ZunoSession::modelReset, this, &MessageFeedModel::sync);
    sync();
}

// Needs seqs sorted and free of overlaps, as _onBatchEnd() leaves them. With ranges 3-5 and 9-9,
// seq 4 finds 9-9 as the first range starting after it and steps back to 3-5, which holds it; seq
// 7 steps back to the same range, which ends too early.
bool MessageFeedModel::Touched::mayDiffer(const ChatEntry& entry) const {
    if (all)
        return true;
    // Unsent, failed and service lines have no server seq (service lines a negative one).
    if (!entry.seq || *entry.seq <= 0)
        return localRows;
    const qint64 seq = *entry.seq;
    const auto after = std::upper_bound(seqs.begin(), seqs.end(), seq,
                                        [](qint64 s, const std::pair<qint64, qint64>& r) { return s < r.first; });
    return after != seqs.begin() && std::prev(after)->second >= seq;
}

void MessageFeedModel::_onMessages(qint64 chatId, qint64 fromSeq, qint64 toSeq) {
    if (chatId == _chatId)
        _touched.seqs.emplace_back(fromSeq, toSeq);
}

void MessageFeedModel::_onBatchEnd() {
    if (!_touched.any())
        return;
    // Taken out before the re-read, so marks that arrive while its signals run stay for the next
    // batch.
    Touched touched = std::exchange(_touched, {});
    // Sorted and joined where they overlap, so one look-up finds a seq's range.
    auto& seqs = touched.seqs;
    // Sorting by start lets each range be checked against the last kept one alone: 1-4, 3-6, 6-8
    // and 10-10 become 1-8 and 10-10.
    std::sort(seqs.begin(), seqs.end());
    size_t kept = 0;
    for (size_t i = 0; i < seqs.size(); ++i) {
        if (kept > 0 && seqs[i].first <= seqs[kept - 1].second)
            seqs[kept - 1].second = std::max(seqs[kept - 1].second, seqs[i].second);
        else
            seqs[kept++] = seqs[i];
    }
    seqs.resize(kept);
    _reread(touched);
}

void MessageFeedModel::setGrouping(bool on) {
    if (_grouping == on)
        return;
    _grouping = on;
    // Block boundaries can move anywhere in the list, so the rows are reset instead of compared.
    // The entries stay as last read.
    beginResetModel();
    _blocks = _blocksOf(*_entries);
    endResetModel();
    Q_EMIT entriesChanged();
}

int MessageFeedModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(_blocks.size()); }

QVariant MessageFeedModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const Span& span = _blocks[size_t(index.row())];
    if (role == KeyRole)
        return _keyOf(*_entries, span);
    if (role == Qt::DisplayRole) {
        QStringList texts;
        for (int i = 0; i < span.count; ++i)
            texts << (*_entries)[size_t(span.first + i)].text;
        return texts.join(u'\n');
    }
    return {};
}

// The block points into _entries and is good only until a later update replaces that list. A row
// out of range throws.
MessageBlock MessageFeedModel::block(int row) const {
    const Span& span = _blocks.at(size_t(row));
    return {std::span<const ChatEntry>(*_entries).subspan(size_t(span.first), size_t(span.count))};
}

// Null when the seq is not loaded; the pointer lasts no longer than the current _entries.
const ChatEntry* MessageFeedModel::entryOfSeq(qint64 seq) const {
    for (const ChatEntry& e : *_entries)
        if (e.seq == seq)
            return &e;
    return nullptr;
}

int MessageFeedModel::rowOfSeq(qint64 seq) const {
    const auto& all = *_entries;
    for (size_t i = 0; i < all.size(); ++i)
        if (all[i].seq == seq)
            return rowOfEntry(int(i));
    return -1;
}

// Finds the first block starting after the entry and takes the one before it. With blocks starting
// at 0, 2 and 3, entry 2 stops at the third block and gives row 1. The index must be that of an
// existing entry, since one past the end would give the last row.
int MessageFeedModel::rowOfEntry(int entryIndex) const {
    auto it = std::upper_bound(_blocks.begin(), _blocks.end(), entryIndex,
                               [](int index, const Span& span) { return index < span.first; });
    return it == _blocks.begin() ? -1 : int(it - _blocks.begin()) - 1;
}

std::vector<MessageFeedModel::Span> MessageFeedModel::_blocksOf(const Entries& entries) const {
    // Channels keep one row per entry even with grouping on. No implicit reply is passed to
    // build(), so each reply starts a new block.
    const bool join = _grouping && _session.chatTypeOf(_chatId) != v1::CHAT_TYPE_CHANNEL;
    const auto blocks = join ? MessageBlocks::build(entries) : MessageBlocks::single(entries);
    std::vector<Span> spans;
    spans.reserve(blocks.size());
    for (const MessageBlock& b : blocks)
        spans.push_back({int(&b.first() - entries.data()), int(b.entries.size())});
    return spans;
}

void MessageFeedModel::sync() {
    // Earlier marks are dropped because everything is compared now. Rows whose keys match still
    // survive, so this is not a model reset.
    _touched = {};
    Touched everything;
    everything.all = true;
    _reread(everything);
}

void MessageFeedModel::_reread(const Touched& touched) {
    _apply(std::make_shared<const Entries>(_session.messagesOf(_chatId)), touched);
}

// Only the entries the session named are compared: the others are the rows
// they were, as the session rebuilds a chat's rows only for what it names.
void MessageFeedModel::_apply(std::shared_ptr<const Entries> fresh, const Touched& touched) {
    // Refers to the list that is replaced further down, so every comparison with the old entries
    // has to come before that.
    const Entries& before = *_entries;
    const Entries& after = *fresh;
    std::vector<Span> blocks = _blocksOf(after);

    const auto sameBlock = [&](const Span& a, const Span& b) {
        if (a.count != b.count)
            return false;
        for (int i = 0; i < a.count; ++i) {
            const ChatEntry& was = before[size_t(a.first + i)];
            const ChatEntry& is = after[size_t(b.first + i)];
            if (!sameEntryKey(was, is))
                return false;
            if ((touched.mayDiffer(was) || touched.mayDiffer(is)) && !sameEntry(was, is))
                return false;
        }
        return true;
    };
    // Only the first entry's key identifies a row. A bubble that gains an entry at its end keeps
    // its row and is reported as changed, because sameBlock() sees another count.
    const auto sameKeyAt = [&](size_t oldRow, size_t newRow) {
        return sameEntryKey(before[size_t(_blocks[oldRow].first)], after[size_t(blocks[newRow].first)]);
    };
    const size_t oldN = _blocks.size(), newN = blocks.size();
    size_t prefix = 0;
    while (prefix < oldN && prefix < newN && sameKeyAt(prefix, prefix))
        ++prefix;
    size_t suffix = 0;
    // The bounds leave out the prefix, so no row is matched twice. Old A B C against new A X C
    // gives prefix 1 and suffix 1, leaving B to be replaced by X.
    while (suffix < oldN - prefix && suffix < newN - prefix && sameKeyAt(oldN - 1 - suffix, newN - 1 - suffix))
        ++suffix;

    // Kept rows whose content differs, or that quote a message that changed.
    std::set<qint64> changedSeqs;
    std::vector<int> changed; // rows in the new numbering
    const auto noteKept = [&](size_t oldRow, size_t newRow) {
        if (sameBlock(_blocks[oldRow], blocks[newRow]))
            return;
        changed.push_back(int(newRow));
        const Span& s = blocks[newRow];
        // Remembers these seqs so that rows quoting them are refreshed too, even if they did not
        // change themselves.
        for (int i = 0; i < s.count; ++i)
            if (const auto seq = after[size_t(s.first + i)].seq)
                changedSeqs.insert(*seq);
    };
    for (size_t r = 0; r < prefix; ++r)
        noteKept(r, r);
    for (size_t k = 0; k < suffix; ++k)
        noteKept(oldN - 1 - k, newN - 1 - k);

    const int midOld = int(oldN - prefix - suffix), midNew = int(newN - prefix - suffix);
    if (midOld == 0 && midNew == 0 && changed.empty())
        return; // nothing shows otherwise: the copy kept stays, as do the blocks that point into it
    // A message that arrives can be the one an older reply quotes.
    for (int r = 0; r < midNew; ++r) {
        const Span& s = blocks[prefix + size_t(r)];
        for (int i = 0; i < s.count; ++i)
            if (const auto seq = after[size_t(s.first + i)].seq)
                changedSeqs.insert(*seq);
    }
    if (midOld > 0) {
        beginRemoveRows({}, int(prefix), int(prefix) + midOld - 1);
        // The old entries are still in place here, so the spans that remain can be read while the
        // removal is announced.
        _blocks.erase(_blocks.begin() + qsizetype(prefix), _blocks.begin() + qsizetype(prefix) + midOld);
        endRemoveRows();
    }
    if (midNew > 0)
        beginInsertRows({}, int(prefix), int(prefix) + midNew - 1);
    // Entries and spans change together, between the begin and end of the insert when there is
    // one. Without new rows the count already matches after the removal, so no structural signal
    // is needed.
    _entries = std::move(fresh);
    _blocks = std::move(blocks);
    if (midNew > 0)
        endInsertRows();

    // Replies can sit anywhere in the feed, so all rows are searched, not just the replaced ones.
    // One matching reply is enough to refresh a whole bubble.
    if (!changedSeqs.empty()) {
        for (size_t r = 0; r < _blocks.size(); ++r) {
            const Span& s = _blocks[r];
            for (int i = 0; i < s.count; ++i) {
                const auto& reply = (*_entries)[size_t(s.first + i)].replyToSeq;
                if (reply && changedSeqs.contains(*reply)) {
                    changed.push_back(int(r));
                    break;
                }
            }
        }
    }
    // A row can be listed both for its own content and for a quote; removing duplicates gives it a
    // single dataChanged.
    std::sort(changed.begin(), changed.end());
    changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
    for (int r : changed)
        Q_EMIT dataChanged(index(r), index(r));
    // Comes last, when rows and entries agree again. It is also sent when only content changed,
    // but not when the early return found nothing new.
    Q_EMIT entriesChanged();
}

} // namespace zuno
