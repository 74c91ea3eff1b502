/*
 * Moves loaded history into the live model a limited number of rows at a time. The constructor
 * turns the loaded maps into per-chat queues; applyNext drains the messages first and then the
 * reactions, and two indexes remember where the last step stopped. adoptPage merges a separately
 * loaded page of one chat. A row that the model already holds is kept over the loaded one, so live
 * changes may arrive between steps.
 */
#include "session/stored_history_slices.h"

#include "session/read_model.h"

#include <algorithm>
#include <limits>

namespace zuno {

namespace {

// The loaded maps are taken over whole, never copied row by row.
template <typename V>
std::vector<std::pair<qint64, std::map<qint64, V>>> byChat(QHash<qint64, QMap<qint64, V>>& loaded) {
    // Chats come in the hash's arbitrary order; within a chat the map keeps rows by ascending seq.
    std::vector<std::pair<qint64, std::map<qint64, V>>> out;
    out.reserve(size_t(loaded.size()));
    for (auto chat = loaded.begin(); chat != loaded.end(); ++chat)
        out.emplace_back(chat.key(), std::move(chat.value()).toStdMap());
    loaded.clear();
    return out;
}

// Moves `chatId`'s entry, if it still waits after `from`, to `from`; the order of the rest is kept.
template <typename V>
void moveToFront(std::vector<std::pair<qint64, std::map<qint64, V>>>& byChat, size_t from, qint64 chatId) {
    // This also covers a finished queue, where the search below would start past the end.
    if (from >= byChat.size() || byChat[from].first == chatId)
        return;
    const auto found = std::find_if(byChat.begin() + qsizetype(from) + 1, byChat.end(),
                                    [chatId](const auto& entry) { return entry.first == chatId; });
    // With A, B, C, D, `from` 1 and D wanted, the result is A, D, B, C: entries before `from` are
    // done and stay put.
    if (found != byChat.end())
        std::rotate(byChat.begin() + qsizetype(from), found, found + 1);
}

// The newest message carrying a reply keyboard decides, whichever step loaded it.
void adoptNewestKeyboard(ReadModel& model, qint64 chatId) {
    const auto& bySeq = model.messages[chatId];
    // Searched from the highest seq down, so a newer message already in the model wins over older
    // stored ones.
    const auto keyboard = std::find_if(bySeq.rbegin(), bySeq.rend(), [](const auto& row) {
        return row.second.has_keyboard() && row.second.keyboard().has_reply();
    });
    if (keyboard != bySeq.rend())
        model.adoptReplyKeyboard(chatId, keyboard->second);
}

} // namespace

StoredHistorySlices::StoredHistorySlices(LoadedModel loaded, std::set<qint64> chatRowIds,
                                         std::map<qint64, qint64> pagesFrom)
    : _messages(byChat(loaded.messages)), _reactions(byChat(loaded.reactions)), _chatRowIds(std::move(chatRowIds)),
      _pagesFrom(std::move(pagesFrom)), _complete(loaded.complete) {}

std::optional<qint64> StoredHistorySlices::adoptPage(ReadModel& model, qint64 chatId, LoadedModel page) {
    using Kind = ModelChanges::Kind;
    auto rows = page.messages.find(chatId);
    // Without the chat in the model or any rows in the page, nothing is touched and no lower bound
    // is returned.
    if (!model.chats.contains(chatId) || rows == page.messages.end() || rows->isEmpty())
        return std::nullopt;
    // The page's lowest seq, even if the model already had that row.
    const qint64 from = rows->firstKey();
    auto& bySeq = model.messages[chatId];
    model.changes.chat(Kind::changed, chatId);
    for (auto row = rows->begin(); row != rows->end(); ++row) {
        const qint64 seq = row.key();
        if (bySeq.contains(seq))
            continue;
        // Read before the row is moved away below. Stored post meta is marked stale as it goes in.
        if (row->has_post_meta()) {
            model.postMetas[chatId][seq] = row->post_meta();
            model.postMetaStale.insert(chatId);
        }
        bySeq.emplace(seq, std::move(*row));
        model.changes.message(Kind::added, chatId, seq);
    }
    if (const auto reactions = page.reactions.find(chatId); reactions != page.reactions.end()) {
        auto& reactedBySeq = model.reactions[chatId];
        for (auto row = reactions->begin(); row != reactions->end(); ++row) {
            const qint64 seq = row.key();
            if (reactedBySeq.contains(seq) || _deletedMeanwhile(model, chatId, seq))
                continue;
            reactedBySeq.emplace(seq, std::move(*row));
            model.changes.message(Kind::changed, chatId, seq);
        }
    }
    adoptNewestKeyboard(model, chatId);
    return from;
}

// Without a page the bound is the largest qint64, so the `seq >= pageFrom` tests hold back no
// ordinary row.
qint64 StoredHistorySlices::_pageFrom(qint64 chatId) const {
    const auto page = _pagesFrom.find(chatId);
    return page == _pagesFrom.end() ? std::numeric_limits<qint64>::max() : page->second;
}

bool StoredHistorySlices::done() const { return _chat == _messages.size() && _reacted == _reactions.size(); }

// Only a chat that had a row at load time and has since left the model is skipped. One that never
// had a row still gets its history.
bool StoredHistorySlices::_skipped(const ReadModel& model, qint64 chatId) const {
    return _chatRowIds.contains(chatId) && !model.chats.contains(chatId);
}

bool StoredHistorySlices::_deletedMeanwhile(const ReadModel& model, qint64 chatId, qint64 seq) {
    // A deletion takes the message's reactions with it; the file's copy is older.
    const v1::Message* row = model.cachedMessage(chatId, seq);
    // A message that the model does not hold counts as not deleted, so its reactions still go in.
    return row && row->deleted();
}

void StoredHistorySlices::_bringForward(qint64 chatId) {
    // A chat under way keeps what it has and its rows still waiting: it goes on after the open one.
    moveToFront(_messages, _chat, chatId);
    moveToFront(_reactions, _reacted, chatId);
}

bool StoredHistorySlices::applyNext(ReadModel& model, int rows, std::optional<qint64> first) {
    using Kind = ModelChanges::Kind;
    // Reordering comes before any reference into the queues is taken, since it moves their
    // entries.
    if (first)
        _bringForward(*first);
    // At least one row per call, so that zero or a negative count cannot stall the loading.
    int budget = std::max(rows, 1);
    while (budget > 0 && _chat < _messages.size()) {
        auto& [chatId, pending] = _messages[_chat];
        // A skipped chat costs no budget and does not reach _chatDone.
        if (_skipped(model, chatId))
            pending.clear();
        if (!pending.empty()) {
            auto& bySeq = model.messages[chatId];
            const qint64 pageFrom = _pageFrom(chatId);
            // Named with its rows, so the chat list works out this chat's row again, not every row.
            model.changes.chat(Kind::changed, chatId);
            while (budget > 0 && !pending.empty()) {
                // Dropped rows count too, which bounds the work of a step. With a budget of 100
                // and chats of 60 and 70 rows, the second gets 40 now and keeps 30 for the next
                // call.
                --budget;
                auto row = pending.extract(pending.begin()); // the node moves, the message is not copied
                const qint64 seq = row.key();
                // With a page from seq 80, row 79 goes in and 80 is dropped, even if the model no
                // longer has it: a row removed since then does not come back.
                if (bySeq.contains(seq) || seq >= pageFrom)
                    continue;
                if (row.mapped().has_post_meta()) {
                    model.postMetas[chatId][seq] = row.mapped().post_meta();
                    model.postMetaStale.insert(chatId);
                }
                bySeq.insert(std::move(row));
                model.changes.message(Kind::added, chatId, seq);
            }
            // The budget ran out inside this chat; _chat stays on it and the next call goes on
            // from there.
            if (!pending.empty())
                break;
            _chatDone(model, chatId);
        }
        ++_chat;
    }
    // Reactions wait until the message queue is empty and then use what is left of the same
    // budget. By then the deletion check can see the stored messages as well.
    while (budget > 0 && _chat == _messages.size() && _reacted < _reactions.size()) {
        auto& [chatId, pending] = _reactions[_reacted];
        if (_skipped(model, chatId))
            pending.clear();
        if (!pending.empty()) {
            auto& bySeq = model.reactions[chatId];
            const qint64 pageFrom = _pageFrom(chatId);
            model.changes.chat(Kind::changed, chatId);
            while (budget > 0 && !pending.empty()) {
                --budget;
                auto row = pending.extract(pending.begin());
                const qint64 seq = row.key();
                if (bySeq.contains(seq) || seq >= pageFrom || _deletedMeanwhile(model, chatId, seq))
                    continue;
                bySeq.insert(std::move(row));
                model.changes.message(Kind::changed, chatId, seq);
            }
            if (!pending.empty())
                break;
        }
        ++_reacted;
    }
    return !done();
}

// Runs once per chat, after its last waiting row, so that the keyboard and the unread count are
// not worked out from half a history.
void StoredHistorySlices::_chatDone(ReadModel& model, qint64 chatId) {
    adoptNewestKeyboard(model, chatId);
    // The rows past my read mark are all here now.
    model.unreadRecount(chatId);
}

} // namespace zuno
