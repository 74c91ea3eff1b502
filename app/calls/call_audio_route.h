#pragma once

// The device that plays the other side's audio: the outputs WebRTC lists, the
// user's choice, and a fallback when the chosen device goes away. The list is
// read on a worker thread.

#include "calls/rtc.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace zuno {

class CallAudioRoute {
public:
    CallAudioRoute(rtc::IRtcBackend& backend, std::function<void()> onChanged);
    ~CallAudioRoute();

    // Reads the list and starts following its changes.
    QCoro::Task<bool> refresh();
    QCoro::Task<bool> selectDevice(QString id);
    // Forgets everything and stops following; the teardown of every call calls it.
    void stop();

    const QList<rtc::AudioDevice>& outputs() const { return _outputs; }
    std::optional<QString> selectedId() const { return _selected; }

private:
    QCoro::Task<bool> _update(std::optional<QString> id);
    bool _apply(const std::optional<QString>& id);
    rtc::IRtcBackend& _backend;
    std::function<void()> _onChanged;
    QList<rtc::AudioDevice> _outputs;
    std::optional<QString> _selected;
    std::optional<QString> _chosen;
    bool _watching = false;
    int _generation = 0; // a list read before a stop is not taken
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

} // namespace zuno
