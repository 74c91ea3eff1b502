/*
 * Keeps one process-wide pointer to the current playback holder; it does not own it, so a holder
 * must deactivate before it is destroyed.
 */
#include "media/player_share.h"

namespace zuno {

namespace {

PlaybackHolder*& slot() {
    static PlaybackHolder* holder = nullptr;
    return holder;
}

} // namespace

void PlayerShare::activate(PlaybackHolder* holder) {
    PlaybackHolder* previous = slot();
    // Stored before the old holder yields, so a deactivate() from inside yieldPlayback() no longer
    // matches and leaves the new holder in place.
    slot() = holder;
    if (previous && previous != holder)
        previous->yieldPlayback();
}

void PlayerShare::deactivate(PlaybackHolder* holder) {
    if (slot() == holder)
        slot() = nullptr;
}

PlaybackHolder* PlayerShare::current() { return slot(); }

} // namespace zuno
