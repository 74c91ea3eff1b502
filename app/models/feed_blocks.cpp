/*
 * Cuts a chat's entries into the runs that share a bubble and derives the keys that tell list
 * items, rows and bubble frames apart. build() asks canJoin() about each neighbouring pair, while
 * single() gives every entry a block of its own. Blocks are spans into the caller's array, so no
 * entry is copied.
 */
#include "models/feed_blocks.h"

namespace zuno {

namespace {

// In microseconds. It is measured between neighbours, not from the start of the block, so entries
// at minutes 0, 4 and 8 all share one bubble.
constexpr qint64 kJoinWindowUs = 300'000'000;

} // namespace

namespace MessageBlocks {

bool isBubbleKind(v1::MessageKind kind) {
    switch (kind) {
    case v1::MESSAGE_KIND_TEXT:
    case v1::MESSAGE_KIND_PHOTO:
    case v1::MESSAGE_KIND_VIDEO:
    case v1::MESSAGE_KIND_AUDIO:
    case v1::MESSAGE_KIND_DOCUMENT:
        return true;
    default:
        return false;
    }
}

bool hasInlineKeyboard(const ChatEntry& entry) {
    return entry.keyboard && entry.keyboard->has_inline_() && entry.keyboard->inline_().rows_size() > 0;
}

bool canJoin(const ChatEntry& previous, const ChatEntry& next, std::optional<qint64> implicitReplyTo) {
    if (!isBubbleKind(previous.kind) || !isBubbleKind(next.kind))
        return false;
    if (previous.senderId != next.senderId || previous.mine != next.mine)
        return false;
    // Only the later entry's reply counts: a reply can open a block and have plain entries join
    // it.
    if (next.replyToSeq && next.replyToSeq != implicitReplyTo)
        return false;
    if (hasInlineKeyboard(previous) || hasInlineKeyboard(next))
        return false;
    const qint64 gap = next.createdAtUs() - previous.createdAtUs();
    return gap >= 0 && gap <= kJoinWindowUs;
}

std::vector<MessageBlock> build(std::span<const ChatEntry> entries, std::optional<qint64> implicitReplyTo) {
    std::vector<MessageBlock> blocks;
    size_t start = 0;
    // Runs one past the end so that the last block is closed here too. With three entries where
    // only the second joins, i=2 pushes entries 0-1 and i=3 pushes entry 2; an empty list gives no
    // blocks.
    for (size_t i = 1; i <= entries.size(); ++i) {
        if (i < entries.size() && canJoin(entries[i - 1], entries[i], implicitReplyTo))
            continue;
        blocks.push_back({entries.subspan(start, i - start)});
        start = i;
    }
    return blocks;
}

std::vector<MessageBlock> single(std::span<const ChatEntry> entries) {
    std::vector<MessageBlock> blocks;
    blocks.reserve(entries.size());
    for (size_t i = 0; i < entries.size(); ++i)
        blocks.push_back({entries.subspan(i, 1)});
    return blocks;
}

} // namespace MessageBlocks

QString entryKey(const ChatEntry& entry) {
    if (entry.seq)
        return u's' + QString::number(*entry.seq);
    if (entry.clientMsgId && !entry.clientMsgId->isEmpty())
        return u'c' + *entry.clientMsgId;
    return u't' + QString::number(entry.createdAtUs());
}

// Must follow the same precedence as entryKey(). An entry that gains a seq therefore counts as a
// different item from its unsent self.
bool sameEntryKey(const ChatEntry& a, const ChatEntry& b) {
    if (a.seq || b.seq)
        return a.seq == b.seq;
    const bool aId = a.clientMsgId && !a.clientMsgId->isEmpty();
    const bool bId = b.clientMsgId && !b.clientMsgId->isEmpty();
    // An id on one side only means unequal, as the prefixes "c" and "t" would differ.
    if (aId || bId)
        return aId && bId && *a.clientMsgId == *b.clientMsgId;
    return a.createdAtUs() == b.createdAtUs();
}

QString rowKey(const ChatEntry& entry) {
    if (entry.seq)
        return QStringLiteral("messageRow-") + QString::number(*entry.seq);
    if (entry.clientMsgId)
        return QStringLiteral("messageRow-") + *entry.clientMsgId;
    return QStringLiteral("messageRow-") + QString::number(entry.createdAtUs());
}

QString bubbleKey(const MessageBlock& block) {
    const ChatEntry& first = block.first();
    if (first.seq)
        return QStringLiteral("bubbleBlock-") + QString::number(*first.seq);
    return QStringLiteral("bubbleBlock-") + first.clientMsgId.value_or(QString());
}

bool canResend(const ChatEntry& entry) {
    return entry.mine && entry.status == SendStatus::failed && entry.clientMsgId.has_value();
}

bool hasHiddenSpoiler(const ChatEntry& entry, bool revealed) {
    if (revealed)
        return false;
    for (const auto& e : entry.entities)
        if (e.type() == "spoiler")
            return true;
    return false;
}

} // namespace zuno
