#pragma once

#include "session/chat_entry.h"

#include <QString>

#include <optional>
#include <span>
#include <vector>

namespace zuno {

// A run of consecutive entries drawn inside one bubble, oldest first; never
// empty. It points into the entry list it was built from, which must outlive it.
struct MessageBlock {
    std::span<const ChatEntry> entries;

    const ChatEntry& first() const { return entries.front(); }
    const ChatEntry& last() const { return entries.back(); }
    bool isMine() const { return first().mine; }
};

namespace MessageBlocks {

// Text, photo, video, audio and document: the kinds an ordinary bubble holds.
bool isBubbleKind(v1::MessageKind kind);
bool hasInlineKeyboard(const ChatEntry& entry);
// Whether `next` continues the bubble of `previous`: both of bubble kinds, one
// sender, no reply (except to `implicitReplyTo`), no inline keyboard, and at
// most five minutes later, never earlier.
bool canJoin(const ChatEntry& previous, const ChatEntry& next, std::optional<qint64> implicitReplyTo);
std::vector<MessageBlock> build(std::span<const ChatEntry> entries,
                                std::optional<qint64> implicitReplyTo = std::nullopt);
// One block per entry.
std::vector<MessageBlock> single(std::span<const ChatEntry> entries);

} // namespace MessageBlocks

// The identity of a block's list item, given its first entry: "s" and the seq,
// else "c" and the client message id, else "t" and the creation time in µs.
QString entryKey(const ChatEntry& entry);
// entryKey(a) == entryKey(b), without building either.
bool sameEntryKey(const ChatEntry& a, const ChatEntry& b);
// The identity of one entry's row inside a bubble.
QString rowKey(const ChatEntry& entry);
// The identity of a bubble's frame.
QString bubbleKey(const MessageBlock& block);

// An own entry whose send failed and that can be sent again.
bool canResend(const ChatEntry& entry);
// Some "spoiler" entity of the entry is still hidden.
bool hasHiddenSpoiler(const ChatEntry& entry, bool revealed);

} // namespace zuno
