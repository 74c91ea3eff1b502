// The capture devices the user chose and the audio outputs.

#include "calls/call_devices.h"
#include "calls/call_audio_route.h"
#include "calls/call_local_media.h"

namespace zuno {

CallService::Private::Devices::Devices(Private& engine) : engine(engine) {}

// Defined here, where CallAudioRoute is a complete type, as destroying the unique_ptr requires.
CallService::Private::Devices::~Devices() = default;

// Until the first refresh or selection creates the route, the list is empty and nothing is
// selected.
QList<rtc::AudioDevice> CallService::Private::Devices::audioOutputs() const {
    return _audioRoute ? _audioRoute->outputs() : QList<rtc::AudioDevice>{};
}

std::optional<QString> CallService::Private::Devices::selectedAudioOutput() const {
    return _audioRoute ? _audioRoute->selectedId() : std::nullopt;
}

// The route is emptied but kept, so the next refresh starts the same object again.
void CallService::Private::Devices::_stopAudioRoute() {
    if (_audioRoute)
        _audioRoute->stop();
}

QCoro::Task<bool> CallService::Private::Devices::refreshAudioOutputs() {
    if (!engine._backend)
        co_return false;
    // Created on first use, once a backend exists, and then kept. Its callback passes each change
    // of the route on to the engine's listeners.
    if (!_audioRoute)
        _audioRoute = std::make_unique<CallAudioRoute>(*engine._backend, [this] { engine.notifyListeners(); });
    auto refreshing = _audioRoute->refresh();
    co_return co_await std::move(refreshing);
}

QCoro::Task<bool> CallService::Private::Devices::selectAudioOutput(QString deviceId) {
    if (!engine._backend)
        co_return false;
    if (!_audioRoute)
        _audioRoute = std::make_unique<CallAudioRoute>(*engine._backend, [this] { engine.notifyListeners(); });
    auto selecting = _audioRoute->selectDevice(deviceId);
    co_return co_await std::move(selecting);
}

// The desktop asks no permission before listing audio outputs.
QCoro::Task<bool> CallService::Private::Devices::ensureBluetoothPickerAccess() { co_return true; }

void CallService::Private::Devices::setCaptureDevices(QString microphone, QString camera) {
    // Both comparisons must come before the moves below, which overwrite the old choice. Outside a
    // call the new values are only stored, for microphone() and camera() to return.
    const bool micChanged = microphone != _microphone;
    const bool cameraChanged = camera != _camera;
    _microphone = std::move(microphone);
    _camera = std::move(camera);
    if (!engine.inCall() || !engine._backend)
        return;
    // Not awaited: the queue runs them after what is under way.
    if (micChanged && !engine._audioSource.isEmpty())
        engine.media->_mediaOp([this] { return engine.media->_switchMicrophone(); });
    if (cameraChanged && !engine._videoSource.isEmpty())
        engine.media->_mediaOp([this] { return engine.media->_switchCamera(); });
}

} // namespace zuno
