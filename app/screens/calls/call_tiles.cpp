/*
 * Turns the state of a group call into grid tiles and picks each tile's badge text. The member
 * states decide who gets a tile, and the matching peer, if there is one, adds the media details.
 */
#include "screens/calls/call_tiles.h"

#include "calls/call_service.h"
#include "l10n/texts_calls.h"

#include <algorithm>

namespace zuno {

QList<CallTileData> buildCallTiles(const CallService& calls, const CallAvatarOf& avatarOf, const CallNameOf& nameOf) {
    QList<CallTileData> tiles;
    const auto me = calls.reads().myId();
    const auto speaking = calls.watches().speaking();
    const QList<const CallPeer*> peers = calls.reads().peers();
    const auto& states = calls.reads().memberStates();
    for (auto it = states.cbegin(); it != states.cend(); ++it) {
        const qint64 id = it.key();
        // Skips the user and any state outside 0 to 2. Of those kept, 2 is the one not shown as
        // ringing.
        if ((me && id == *me) || it.value() < 0 || it.value() > 2)
            continue;
        // Stays null for a member without a connection; the tile then has no video, an open
        // microphone and no reconnecting mark.
        const CallPeer* peer = nullptr;
        for (const CallPeer* p : peers)
            if (p->remoteId == id)
                peer = p;
        CallTileData tile;
        tile.id = id;
        tile.name = nameOf ? nameOf(id) : QString();
        tile.avatarFileId = avatarOf ? avatarOf(id) : std::nullopt;
        tile.ringing = it.value() != 2;
        if (peer && peer->mediaKnown && (peer->videoOn || peer->screenOn))
            tile.renderer = calls.reads().remoteVideoOf(id);
        tile.isScreen = peer && peer->screenOn;
        tile.micOn = !peer || peer->micOn;
        tile.isSpeaking = speaking.value(id, false);
        tile.isReconnecting = peer && !peer->healthy();
        tiles.append(tile);
    }
    // Sorting by id keeps the order independent of the container's.
    std::sort(tiles.begin(), tiles.end(), [](const CallTileData& a, const CallTileData& b) { return a.id < b.id; });
    return tiles;
}

QString callTileStatus(const CallTileData& tile) {
    // The first match wins: a tile both reconnecting and ringing shows the reconnecting text.
    if (tile.isReconnecting)
        return L::restoring();
    if (tile.ringing)
        return L::callRinging();
    if (tile.videoStale)
        return L::callVideoUnavailable();
    return {};
}

} // namespace zuno
