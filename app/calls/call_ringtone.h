#pragma once

// The ring sounds, synthesised once per process as 8 kHz mono 16-bit WAV in
// memory, played again and again while a call rings; and the ring deadline.

#include "core/clock.h"

#include <QByteArray>

#include <functional>
#include <memory>

namespace zuno {

struct Tone {
    double hz;
    int ms;
};

// Each tone fades in and out over 10 ms and is followed by 100 ms of silence.
QByteArray toneWav(const QList<Tone>& tones);
const QByteArray& beepWav(); // ring-back of an outgoing call
const QByteArray& chimeWav(); // an incoming call

// Plays a ring sound. One lives from the first play of a ring until the ring
// stops; destroying it silences what it is playing.
class RingPlayer {
public:
    virtual ~RingPlayer() = default;
    // From the beginning, cutting a play still sounding.
    virtual void play(const QByteArray& wav) = 0;
};

class CallRingtone {
public:
    using PlayerFactory = std::function<std::unique_ptr<RingPlayer>()>;
    // Where players come from; null restores the GStreamer one.
    static void setPlayerFactory(PlayerFactory factory);
    // Tests that only count plays: a player that is nothing but this function.
    using Player = std::function<void(const QByteArray& wav)>;
    static void setPlayer(Player player);

    CallRingtone();
    ~CallRingtone();

    void start(bool incoming);
    void stop();
    bool ringing() const { return bool(_repeat); }
    void armDeadline(std::function<void()> onExpired);
    void cancelDeadline() { _deadline.reset(); }

private:
    void _play(const QByteArray& wav, int generation);
    core::TimerHandle _repeat;
    core::TimerHandle _deadline;
    core::TimerHandle _first;
    std::unique_ptr<RingPlayer> _player;
    int _generation = 0;
};

} // namespace zuno
