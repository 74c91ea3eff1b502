#include "calls/call_audio_route.h"

#include "core/logging.h"

#include <QCoro/QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

namespace zuno {

CallAudioRoute::CallAudioRoute(rtc::IRtcBackend& backend, std::function<void()> onChanged)
    : _backend(backend), _onChanged(std::move(onChanged)) {}

CallAudioRoute::~CallAudioRoute() { stop(); }

QCoro::Task<bool> CallAudioRoute::refresh() { co_return co_await _update(std::nullopt); }

QCoro::Task<bool> CallAudioRoute::selectDevice(QString id) { co_return co_await _update(id); }

void CallAudioRoute::stop() {
    if (_watching)
        _backend.watchAudioOutputs(nullptr);
    _watching = false;
    ++_generation;
    _chosen.reset();
    _selected.reset();
    _outputs.clear();
}

QCoro::Task<bool> CallAudioRoute::_update(std::optional<QString> id) {
    if (!_watching) {
        _watching = true;
        _backend.watchAudioOutputs([this] { refresh(); });
    }
    const std::weak_ptr<bool> alive = _alive;
    const int generation = _generation;
    QList<rtc::AudioDevice> listed;
    bool ok = true;
    try {
        QFuture<QList<rtc::AudioDevice>> listing = QtConcurrent::run(_backend.audioOutputLister());
        listed = co_await listing;
    } catch (const std::exception& e) {
        if (!alive.lock())
            co_return false;
        qCWarning(lcCalls).noquote() << "audio route:" << e.what();
        ok = false;
    }
    if (!alive.lock() || generation != _generation || !_watching)
        co_return false;
    if (!ok) {
        _onChanged();
        co_return false;
    }
    _outputs = std::move(listed);
    co_return _apply(id);
}

bool CallAudioRoute::_apply(const std::optional<QString>& id) {
    const auto listed = [this](const QString& wanted) {
        for (const auto& o : _outputs)
            if (o.id == wanted)
                return true;
        return false;
    };
    if (_selected && !listed(*_selected))
        _selected.reset();
    std::optional<QString> take;
    if (id) {
        if (!listed(*id)) {
            _onChanged();
            return false;
        }
        take = id;
    } else if (_chosen && !listed(*_chosen) && !_outputs.isEmpty()) {
        take = _outputs.front().id; // the chosen device went away
    }
    if (take && _backend.setAudioOutput(*take)) {
        _chosen = take;
        _selected = take;
    }
    _onChanged();
    return true;
}

} // namespace zuno
