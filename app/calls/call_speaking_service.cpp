// The call's speaking detector: what it polls and where its results go.
#include "calls/call_service_private.h"
#include "calls/call_speaking.h"
#include "store/diag_events.h"

namespace zuno {

void CallService::Private::_startSpeakingWatch() {
    if (!_speaking) {
        SpeakingDetector::Ops ops;
        ops.pairs = [this] {
            std::vector<SpeakingDetector::Pair> out;
            for (const auto& p : _peers)
                if (p->pc)
                    out.push_back({p->remoteId, p->pc.get()});
            return out;
        };
        ops.notify = [this] { notifyListeners(); };
        ops.noAudioSource = [] {
            DiagEvents::record(QStringLiteral("call.speaking.no_audio_source"), QStringLiteral("no_stats_source"),
                               QStringLiteral("getStats: no microphone level, audio energy, sender level or RTCP "
                                              "feedback"));
        };
        ops.selfChanged = [this] { _publishMediaState(); };
        ops.localLevel = [this]() -> std::optional<double> {
            if (!_backend || _audioSource.isEmpty() || _muted)
                return _muted ? std::optional<double>(0.0) : std::nullopt;
            return _backend->localAudioLevel(_audioSource);
        };
        _speaking = std::make_unique<SpeakingDetector>(std::move(ops));
    }
    _speaking->start();
}

void CallService::Private::_stopSpeakingWatch() {
    if (_speaking)
        _speaking->stop();
}

bool CallService::Private::selfSpeaking() const { return _speaking && _speaking->selfSpeaking(); }

QMap<qint64, bool> CallService::Private::speaking() const {
    QMap<qint64, bool> merged = _speaking ? _speaking->peerSpeaking() : QMap<qint64, bool>{};
    for (auto it = _remoteSpeaking.cbegin(); it != _remoteSpeaking.cend(); ++it)
        if (it.value() || !merged.contains(it.key()))
            merged.insert(it.key(), merged.value(it.key(), false) || it.value());
    return merged;
}

} // namespace zuno
