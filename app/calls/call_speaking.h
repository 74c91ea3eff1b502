#pragma once

// Who is speaking: every 300 ms the statistics of every pair give the remote
// member's decoded loudness and the microphone's; a loud sample keeps a flag on
// for 800 ms (through the next two polls).

#include "calls/rtc.h"

#include "core/clock.h"

#include <QMap>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zuno {

class SpeakingDetector {
public:
    static constexpr int pollMs = 300;
    static constexpr double threshold = 0.05;
    static constexpr qint64 holdMs = 800;

    struct Pair {
        qint64 accountId;
        rtc::IPeerConnection* pc;
    };
    struct Ops {
        std::function<std::vector<Pair>()> pairs;
        std::function<void()> notify;
        std::function<void()> noAudioSource;
        std::function<void()> selfChanged;
        std::function<std::optional<double>()> localLevel;
        std::function<void(qint64 accountId, const rtc::PeerStats&)> statsObserver;
    };

    explicit SpeakingDetector(Ops ops) : _ops(std::move(ops)) {}

    void start();
    void stop();
    bool selfSpeaking() const { return _selfSpeaking; }
    const QMap<qint64, bool>& peerSpeaking() const { return _peerSpeaking; }

private:
    struct Poll;
    void _poll();
    void _finish(Poll& poll);
    void _observe(qint64 accountId, const rtc::PeerStats& stats);
    void _updateSelf(std::optional<double> level, bool statsSeen);

    Ops _ops;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true); // late statistics find it gone
    core::TimerHandle _timer;
    int _generation = 0;
    int _busyPolls = 0; // ticks a running poll has lasted; a stuck one is given up
    std::shared_ptr<Poll> _running;
    qint64 _clock = 0;
    qint64 _lastLoudSelf = 0;
    std::map<qint64, qint64> _lastLoud;
    QMap<qint64, bool> _peerSpeaking;
    bool _selfSpeaking = false;
    bool _statsSeen = false;
};

} // namespace zuno
