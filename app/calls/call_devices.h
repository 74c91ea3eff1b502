#pragma once

#include "calls/call_service_private.h"

namespace zuno {

// The devices of a call: the microphone and camera the user chose, and the
// audio outputs. Owns the choice and the output route; switching an open
// source runs on the media queue.
struct CallService::Private::Devices final : CallDevices {
    explicit Devices(Private& engine);
    ~Devices();

    // The microphone and camera the user chose (empty: the system's default);
    // a change during a call switches the open source.
    void setCaptureDevices(QString microphone, QString camera) override;
    const QString& microphone() const { return _microphone; }
    const QString& camera() const { return _camera; }
    QList<rtc::AudioDevice> audioOutputs() const override;
    std::optional<QString> selectedAudioOutput() const override;
    QCoro::Task<bool> refreshAudioOutputs() override;
    QCoro::Task<bool> selectAudioOutput(QString deviceId) override;
    QCoro::Task<bool> ensureBluetoothPickerAccess() override;
    void _stopAudioRoute();

private:
    Private& engine;
    QString _microphone, _camera;
    std::unique_ptr<CallAudioRoute> _audioRoute;
};

} // namespace zuno
