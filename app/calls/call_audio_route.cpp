#include "calls/call_audio_route.h"

#include "core/logging.h"

namespace zuno {

CallAudioRoute::CallAudioRoute(rtc::IRtcBackend& backend, std::function<void()> onChanged)
    : _backend(backend), _onChanged(std::move(onChanged)) {}

CallAudioRoute::~CallAudioRoute() { stop(); }

bool CallAudioRoute::refresh() {
    if (!_watching) {
        _watching = true;
        _backend.watchAudioOutputs([this] { refresh(); });
    }
    return _update(std::nullopt);
}

bool CallAudioRoute::selectDevice(const QString& id) {
    if (!_watching)
        refresh();
    return _update(id);
}

void CallAudioRoute::stop() {
    if (_watching)
        _backend.watchAudioOutputs(nullptr);
    _watching = false;
    _chosen.reset();
    _selected.reset();
    _outputs.clear();
}

bool CallAudioRoute::_update(const std::optional<QString>& id) {
    if (!_watching)
        return false;
    try {
        _outputs = _backend.audioOutputs();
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
    } catch (const std::exception& e) {
        qCWarning(lcCalls).noquote() << "audio route:" << e.what();
        _onChanged();
        return false;
    }
}

} // namespace zuno
