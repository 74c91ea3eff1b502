#pragma once

#include "runner/screen_source.h"
#include "shell/method_channel.h"

namespace zuno::runner {

class HostWindow;

// The runner's side of "zuno/window_geometry" for the Qt window: "capture"
// answers the window's placement on the monitor under it, "restore" puts it
// back, clamped into the chosen monitor's work area.
class LinuxGeometryHost final : public MethodChannel {
public:
    static inline const QString channelName = QStringLiteral("zuno/window_geometry");

    LinuxGeometryHost(HostWindow& window, const ScreenSource& screens);

    QCoro::Task<ChannelReply> invokeMethod(QString method, QVariant argument) override;

private:
    QVariant _capture() const;
    ChannelReply _restore(const QVariant& argument);

    HostWindow& _window;
    const ScreenSource& _screens;
};

} // namespace zuno::runner
