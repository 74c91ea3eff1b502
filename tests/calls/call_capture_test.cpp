// The capture side of the engine against the fake adapter on the manual clock:
// the microphone's own level reaching the published media state, the chosen
// devices and their switch during a call, and the screen the picker chose.
#include "fake_call_env.h"

#include "calls/call_ringtone.h"
#include "calls/call_speaking.h"
#include "support/scoped_env.h"

#include <gtest/gtest.h>

using namespace calltest;
using VideoSource = zuno::calls::VideoSource;
using namespace Qt::StringLiterals;

namespace {

class CallCaptureTest : public ::testing::Test {
protected:
    CallCaptureTest() {
        qunsetenv("ZUNO_CALLS_TEST_MEDIA");
        CallRingtone::setPlayer([](const QByteArray&) {});
        auto h = std::make_unique<FakeHost>();
        auto b = std::make_unique<FakeBackend>();
        host = h.get();
        backend = b.get();
        calls = std::make_unique<CallService>(std::move(h), std::move(b));
    }
    ~CallCaptureTest() override { CallRingtone::setPlayer(nullptr); }

    void settle() {
        for (int i = 0; i < 30; ++i)
            QCoreApplication::processEvents();
    }
    void activeCall() {
        calls->startCall(7);
        settle();
        v1::Envelope env;
        env.mutable_call_accepted()->mutable_call()->set_id(500);
        env.mutable_call_accepted()->set_sdp_answer("v=0\r\nm=audio 9 UDP/TLS/RTP/SAVPF 111\r\na=mid:0\r\n");
        calls->handlePush(env);
        settle();
        ASSERT_EQ(calls->reads().phase(), CallPhase::active);
        ASSERT_EQ(backend->peers.size(), 1u);
    }
    void poll() {
        clock->advance(SpeakingDetector::pollMs);
        settle();
    }
    FakePeer& pc() { return *backend->peers.at(0); }
    bool publishedSpeaking() { return !host->mediaStates.empty() && host->mediaStates.back().speaking(); }

