/*
 * Finds stalled video by comparing frame counters from one sample to the next. A tick chooses
 * which pairs to read; their answers update each remote picture's freshness and add up the frames
 * the local camera sent. The last answer closes the sample, tells listeners of changes and may ask
 * for a camera restart. Late answers are dropped by generation and by sample.
 */
#include "calls/call_video_watch.h"

#include "calls/call_peer.h"

#include <algorithm>

namespace zuno {

bool FrameFreshness::update(std::optional<quint64> frames, qint64 now, qint64 staleAfter) {
    if (!frames)
        return false;
    const bool before = stale;
    // Any different count is an advance, even a lower one, so a counter that starts over does not
    // look frozen. With 50 frames at 1000 and still 50 at 9000, the 8000 ms limit is met and the
    // picture turns stale.
    if (count && *frames == *count) {
        if (now - lastAdvance >= staleAfter)
            stale = true;
    } else {
        count = frames;
        lastAdvance = now;
        stale = false;
    }
    return stale != before;
}

std::optional<quint64> sumVideoFrames(const rtc::PeerStats& stats, bool inbound) {
    std::optional<quint64> total;
    for (const rtc::StreamStats& s : stats.streams)
        if (s.kind == rtc::MediaKind::Video && s.inbound == inbound)
            total = total.value_or(0) + s.decodedFrames;
    // Stays empty without a matching stream, which update() ignores; a stream with zero frames
    // gives 0 and can go stale.
    return total;
}

struct CallFrameWatch::Sample {
    int generation = 0;
    int waiting = 0;
    bool changed = false;
    bool localChecked = false;
    bool connected = false;
    VideoSource source = VideoSource::off;
    std::optional<quint64> localTotal;
};

void CallFrameWatch::start() {
    if (running())
        return;
    _timer = core::Clock::I().periodic(periodMs, [this] { _sample(); });
}

void CallFrameWatch::stop() {
    ++_generation;
    _timer.reset();
    _running.reset();
    _busyTicks = 0;
    _local.reset();
    _lastSource = VideoSource::off;
}

// A screen share is never judged by its frame rate, nor video announced as off.
bool CallFrameWatch::_watched(const CallPeer& peer) {
    return !peer.screenOn && peer.remoteVideoTrack && (!peer.mediaKnown || peer.videoOn);
}

void CallFrameWatch::_sample() {
    // An unanswered sample blocks two ticks; the third, 6 s after it began, replaces it.
    if (_running && ++_busyTicks < 3)
        return;
    _busyTicks = 0;
    const std::vector<CallPeer*> pairs = _ops.pairs();
    if (pairs.empty()) {
        stop();
        return;
    }
    auto sample = std::make_shared<Sample>();
    sample->generation = _generation;
    sample->source = _ops.localSource();
    sample->localChecked = sample->source == VideoSource::camera && _ops.foreground();
    // A new source starts from a fresh baseline, not from the previous one's count and time.
    if (sample->source != _lastSource || !sample->localChecked)
        _local.reset();
    _lastSource = sample->source;
    _running = sample;

    std::vector<CallPeer*> read;
    for (CallPeer* p : pairs) {
        const bool watched = _watched(*p);
        // Checked before the reset below wipes the flag, otherwise listeners would not learn that
        // the stale mark went away.
        if (!watched && p->freshness.stale)
            sample->changed = true;
        if (!watched)
            p->freshness.reset();
        const bool forLocal = sample->localChecked && p->healthy();
        if (p->healthy())
            sample->connected = true;
        if ((watched || forLocal) && p->pc)
            read.push_back(p);
    }
    sample->waiting = int(read.size());
    if (read.empty()) {
        _finish(*sample);
        return;
    }
    for (CallPeer* p : read) {
        p->pc->getStats([this, alive = std::weak_ptr<bool>(_alive), sample, p](rtc::PeerStats stats) {
            if (!alive.lock() || sample->generation != _generation || _running != sample)
                return;
            const std::vector<CallPeer*> now = _ops.pairs();
            // The pair may have closed since the request, so its pointer is looked up among the
            // current ones before it is dereferenced.
            if (std::ranges::find(now, p) != now.end()) {
                if (_watched(*p) && p->freshness.update(sumVideoFrames(stats, true), core::Clock::I().monotonicMs()))
                    sample->changed = true;
                if (sample->localChecked && p->healthy())
                    if (const auto sent = sumVideoFrames(stats, false))
                        sample->localTotal = sample->localTotal.value_or(0) + *sent;
            }
            if (--sample->waiting == 0)
                _finish(*sample);
        });
    }
}

void CallFrameWatch::_finish(Sample& sample) {
    _running.reset();
    _busyTicks = 0;
    if (sample.changed)
        _ops.notify();
    // The source and foreground state may have changed while answers were awaited; a count taken
    // across such a change proves no stall.
    const bool same = _ops.localSource() == sample.source;
    if (same && sample.localChecked && _ops.foreground() && sample.connected) {
        // After a restart the next count sets a new baseline, so another needs 10 s more without
        // an advance.
        _local.update(sample.localTotal, core::Clock::I().monotonicMs(), 10000);
        if (_local.stale) {
            _local.reset(); // at most one restart per stale detection
            _ops.restart(sample.source);
        }
    } else {
        _local.reset();
    }
}

} // namespace zuno
