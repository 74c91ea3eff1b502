#pragma once

#include "calls/call_service_private.h"

namespace zuno {

// Local media: the media queue, the camera, screen sharing and the preview.
// The sources themselves and the published flags are the call's; this part
// owns the queue, the request numbers, the preview and the secure screen.
struct CallService::Private::Media final : CallMedia {
    explicit Media(Private& engine);
    ~Media();

    // Read by the public face.
    // The camera flag, or a screen share being asked for: either lights the camera.
    bool cameraOn() const override { return engine._cameraOn || engine._screenRequestPending; }
    bool cameraChosen() const override { return engine._cameraOn; } // the camera flag itself
    bool videoOn() const override { return engine._videoOn; }
    bool screenSharing() const override { return engine._screenSharing; }
    bool screenShareRequested() const override { return engine._screenRequestPending; }
    bool screenPaused() const override { return engine._screenPaused; }
    bool muted() const override { return engine._muted; }
    // Why the window cannot be protected here; none when it can.
    std::optional<QString> secureScreenUnavailable() const override {
        return engine._native->secureScreenUnavailable();
    }
    bool mediaBusy() const override { return _mediaBusy; }
    bool secureScreen() const override { return _secureScreen; }
    VideoSource videoSource() const override;
    bool localPreviewOn() const override;
    std::shared_ptr<rtc::VideoFrameSlot> localVideo() const override;
    double localAspect() const override { return _localAspect; }
    QCoro::Task<> setVideoSource(VideoSource source) override;
    void setCameraEnabled(bool on) override;
    void setSecureScreen(bool on) override;
    void setScreenPicker(ScreenPicker picker) override { _screenPicker = std::move(picker); }
    // Mute travels as a media state; the SDP does not change.
    void toggleMic() override;
    // The sources of a call: opened when it starts, put on each pair, closed when it ends.
    void _captureMedia();
    void _attachLocalMedia(CallPeer& peer);
    void _releaseMedia();

    // Every media change that takes time runs here, strictly one after another.
    QCoro::Task<> _mediaOp(std::function<QCoro::Task<>()> op);
    QString _mediaErrorText(const std::exception& error) const;
    void _syncPublishedState();
    QCoro::Task<> _requestScreenShare();
    QCoro::Task<> _startScreenShare(QString source);
    QCoro::Task<> _stopScreenShare();
    void _releaseScreenSource(const QString& source);
    QCoro::Task<> _enableCamera();
    QCoro::Task<> _disableCamera();
    void _releaseCameraForShare();
    QCoro::Task<> _switchMicrophone();
    QCoro::Task<> _switchCamera();
    void _attachLocalVideo();
    void _clearLocalVideo();
    void _watchLocalPreviewAspect();
    QString _publishedSource() const;
    // Off, telling the native side when it was on.
    void _dropSecureScreen();
    void _resetLocalMedia();

private:
    Private& engine;
    std::shared_ptr<PairQueue> _mediaQueue = std::make_shared<PairQueue>();
    bool _mediaBusy = false;
    bool _secureScreen = false;
    bool _localPreviewHidden = false;
    qint64 _videoRequestSeq = 0;
    ScreenPicker _screenPicker;
    std::shared_ptr<rtc::VideoFrameSlot> _preview;
    double _localAspect = 0.0;
    core::TimerHandle _aspectTimer;
};

} // namespace zuno
