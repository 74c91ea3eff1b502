#pragma once

// The user's video quality choice per direction and the per-pair link verdict:
// three hysteresis judges fed with statistics samples.

#include "calls/rtc.h"

#include <QHash>

#include <optional>

namespace zuno {

// The same order as the wire modes AUTO, VOICE_SCREEN, AUDIO_ONLY. `auto` is a
// keyword, hence the underscore.
enum class CallQuality { auto_, voiceScreen, audioOnly };

// One direction of a link: poor after 10 s of poor samples, good again after
// 20 s of good ones; a run restarts when a sample agrees with the state or two
// known samples are more than 6 s apart.
class DirectionQuality {
public:
    bool limited() const { return _limited; }
    // `poor`: none is unknown and counts for nothing. True when `limited` changed.
    bool observe(qint64 atMs, std::optional<bool> poor);

private:
    bool _limited = false;
    std::optional<qint64> _since;
    std::optional<qint64> _lastAt;
};

class PairQuality {
public:
    DirectionQuality bandwidth;
    DirectionQuality outgoingLoss;
    DirectionQuality incomingLoss;

    // A pair's statistics at call time `atMs`, with the audio counters of its
    // QoS. True when any direction changed.
    bool observe(const QList<rtc::StatsReport>& reports, qint64 atMs, std::optional<qint64> lost,
                 std::optional<qint64> resets, std::optional<qint64> received);

private:
    bool _fresh(const QString& id, double timestamp);

    std::optional<qint64> _lastAt;
    std::optional<qint64> _lastReceived;
    std::optional<qint64> _lastLost;
    std::optional<qint64> _lastResets;
    QHash<QString, double> _seen;
};

// The sender caps of a limited link.
inline constexpr int limitedVideoBitrate = 180000;
inline constexpr int limitedScreenFps = 5;
inline constexpr int limitedCameraFps = 12;
inline constexpr int fullVideoBitrate = 2500000;
inline constexpr int fullVideoFps = 30;

} // namespace zuno
