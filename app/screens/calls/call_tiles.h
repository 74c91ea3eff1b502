#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace zuno {

class CallService;
namespace rtc {
class VideoFrameSlot;
}

// One tile of the call grid.
struct CallTileData {
    qint64 id = 0;
    QString name;
    std::optional<QString> avatarFileId;
    bool isLocal = false;
    bool ringing = false;
    std::shared_ptr<rtc::VideoFrameSlot> renderer; // none: the avatar
    bool isScreen = false;
    bool micOn = true;
    bool isSpeaking = false;
    bool videoStale = false;
    bool isReconnecting = false;
};

using CallAvatarOf = std::function<std::optional<QString>(qint64)>;
using CallNameOf = std::function<QString(qint64)>;

// The tiles of a group call: every listed, invited or joined participant but
// the user, by account id.
QList<CallTileData> buildCallTiles(const CallService& calls, const CallAvatarOf& avatarOf, const CallNameOf& nameOf);

// What a tile's badge says, or nothing.
QString callTileStatus(const CallTileData& tile);

} // namespace zuno