    testsupport::ScopedManualClock clock;
    FakeHost* host = nullptr;
    FakeBackend* backend = nullptr;
    std::unique_ptr<CallService> calls;
};

TEST_F(CallCaptureTest, TheMicrophoneLevelIsPublishedAsSpeakingExceptWhileMuted) {
    activeCall();
    struct Step {
        std::optional<double> level;
        bool toggleMute;
        bool speaking;  // selfSpeaking after the poll
        bool published; // the last media state sent says speaking
    };
    // Below the threshold, at it, the hold of two quiet polls, mute, unmute.
    const std::vector<Step> steps{
        {0.02, false, false, false}, {0.3, false, true, true},    {0.01, false, true, true},
        {0.01, false, true, true},   {0.01, false, false, false}, {SpeakingDetector::threshold, false, true, true},
        // Muted: never published, and the measured flag falls after its hold.
        {0.4, true, true, false},    {0.4, false, true, false},   {0.4, false, false, false},
        {0.4, true, true, true},
    };
    int n = 0;
    for (const Step& step : steps) {
        backend->micLevel = step.level;
        if (step.toggleMute)
            calls->media().toggleMic();
        poll();
        EXPECT_EQ(calls->watches().selfSpeaking(), step.speaking) << "step " << n;
        EXPECT_EQ(publishedSpeaking(), step.published) << "step " << n;
        ++n;
    }
}

TEST_F(CallCaptureTest, TheChosenDevicesAreOpenedAndSwitchedDuringTheCall) {
    calls->devices().setCaptureDevices(QStringLiteral("usb-mic"), QStringLiteral("/dev/video2"));
    activeCall();
    EXPECT_EQ(backend->micDevices, QStringList{QStringLiteral("usb-mic")});
    calls->media().setVideoSource(VideoSource::camera);
    settle();
    ASSERT_EQ(backend->cameraDevices, QStringList{QStringLiteral("/dev/video2")});
    ASSERT_EQ(pc().video, QStringLiteral("cam1"));
    const int offers = host->count(QStringLiteral("reneg-offer"));

    // Muted, then the microphone changes: the pair takes the new one and stays muted.
    calls->media().toggleMic();
    calls->devices().setCaptureDevices(QStringLiteral("headset"), QStringLiteral("/dev/video2"));
    settle();
    EXPECT_EQ(pc().audio, QStringLiteral("mic:headset"));
    EXPECT_TRUE(backend->closedSources.contains(QStringLiteral("mic:usb-mic")));
    EXPECT_EQ(backend->cameraDevices.size(), 1) << "the camera was left alone";
    EXPECT_TRUE(calls->media().muted());
    EXPECT_FALSE(pc().audioEnabled) << "the new microphone is muted as the old one was";

    // The camera changes: the new one feeds the same video track, the old one goes.
    calls->devices().setCaptureDevices(QStringLiteral("headset"), {});
    settle();
    EXPECT_EQ(backend->cameraDevices.last(), QString());
    EXPECT_EQ(pc().video, QStringLiteral("cam2"));
    EXPECT_EQ(backend->open, QStringList{QStringLiteral("cam2")});
    EXPECT_EQ(host->count(QStringLiteral("reneg-offer")), offers) << "no renegotiation for a switch";
    EXPECT_TRUE(calls->media().localPreviewOn());

    // With the camera off only the choice is kept, for the next time it opens.
    calls->media().setVideoSource(VideoSource::off);
    settle();
    calls->devices().setCaptureDevices(QStringLiteral("headset"), QStringLiteral("/dev/video0"));
    settle();
    EXPECT_EQ(backend->cameraDevices.size(), 2);
    calls->media().setVideoSource(VideoSource::camera);
    settle();
    EXPECT_EQ(backend->cameraDevices.last(), QStringLiteral("/dev/video0"));
}

// Frames sent that stop rising for 10 s: the capture is opened afresh, and the
// pair takes the new one.
TEST_F(CallCaptureTest, ACameraThatStopsSendingIsReopened) {
    activeCall();
    calls->media().setVideoSource(VideoSource::camera);
    settle();
    ASSERT_EQ(pc().video, QStringLiteral("cam1"));
    rtc::StreamStats sent;
    sent.kind = rtc::MediaKind::Video;
    sent.inbound = false;
    sent.decodedFrames = 300; // and no more
    pc().stats.streams = {sent};
    for (int i = 0; i < 5 && backend->cameraDevices.size() < 2; ++i) {
        clock->advance(2000);
        settle();
    }
    EXPECT_EQ(backend->cameraDevices.size(), 1) << "not before 10 s without frames";
    for (int i = 0; i < 4 && backend->cameraDevices.size() < 2; ++i) {
        clock->advance(2000);
        settle();
    }
    ASSERT_EQ(backend->cameraDevices.size(), 2) << "the camera was not opened again";
    EXPECT_EQ(pc().video, QStringLiteral("cam2"));
    EXPECT_TRUE(backend->closedSources.contains(QStringLiteral("cam1")));
}

// A camera whose video no pair may take encodes nothing: that is no stall, and
// reopening it would change nothing.
TEST_F(CallCaptureTest, ACameraNobodyMayReceiveIsLeftAlone) {
    struct Case {
        const char* name;
        bool sendAudioOnly;    // this end chose "Audio only" for what it sends
        bool remoteAudioOnly;  // the other end receives audio only
    };
    for (const Case& c : {Case{"audio only sent", true, false}, Case{"the other end takes audio only", false, true}}) {
        SCOPED_TRACE(c.name);
        calls.reset();
        auto h = std::make_unique<FakeHost>();
        auto b = std::make_unique<FakeBackend>();
        host = h.get();
        backend = b.get();
        calls = std::make_unique<CallService>(std::move(h), std::move(b));
        activeCall();
        calls->media().setVideoSource(VideoSource::camera);
        settle();
        ASSERT_EQ(pc().video, QStringLiteral("cam1"));
        if (c.sendAudioOnly)
            calls->watches().setQuality(std::nullopt, CallQuality::audioOnly);
        if (c.remoteAudioOnly) {
            v1::Envelope env;
            auto* m = env.mutable_call_media_state_event();
            m->set_call_id(500);
            m->set_from_id(20);
            m->set_mic_on(true);
            m->mutable_video_policy()->set_revision(1);
            m->mutable_video_policy()->set_receive(v1::CallVideoPolicy::AUDIO_ONLY);
            m->mutable_video_policy()->set_send(v1::CallVideoPolicy::AUTO);
            calls->handlePush(env);
        }
        settle();
        ASSERT_TRUE(pc().video.isEmpty()) << "the pair takes no video";
        rtc::StreamStats sent;
        sent.kind = rtc::MediaKind::Video;
        sent.inbound = false;
        sent.decodedFrames = 300; // and no more
        pc().stats.streams = {sent};
        for (int i = 0; i < 23; ++i) {
            clock->advance(2000);
            settle();
        }
        EXPECT_EQ(backend->cameraDevices.size(), 1) << "the camera was reopened";
    }
}

TEST_F(CallCaptureTest, AFailedSwitchKeepsTheCameraThatWorks) {
    activeCall();
    calls->media().setVideoSource(VideoSource::camera);
    settle();
    backend->noCamera = true;
    calls->devices().setCaptureDevices({}, QStringLiteral("/dev/video9"));
    settle();
    EXPECT_EQ(pc().video, QStringLiteral("cam1"));
    EXPECT_EQ(calls->reads().mediaError(), QStringLiteral("Камера недоступна"));
    EXPECT_TRUE(calls->media().videoOn());
}

TEST_F(CallCaptureTest, ThePickersScreenIsSharedAndACancelledPickerSharesNothing) {
    activeCall();
    std::optional<QString> answer = rtc::screenRegionId(1920, 0, 1280, 1024);
    int asked = 0;
    calls->media().setScreenPicker([&]() -> QCoro::Task<std::optional<QString>> {
        ++asked;
        co_return answer;
    });
    calls->media().setVideoSource(VideoSource::screen);
    settle();
    EXPECT_EQ(backend->screenAsked, QStringLiteral("1920,0,1280,1024"));
    backend->answerPicker(true);
    settle();
    EXPECT_TRUE(calls->media().screenSharing());

    calls->media().setVideoSource(VideoSource::off);
    settle();
    answer.reset();
    const int shown = backend->pickerShown;
    calls->media().setVideoSource(VideoSource::screen);
    settle();
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(backend->pickerShown, shown) << "nothing is captured after a cancel";
    EXPECT_FALSE(calls->media().screenShareRequested());
    EXPECT_FALSE(calls->media().screenSharing());
    EXPECT_EQ(calls->reads().mediaError(), QStringLiteral("Демонстрация экрана отменена"));
}

// What the native side heard, in order: "secure:1", "share:0", ...
struct NativeLog {
    QStringList heard;
    QStringList calls; // the mirror, one line per update
    QList<bool> awake;
    std::optional<QString> unavailable;
};

class RecordingNativeSide final : public CallNativeSide {
public:
    // Shared: the engine outlives the test's body and tells the side at its end too.
    explicit RecordingNativeSide(std::shared_ptr<NativeLog> log) : _log(std::move(log)) {}
    std::optional<QString> secureScreenUnavailable() const override { return _log->unavailable; }
    void setSecureScreen(bool on) override { _log->heard.append(QStringLiteral("secure:%1").arg(int(on))); }
    QCoro::Task<bool> setScreenShare(bool on) override {
        _log->heard.append(QStringLiteral("share:%1").arg(int(on)));
        co_return true;
    }
    void updateCall(const NativeCallMirror& c) override {
        _log->calls.append(QStringLiteral("%1 call %2 chat %3 camera %4").arg(c.phase).arg(c.callId).arg(c.chatId).arg(int(c.cameraOn)));
    }
    void keepAwake(bool on) override { _log->awake.append(on); }

private:
    std::shared_ptr<NativeLog> _log;
};

TEST_F(CallCaptureTest, TheNativeSideHearsTheSecureScreenAndEveryEndOfAShare) {
    const auto log = std::make_shared<NativeLog>();
    NativeLog& native = *log;
    calls->setNativeSide(std::make_unique<RecordingNativeSide>(log));
    activeCall();
    calls->media().setScreenPicker(
        []() -> QCoro::Task<std::optional<QString>> { co_return rtc::screenRegionId(0, 0, 800, 600); });
    auto share = [&] {
        calls->media().setVideoSource(VideoSource::screen);
        settle();
        backend->answerPicker(true);
        settle();
        ASSERT_TRUE(calls->media().screenSharing());
    };

    share();
    calls->media().setSecureScreen(true);
    EXPECT_TRUE(calls->media().secureScreen());
    calls->media().setVideoSource(VideoSource::off);
    settle();
    EXPECT_FALSE(calls->media().secureScreen());
    EXPECT_EQ(native.heard, (QStringList{u"secure:1"_s, u"secure:0"_s, u"share:0"_s}));

    native.heard.clear();
    share();
    calls->hangUp();
    settle();
    EXPECT_EQ(native.heard, QStringList{u"share:0"_s}) << "a share running to the end of the call ends with it";
}

// The system's view of the call follows every change of phase, camera and
// call, once per change; the screen stays awake while the call is active.
TEST_F(CallCaptureTest, TheNativeMirrorFollowsEveryChangeAndTheScreenStaysAwakeDuringTheCall) {
    const auto log = std::make_shared<NativeLog>();
    calls->setNativeSide(std::make_unique<RecordingNativeSide>(log));
    activeCall();
    calls->notifyListeners(); // nothing new to tell
    calls->hangUp();
    settle();
    EXPECT_EQ(log->calls, (QStringList{u"outgoing call 0 chat 7 camera 0"_s, u"outgoing call 500 chat 7 camera 0"_s,
                                       u"active call 500 chat 7 camera 0"_s, u"idle call 500 chat 7 camera 0"_s}));
    EXPECT_EQ(log->awake, (QList<bool>{true, false}));
}

TEST_F(CallCaptureTest, WhereTheWindowCannotBeProtectedTheSwitchStaysOff) {
    const auto log = std::make_shared<NativeLog>();
    NativeLog& native = *log;
    native.unavailable = u"not on this desktop"_s;
    calls->setNativeSide(std::make_unique<RecordingNativeSide>(log));
    activeCall();
    EXPECT_EQ(calls->media().secureScreenUnavailable(), u"not on this desktop"_s);
    calls->media().setSecureScreen(true);
    EXPECT_FALSE(calls->media().secureScreen());
    EXPECT_TRUE(native.heard.isEmpty());
}

} // namespace
