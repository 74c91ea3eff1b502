#pragma once

namespace zuno {

// The one player that may be audible in the whole app. A player takes the
// slot when it starts and gives it back when it stops; taking it from
// another player asks that one to yield (pause).
class PlaybackHolder {
public:
    virtual ~PlaybackHolder() = default;
    virtual void yieldPlayback() = 0;
};

class PlayerShare {
public:
    // Takes the slot; a different holder there before is asked to yield.
    static void activate(PlaybackHolder* holder);
    // Empties the slot only when this holder has it.
    static void deactivate(PlaybackHolder* holder);
    static PlaybackHolder* current();
};

} // namespace zuno
