/*
 * Keeps a chat's audio messages in one list, highest seq first, and offers a comparable copy of
 * the player's state. Older messages arrive through addPage(), which moves a cursor down the chat,
 * while onMessage() applies single updates and prune() drops what is no longer available. _items
 * holds one entry per seq, and _cursor with _hasMore tells which older messages are still left to
 * paging.
 */
#include "screens/media/audio_playlist.h"

#include <algorithm>

namespace zuno {

// Negative input counts as 0, and fractions of a second are cut off. 65000 ms gives "1:05";
// 3725000 ms is 3725 s, so 1 hour, 2 minutes and 5 seconds, shown as "1:02:05".
QString playlistDurationText(qint64 ms) {
    const qint64 total = std::max<qint64>(ms, 0) / 1000;
    const qint64 hours = total / 3600, minutes = (total / 60) % 60, seconds = total % 60;
    if (hours == 0)
        return QStringLiteral("%1:%2").arg(total / 60).arg(seconds, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2:%3")
        .arg(hours)
        .arg(minutes, 2, 10, QLatin1Char('0'))
        .arg(seconds, 2, 10, QLatin1Char('0'));
}

namespace {

bool bySeqDescending(const v1::Message& a, const v1::Message& b) { return a.seq() > b.seq(); }

} // namespace

void AudioPlaylistList::addPage(const QList<v1::Message>& page, const Cached& cached, const Available& available) {
    // Works on a copy, so the filter below compares with the cursor from before this page and the
    // page may come in any order. With _cursor at 50, a page of 40, 49, 48 is taken whole and
    // moves the cursor to 40.
    std::optional<qint64> cursor = _cursor;
    for (const v1::Message& returned : page) {
        if (returned.chat_id() != _chatId || returned.seq() < 1 || (_cursor && returned.seq() >= *_cursor))
            continue;
        // Moves for unavailable messages too; otherwise a page without a playable entry would look
        // like the end.
        if (!cursor || returned.seq() < *cursor)
            cursor = returned.seq();
        const v1::Message message = cached(returned).value_or(returned);
        const bool listed = std::any_of(_items.begin(), _items.end(),
                                        [&](const v1::Message& m) { return m.seq() == message.seq(); });
        if (!listed && available(message))
            _items.push_back(message);
    }
    std::stable_sort(_items.begin(), _items.end(), bySeqDescending);
    // A page that did not move the cursor ends the paging, even when full.
    _hasMore = page.size() >= kPageSize && cursor != _cursor;
    // Stored only after _hasMore has compared the old and new values.
    _cursor = cursor;
}

// Returns true when an entry was inserted, replaced or removed.
bool AudioPlaylistList::onMessage(const v1::Message& incoming, const Cached& cached, const Available& available) {
    if (incoming.chat_id() != _chatId)
        return false;
    const v1::Message message = cached(incoming).value_or(incoming);
    if (_hasMore && _cursor && message.seq() < *_cursor)
        return false; // a later page brings it
    const auto listed = std::find_if(_items.begin(), _items.end(),
                                     [&](const v1::Message& m) { return m.seq() == message.seq(); });
    if (available(message)) {
        if (listed != _items.end()) {
            *listed = message;
        } else {
            // Inserting before the first smaller seq keeps the descending order: 5 goes into 9, 7,
            // 4 just before 4. When none is smaller, it goes to the end.
            const auto before = std::find_if(_items.begin(), _items.end(),
                                             [&](const v1::Message& m) { return m.seq() < message.seq(); });
            _items.insert(before, message);
        }
        return true;
    }
    if (listed == _items.end())
        return false;
    _items.erase(listed);
    return true;
}

// The cursor stays put, so paging goes on from the same place.
bool AudioPlaylistList::prune(const Available& available) {
    const auto gone = std::remove_if(_items.begin(), _items.end(), [&](const v1::Message& m) { return !available(m); });
    // Compared before erase(), which invalidates the iterator.
    const bool changed = gone != _items.end();
    _items.erase(gone, _items.end());
    return changed;
}

PlayerSnapshot PlayerSnapshot::of(const ChatAudioPlayer& player) {
    PlayerSnapshot s;
    s.seq = player.seq();
    s.title = player.title();
    s.artwork = player.artwork();
    s.attachment = player.attachment();
    s.playing = player.playing();
    s.loading = player.loading();
    s.error = player.error();
    s.shuffle = player.shuffle();
    s.repeat = player.repeatMode();
    return s;
}

bool PlayerSnapshot::operator==(const PlayerSnapshot& o) const {
    const auto sameAttachment = [](const std::optional<v1::Attachment>& a, const std::optional<v1::Attachment>& b) {
        if (a.has_value() != b.has_value())
            return false;
        // Protobuf messages have no operator==, so their serialized bytes are compared; two absent
        // attachments count as equal.
        return !a || a->SerializeAsString() == b->SerializeAsString();
    };
    return seq == o.seq && title == o.title && artwork == o.artwork && sameAttachment(attachment, o.attachment) &&
           playing == o.playing && loading == o.loading && error == o.error && shuffle == o.shuffle &&
           repeat == o.repeat;
}

} // namespace zuno
