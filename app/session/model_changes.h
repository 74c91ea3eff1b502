#pragma once

#include <QtGlobal>

#include <map>
#include <set>
#include <vector>

namespace zuno {

// What changed in the read model since the last notification, for list models:
// chats of the chat list, server messages by seq, the local rows of a chat.
// Writers record here as they change the model; the session takes the record
// when it notifies.
class ModelChanges {
public:
    enum class Kind { added, changed, removed };
    struct Range {
        Kind kind;
        qint64 fromSeq;
        qint64 toSeq;
        bool operator==(const Range&) const = default;
    };
    struct Taken {
        bool reset = false;
        std::map<qint64, Kind> chats;
        // Per chat, ascending, consecutive seqs of one kind joined.
        std::map<qint64, std::vector<Range>> messages;
        std::set<qint64> localRows;
        // Chats whose rows (messagesOf) are not what they were.
        std::set<qint64> rowsTouched() const;
    };

    void chat(Kind kind, qint64 chatId);
    void message(Kind kind, qint64 chatId, qint64 seq);
    void localRows(qint64 chatId) { _localRows.insert(chatId); }
    // More changed than can be said: every list re-reads.
    void reset() { _reset = true; }

    bool empty() const { return !_reset && _chats.empty() && _messages.empty() && _localRows.empty(); }
    // What is recorded so far, before it is taken.
    bool resetRecorded() const { return _reset; }
    const std::map<qint64, Kind>& chatsRecorded() const { return _chats; }
    Taken take();

private:
    bool _reset = false;
    std::map<qint64, Kind> _chats;
    std::map<qint64, std::map<qint64, Kind>> _messages;
    std::set<qint64> _localRows;
};

} // namespace zuno
