#pragma once

// Frozen video: every 2 s the statistics tell whether each remote camera
// picture still advances (8 s without a new frame is stale), and whether the
// local camera still sends to the connected pairs (10 s without one restarts it).

#include "calls/rtc.h"

#include "core/clock.h"
#include "domain/call_rules.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zuno {

class CallPeer;

struct FrameFreshness {
    std::optional<quint64> count;
    qint64 lastAdvance = 0;
    bool stale = false;

    // Whether `stale` changed. A first count after a reset is an advance.
    bool update(std::optional<quint64> frames, qint64 now, qint64 staleAfter = 8000);
    void reset() { *this = {}; }
};

using VideoSource = calls::VideoSource;

// The video frames one direction of a pair's statistics counted; none without a video stream.
std::optional<quint64> sumVideoFrames(const rtc::PeerStats& stats, bool inbound);

class CallFrameWatch {
public:
    static constexpr int periodMs = 2000;

    struct Ops {
        std::function<std::vector<CallPeer*>()> pairs;
        std::function<VideoSource()> localSource;
        std::function<bool()> foreground;
        std::function<void(VideoSource)> restart;
        std::function<void()> notify;
    };
    explicit CallFrameWatch(Ops ops) : _ops(std::move(ops)) {}

    void start();
    void stop();
    bool running() const { return _timer && _timer->isActive(); }

private:
    struct Sample;
    void _sample();
    void _finish(Sample& sample);
    static bool _watched(const CallPeer& peer);

    Ops _ops;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
    core::TimerHandle _timer;
    int _generation = 0;
    std::shared_ptr<Sample> _running;
    int _busyTicks = 0;
    FrameFreshness _local;
    VideoSource _lastSource = VideoSource::off;
};

} // namespace zuno
