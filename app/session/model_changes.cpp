/*
 * Collects model changes between two notifications, folding repeated changes of one chat or
 * message into a single kind as they are recorded. take() hands the record over, joins message
 * seqs into ranges and leaves everything empty for the next batch.
 */
#include "session/model_changes.h"

#include <map>
#include <optional>
#include <utility>

namespace zuno {

namespace {

using Kind = ModelChanges::Kind;

// Two changes of one thing within a batch, as one. Empty: nothing to tell,
// as for something added and removed again before anybody saw it.
std::optional<Kind> combined(Kind first, Kind then) {
    if (first == Kind::added && then == Kind::removed)
        return std::nullopt;
    if (first == Kind::added)
        return Kind::added;
    // The lists still hold the old entry, so to them it is neither gone nor new.
    if (first == Kind::removed && then == Kind::added)
        return Kind::changed;
    return then;
}

template <typename Map>
void record(Map& map, qint64 key, Kind kind) {
    auto [it, inserted] = map.try_emplace(key, kind);
    if (inserted)
        return;
    // Added, changed, then removed: the first two fold to added, the third erases the entry.
    if (const auto kept = combined(it->second, kind))
        it->second = *kept;
    else
        map.erase(it);
}

} // namespace

std::set<qint64> ModelChanges::Taken::rowsTouched() const {
    std::set<qint64> chats(localRows.begin(), localRows.end());
    for (const auto& [chatId, ranges] : messages)
        chats.insert(chatId);
    // Only a removed chat counts here; an added or changed chat entry says nothing about its
    // message rows.
    for (const auto& [chatId, kind] : this->chats) {
        if (kind == Kind::removed)
            chats.insert(chatId);
    }
    return chats;
}

void ModelChanges::chat(Kind kind, qint64 chatId) { record(_chats, chatId, kind); }

void ModelChanges::message(Kind kind, qint64 chatId, qint64 seq) {
    auto& bySeq = _messages[chatId];
    record(bySeq, seq, kind);
    // An empty inner map left behind would make empty() report a change and take() list a chat
    // without ranges.
    if (bySeq.empty())
        _messages.erase(chatId);
}

ModelChanges::Taken ModelChanges::take() {
    Taken taken;
    taken.reset = std::exchange(_reset, false);
    taken.chats = std::exchange(_chats, {});
    taken.localRows = std::exchange(_localRows, {});
    for (const auto& [chatId, bySeq] : std::exchange(_messages, {})) {
        auto& ranges = taken.messages[chatId];
        for (const auto& [seq, kind] : bySeq) {
            // The map yields seqs in ascending order, so comparing with the last range is enough:
            // 5, 6, 7 added and 8 changed become added 5-7 and changed 8-8.
            if (!ranges.empty() && ranges.back().kind == kind && ranges.back().toSeq + 1 == seq)
                ranges.back().toSeq = seq;
            else
                ranges.push_back({kind, seq, seq});
        }
    }
    return taken;
}

} // namespace zuno
