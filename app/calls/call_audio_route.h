#pragma once

// The device that plays the other side's audio: the outputs WebRTC lists, the
// user's choice, and a fallback when the chosen device goes away. The list is
// read on a worker thread; updates run one after another, and a newer selection
// or a stop makes every older one end without effect.

#include "calls/rtc.h"
#include "core/completer.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace zuno {

class CallAudioRoute {
public:
    CallAudioRoute(rtc::IRtcBackend& backend, std::function<void()> onChanged);
    ~CallAudioRoute();

    // Reads the list and starts following its changes; the only way to start.
    QCoro::Task<bool> refresh();
    // True once the device plays the call; false when it is not listed, the
    // switch failed, or a later selection came first.
    QCoro::Task<bool> selectDevice(QString id);
    // Forgets everything and stops following; the teardown of every call calls it.
    void stop();

    const QList<rtc::AudioDevice>& outputs() const { return _outputs; }
    std::optional<QString> selectedId() const { return _selected; }

private:
    QCoro::Task<bool> _update(std::optional<QString> id);
    QCoro::Task<bool> _run(std::optional<QString> id, int generation);
    // The list as WebRTC has it now; throws when it cannot be read.
    QCoro::Task<QList<rtc::AudioDevice>> _read();
    bool _live(int generation) const { return _watching && generation == _generation; }
    rtc::IRtcBackend& _backend;
    std::function<void()> _onChanged;
    QList<rtc::AudioDevice> _outputs;
    std::optional<QString> _selected;
    std::optional<QString> _chosen;
    bool _watching = false;
    int _generation = 0; // raised by every selection and by stop
    std::shared_ptr<core::Completer<bool>> _tail; // the last update queued
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

} // namespace zuno
