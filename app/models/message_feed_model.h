#pragma once

#include "models/feed_blocks.h"

#include <QAbstractListModel>
#include <QPointer>

#include <memory>
#include <utility>
#include <vector>

namespace zuno {

class ZunoSession;

// The blocks of one chat's feed, oldest first. It keeps its own copy of the
// chat's entries (the session's rows live only until its next change) and
// follows the session's per-chat signals for its chat alone: at the end of a
// batch that named it, blocks that appeared or went become row inserts and
// removes, and blocks whose named entries changed become data changes, so a
// view keeps its place when history arrives above it or a message is edited
// or deleted, and a change in another chat costs nothing here.
class MessageFeedModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        KeyRole = Qt::UserRole + 1, // entryKey of the block's first entry
    };

    MessageFeedModel(ZunoSession& session, qint64 chatId, QObject* parent = nullptr);

    qint64 chatId() const { return _chatId; }
    // Consecutive messages of one author share a bubble (never in a channel).
    void setGrouping(bool on);
    bool grouping() const { return _grouping; }

    int rowCount(const QModelIndex& parent = {}) const override;
    // Qt::DisplayRole: the block's texts, one line per entry; KeyRole: its key.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // Valid until the next change of the model.
    MessageBlock block(int row) const;
    const std::vector<ChatEntry>& entries() const { return *_entries; }
    // The loaded entry with this seq, or null.
    const ChatEntry* entryOfSeq(qint64 seq) const;
    // The row of the block holding the seq; -1 when no loaded entry has it.
    int rowOfSeq(qint64 seq) const;
    // The row of the block holding the entry at this index of entries().
    int rowOfEntry(int entryIndex) const;

    // Reads the session's rows again now and compares every entry.
    void sync();

Q_SIGNALS:
    // After every sync that changed anything: the newest entry may be another.
    void entriesChanged();

private:
    struct Span {
        int first = 0;
        int count = 0;
    };
    using Entries = std::vector<ChatEntry>;
    // What the session said changed in this chat since the end of its last batch.
    struct Touched {
        bool all = false;
        bool localRows = false;
        std::vector<std::pair<qint64, qint64>> seqs; // server seq ranges, both ends included

        bool any() const { return all || localRows || !seqs.empty(); }
        bool mayDiffer(const ChatEntry& entry) const;
    };

    std::vector<Span> _blocksOf(const Entries& entries) const;
    static QString _keyOf(const Entries& entries, const Span& span) { return entryKey(entries[size_t(span.first)]); }
    void _onMessages(qint64 chatId, qint64 fromSeq, qint64 toSeq);
    void _onBatchEnd();
    void _reread(const Touched& touched);
    void _apply(std::shared_ptr<const Entries> entries, const Touched& touched);

    ZunoSession& _session;
    qint64 _chatId;
    bool _grouping = false;
    std::shared_ptr<const Entries> _entries;
    std::vector<Span> _blocks;
    Touched _touched;
};

// The two entries show the same (for an unchanged row of the feed).
bool sameEntry(const ChatEntry& a, const ChatEntry& b);

} // namespace zuno
