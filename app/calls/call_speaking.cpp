/*
 * Turns periodic connection statistics into on/off speaking flags, one per remote account and one
 * for the local microphone. Each timer tick opens a round that asks the current pairs for
 * statistics; every answer updates its account's flag, and the last one closes the round and
 * settles the local flag. Answers come back asynchronously, so a shared round record and a
 * generation counter decide whether a late one still counts.
 */
#include "calls/call_speaking.h"

#include <algorithm>

namespace zuno {

struct SpeakingDetector::Poll {
    int generation = 0;
    int waiting = 0;
    bool statsSeen = false;
};

void SpeakingDetector::start() {
    if (_timer && _timer->isActive())
        return;
    _timer = core::Clock::I().periodic(pollMs, [this] { _poll(); });
}

void SpeakingDetector::stop() {
    _timer.reset();
    // Answers still in flight carry the old generation and return early, so they cannot raise a
    // flag again after this reset.
    ++_generation;
    _running.reset();
    _busyPolls = 0;
    _lastLoud.clear();
    _lastLoudSelf = 0;
    _statsSeen = false;
    if (!_peerSpeaking.isEmpty() || _selfSpeaking) {
        _peerSpeaking.clear();
        _selfSpeaking = false;
        _ops.notify();
    }
}

void SpeakingDetector::_poll() {
    // A statistics read that never answers (its pair went) must not stop the watch.
    if (_running && ++_busyPolls < 4)
        return;
    // An open round makes three ticks return early; the fourth, 1200 ms after it began, replaces
    // it. Skipped ticks do not advance _clock.
    _busyPolls = 0;
    _clock += pollMs;
    const std::vector<Pair> pairs = _ops.pairs();
    std::vector<qint64> gone;
    for (auto it = _peerSpeaking.cbegin(); it != _peerSpeaking.cend(); ++it)
        if (std::ranges::none_of(pairs, [&](const Pair& p) { return p.accountId == it.key(); }))
            gone.push_back(it.key());
    for (qint64 id : gone) {
        _peerSpeaking.remove(id);
        _lastLoud.erase(id);
        _ops.notify();
    }
    auto poll = std::make_shared<Poll>();
    poll->generation = _generation;
    poll->waiting = int(pairs.size());
    // Set before any request goes out, because the callback drops an answer whose round is not the
    // running one.
    _running = poll;
    if (pairs.empty()) {
        _finish(*poll);
        return;
    }
    for (const Pair& pair : pairs) {
        const qint64 id = pair.accountId;
        pair.pc->getStats([this, alive = std::weak_ptr<bool>(_alive), poll, id](rtc::PeerStats stats) {
            if (!alive.lock() || poll->generation != _generation || _running != poll)
                return;
            if (!stats.streams.isEmpty())
                poll->statsSeen = true;
            _observe(id, stats);
            if (--poll->waiting == 0)
                _finish(*poll);
        });
    }
}

void SpeakingDetector::_finish(Poll& poll) {
    _running.reset();
    _busyPolls = 0;
    _updateSelf(_ops.localLevel ? _ops.localLevel() : std::nullopt, poll.statsSeen);
}

void SpeakingDetector::_observe(qint64 accountId, const rtc::PeerStats& stats) {
    if (_ops.statsObserver)
        _ops.statsObserver(accountId, stats);
    for (const rtc::StreamStats& s : stats.streams) {
        if (!s.inbound || s.kind != rtc::MediaKind::Audio || !s.audioLevel || *s.audioLevel < 0 || *s.audioLevel > 1)
            continue;
        if (*s.audioLevel >= threshold)
            _lastLoud[accountId] = _clock;
        break;
    }
    const auto loud = _lastLoud.find(accountId);
    // With a loud sample at 3000, the flag holds at 3300 and 3600 (600 <= 800) and falls at 3900
    // (900 > 800).
    const bool speaking = loud != _lastLoud.end() && _clock - loud->second <= holdMs;
    if (speaking != _peerSpeaking.value(accountId, false)) {
        _peerSpeaking.insert(accountId, speaking);
        _ops.notify();
    }
}

void SpeakingDetector::_updateSelf(std::optional<double> level, bool statsSeen) {
    if (statsSeen && !_statsSeen) {
        _statsSeen = true;
        if (!level)
            _ops.noAudioSource(); // once per run
    }
    if (level && *level >= threshold)
        _lastLoudSelf = _clock;
    // Zero means no loud sample yet; _clock is already at least 300 when a sample is judged.
    const bool speaking = _lastLoudSelf > 0 && _clock - _lastLoudSelf <= holdMs;
    if (speaking != _selfSpeaking) {
        _selfSpeaking = speaking;
        _ops.notify();
        _ops.selfChanged();
    }
}

} // namespace zuno
