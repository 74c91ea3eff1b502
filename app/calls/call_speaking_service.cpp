// The call's speaking detector: what it polls and where its results go.
#include "calls/call_speaking.h"
#include "calls/call_watches.h"
#include "store/diag_events.h"

namespace zuno {

// The detector is built on the first call and kept with its callbacks; later calls only start its
// timer again, and do nothing while it is active.
void CallService::Private::Watches::_startSpeakingWatch() {
    if (!_speaking) {
        SpeakingDetector::Ops ops;
        ops.pairs = [this] {
            std::vector<SpeakingDetector::Pair> out;
            // Pairs without a connection are left out, since the detector calls getStats on each
            // pointer unchecked.
            for (const auto& p : engine._peers)
                if (p->pc)
                    out.push_back({p->remoteId, p->pc.get()});
            return out;
        };
        ops.notify = [this] { engine.notifyListeners(); };
        ops.noAudioSource = [] {
            DiagEvents::record(QStringLiteral("call.speaking.no_audio_source"), QStringLiteral("no_stats_source"),
                               QStringLiteral("getStats: no microphone level, audio energy, sender level or RTCP "
                                              "feedback"));
        };
        ops.selfChanged = [this] { engine._publishMediaState(); };
        ops.localLevel = [this]() -> std::optional<double> {
            // Muted gives 0.0, a known silence, while a missing backend or source gives no level.
            // The detector reports an absent level as a missing audio source, so muting must not
            // look like one.
            if (!engine._backend || engine._audioSource.isEmpty() || engine._muted)
                return engine._muted ? std::optional<double>(0.0) : std::nullopt;
            return engine._backend->localAudioLevel(engine._audioSource);
        };
        _speaking = std::make_unique<SpeakingDetector>(std::move(ops));
    }
    _speaking->start();
}

void CallService::Private::Watches::_stopSpeakingWatch() {
    if (_speaking)
        _speaking->stop();
}

bool CallService::Private::Watches::selfSpeaking() const { return _speaking && _speaking->selfSpeaking(); }

QMap<qint64, bool> CallService::Private::Watches::speaking() const {
    QMap<qint64, bool> merged = _speaking ? _speaking->peerSpeaking() : QMap<qint64, bool>{};
    // Either side can raise a flag, but an announced false never clears a measured true; it is
    // stored only for an account the detector does not list.
    for (auto it = engine._remoteSpeaking.cbegin(); it != engine._remoteSpeaking.cend(); ++it)
        if (it.value() || !merged.contains(it.key()))
            merged.insert(it.key(), merged.value(it.key(), false) || it.value());
    return merged;
}

} // namespace zuno
