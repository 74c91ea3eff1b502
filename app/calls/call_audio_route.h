#pragma once

// The device that plays the other side's audio: the outputs WebRTC lists, the
// user's choice, and a fallback when the chosen device goes away.

#include "calls/rtc.h"

#include <functional>
#include <optional>

namespace zuno {

class CallAudioRoute {
public:
    CallAudioRoute(rtc::IRtcBackend& backend, std::function<void()> onChanged);
    ~CallAudioRoute();

    // Reads the list and starts following its changes.
    bool refresh();
    bool selectDevice(const QString& id);
    // Forgets everything and stops following; the teardown of every call calls it.
    void stop();

    const QList<rtc::AudioDevice>& outputs() const { return _outputs; }
    std::optional<QString> selectedId() const { return _selected; }

private:
    bool _update(const std::optional<QString>& id);
    rtc::IRtcBackend& _backend;
    std::function<void()> _onChanged;
    QList<rtc::AudioDevice> _outputs;
    std::optional<QString> _selected;
    std::optional<QString> _chosen;
    bool _watching = false;
};

} // namespace zuno
