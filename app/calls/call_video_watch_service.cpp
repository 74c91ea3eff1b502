// The call's frame watch: its pairs, the local video source and the camera restart.
#include "calls/call_local_media.h"
#include "calls/call_pairs_part.h"
#include "calls/call_speaking.h"
#include "calls/call_video_watch.h"
#include "calls/call_watches.h"
#include "core/logging.h"
#include "store/diag_events.h"

#include <QGuiApplication>

namespace zuno {

CallService::Private::Watches::Watches(Private& engine) : engine(engine) {}

CallService::Private::Watches::~Watches() = default;

void CallService::Private::Watches::_startFrameWatch() {
    if (!_frames) {
        CallFrameWatch::Ops ops;
        ops.pairs = [this] {
            std::vector<CallPeer*> out;
            if (engine.inCall())
                for (const auto& p : engine._peers)
                    out.push_back(p.get());
            return out;
        };
        ops.localSource = [this] {
            if (engine.media->mediaBusy())
                return VideoSource::off; // a change under way stops the frames on purpose
            if (engine._screenSharing)
                return VideoSource::screen;
            if (!engine._cameraOn || !engine._videoOn || engine._videoSource.isEmpty())
                return VideoSource::off;
            // A camera nobody may receive ("audio only", or a link too poor) encodes
            // nothing: that is no stall.
            for (const auto& p : engine._peers)
                if (engine._allowedToSend(*p))
                    return VideoSource::camera;
            return VideoSource::off;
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
            engine.media->_mediaOp([this]() -> QCoro::Task<> {
                if (engine._screenSharing || !engine._cameraOn || !engine._videoOn)
                    co_return;
                qCWarning(lcCalls).noquote() << "камера не отдаёт кадры 10 с: перезапуск";
                DiagEvents::record(QStringLiteral("call.camera.restarted"));
                co_await engine.media->_switchCamera();
            });
        };
        ops.notify = [this] { engine.notifyListeners(); };
        _frames = std::make_unique<CallFrameWatch>(std::move(ops));
    }
    _frames->start();
}

void CallService::Private::Watches::_stopFrameWatch() {
    if (_frames)
        _frames->stop();
}

bool CallService::Private::Watches::remoteVideoStale() const {
    const CallPeer* primary = engine.pairs->_primaryPeer();
    return primary && primary->freshness.stale;
}

} // namespace zuno
