// The call's frame watch: its pairs, the local video source and the camera restart.
#include "calls/call_service_private.h"
#include "calls/call_video_watch.h"
#include "core/logging.h"
#include "store/diag_events.h"

#include <QGuiApplication>

namespace zuno {

void CallService::Private::_startFrameWatch() {
    if (!_frames) {
        CallFrameWatch::Ops ops;
        ops.pairs = [this] {
            std::vector<CallPeer*> out;
            if (inCall())
                for (const auto& p : _peers)
                    out.push_back(p.get());
            return out;
        };
        ops.localSource = [this] {
            if (_screenSharing)
                return VideoSource::screen;
            return _cameraOn && !_videoSource.isEmpty() && !_peers.empty() ? VideoSource::camera : VideoSource::off;
        };
        ops.foreground = [] {
            if (!qGuiApp)
                return true;
            const Qt::ApplicationState state = qGuiApp->applicationState();
            return state != Qt::ApplicationHidden && state != Qt::ApplicationSuspended;
        };
        ops.restart = [this](VideoSource source) {
            if (source != VideoSource::camera)
                return;
            // Not awaited: the capture reopens in the media queue, after any change under way.
            _mediaOp([this]() -> QCoro::Task<> {
                if (_screenSharing || !_cameraOn || !_videoOn)
                    co_return;
                qCWarning(lcCalls).noquote() << "камера не отдаёт кадры 10 с: перезапуск";
                DiagEvents::record(QStringLiteral("call.camera.restarted"));
                co_await _switchCamera();
            });
        };
        ops.notify = [this] { notifyListeners(); };
        _frames = std::make_unique<CallFrameWatch>(std::move(ops));
    }
    _frames->start();
}

void CallService::Private::_stopFrameWatch() {
    if (_frames)
        _frames->stop();
}

bool CallService::Private::remoteVideoStale() const {
    const CallPeer* primary = _primaryPeer();
    return primary && primary->freshness.stale;
}

} // namespace zuno
