#pragma once

#include "media/chat_audio_player.h"
#include "zuno/v1/model.pb.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace zuno {

// A track's length: 0:00, 4:07, 59:59, then 1:00:00, 12:03:09; whole parts, cut down.
QString playlistDurationText(qint64 ms);

// The chat's audio messages as the playlist page lists them: sorted by
// sequence number, highest first, one per number, paged back in time from the
// lowest number seen.
class AudioPlaylistList {
public:
    static constexpr int kPageSize = 30;
    // The session's copy of a message when it has one.
    using Cached = std::function<std::optional<v1::Message>(const v1::Message&)>;
    // Whether a message belongs in the list (the chat's, not deleted, audio, not expired).
    using Available = std::function<bool(const v1::Message&)>;

    explicit AudioPlaylistList(qint64 chatId) : _chatId(chatId) {}

    // One page as the server returned it for the present cursor.
    void addPage(const QList<v1::Message>& page, const Cached& cached, const Available& available);
    // A message that entered the session's model; true when the list changed.
    bool onMessage(const v1::Message& message, const Cached& cached, const Available& available);
    // Drops what is no longer available; true when something went.
    bool prune(const Available& available);

    const std::vector<v1::Message>& items() const { return _items; }
    std::optional<qint64> cursor() const { return _cursor; }
    bool hasMore() const { return _hasMore; }

private:
    qint64 _chatId;
    std::vector<v1::Message> _items;
    std::optional<qint64> _cursor;
    bool _hasMore = true;
};

// What the page draws of the player: the list redraws only when this changes,
// not on every position tick.
struct PlayerSnapshot {
    std::optional<qint64> seq;
    std::optional<QString> title;
    std::optional<QByteArray> artwork;
    std::optional<v1::Attachment> attachment;
    bool playing = false;
    bool loading = false;
    std::optional<QString> error;
    bool shuffle = false;
    AudioRepeatMode repeat = AudioRepeatMode::off;

    static PlayerSnapshot of(const ChatAudioPlayer& player);
    bool operator==(const PlayerSnapshot& other) const;
};

} // namespace zuno
