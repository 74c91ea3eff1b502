// Local media through the media queue, screen sharing, the per-pair video
// publishing with its limits, and the published media state, against the fake
// adapter on the manual clock.
#include "fake_call_env.h"

#include "calls/call_ringtone.h"
#include "support/run_task.h"
#include "support/scoped_env.h"

#include <gtest/gtest.h>

using namespace calltest;
using VideoSource = zuno::calls::VideoSource;

namespace {

// Runs a real CallService over a fake host and a fake backend. The service owns both; the raw
// pointers stay valid while it lives and serve to script the fakes and to read what was sent. Most
// tests act, settle, then check, and a check placed before settle is there to see the state while
// work is still pending.
class CallMediaTest : public ::testing::Test {
protected:
    CallMediaTest() {
        qunsetenv("ZUNO_CALLS_TEST_MEDIA");
        // The player is set through a static call and would outlive the fixture, so the destructor
        // resets it. This one does nothing, which keeps the tests silent.
        CallRingtone::setPlayer([](const QByteArray&) {});
        auto h = std::make_unique<FakeHost>();
        auto b = std::make_unique<FakeBackend>();
        // Taken before the moves below, which leave h and b null.
        host = h.get();
        backend = b.get();
        calls = std::make_unique<CallService>(std::move(h), std::move(b));
    }
    ~CallMediaTest() override { CallRingtone::setPlayer(nullptr); }

    // Handling one event may post another that only a later pass delivers, hence thirty passes and
    // not one. This does not move the manual clock: whatever waits for time needs clock->advance
    // first.
    void settle() {
        for (int i = 0; i < 30; ++i)
            QCoreApplication::processEvents();
    }
    void push(const v1::Envelope& env) {
        calls->handlePush(env);
        settle();
    }
    // An active one-to-one audio call with account 20.
    void activeCall() {
        // Calls chat 7, then accepts with id 500 and an audio-only SDP answer. The pushes built by
        // the other helpers carry the same 500 and must change with it.
        calls->startCall(7);
        settle();
        v1::Envelope env;
        env.mutable_call_accepted()->mutable_call()->set_id(500);
        env.mutable_call_accepted()->set_sdp_answer("v=0\r\nm=audio 9 UDP/TLS/RTP/SAVPF 111\r\na=mid:0\r\n");
        push(env);
        // A failed ASSERT returns from this helper only, and the test's body still runs on.
        ASSERT_EQ(calls->reads().phase(), CallPhase::active);
        ASSERT_EQ(backend->peers.size(), 1u);
    }
    // Answers the pair's pending offer, as the other side would.
    void answerOffer() {
        v1::Envelope env;
        auto* r = env.mutable_call_renegotiate_event();
        r->set_call_id(500);
        r->set_from_id(20);
        r->set_is_answer(true);
        // Answers are numbered 1, 2, 3 and so on within a test, so a later one never repeats an
        // earlier number.
        r->set_seq(++answerSeq);
        // The newest offer's own text goes back as the answer, so it matches the tracks offered.
        // With no offer sent yet, the assertion ends the helper before anything is pushed.
        const Sent* offer = host->last(QStringLiteral("reneg-offer"));
        ASSERT_TRUE(offer);
        r->set_sdp(offer->text.toStdString());
        push(env);
    }
    void remoteMedia(bool video, bool screen, std::optional<v1::CallVideoPolicy> policy = std::nullopt) {
        v1::Envelope env;
        auto* m = env.mutable_call_media_state_event();
        m->set_call_id(500);
        m->set_from_id(20);
        m->set_mic_on(true);
        m->set_video_on(video);
        m->set_screen_on(screen);
        // Without a policy the field stays unset, which a receiver can tell from a policy full of
        // defaults.
        if (policy)
            *m->mutable_video_policy() = *policy;
        push(env);
    }
    FakePeer& pc() { return *backend->peers.at(0); }
    const CallPeer& pair() { return *calls->reads().peers().at(0); }
    // Needs at least one media state sent before. It is the newest at the time of the call, so ask
    // again after each step.
    const v1::CallMediaStateRequest& published() { return host->mediaStates.back(); }
    QList<qint64> paused() {
        const auto& list = published().video_policy().paused_video_for();
        return QList<qint64>(list.begin(), list.end());
    }
    QList<qint64> voiceScreenFrom() {
        const auto& list = published().video_policy().voice_screen_from();
        return QList<qint64>(list.begin(), list.end());
    }
    // Bandwidth samples of the pair once a second from `t` for `seconds`.
    qint64 bandwidth(qint64 t, int seconds, double bitrate) {
        // The samples go straight to observePairStats with their own times, and the manual clock
        // stands still. The result is one second past the last sample, so that a following call
        // goes on without a gap: bandwidth(0, 11, x) sends 0 to 10000 and returns 11000.
        for (int i = 0; i < seconds; ++i, t += 1000) {
            rtc::PeerStats stats;
            stats.reports = {{QStringLiteral("cp"), QStringLiteral("candidate-pair"), double(t),
                              {{QStringLiteral("selected"), true},
                               {QStringLiteral("availableOutgoingBitrate"), bitrate}}}};
            calls->watches().observePairStats(20, stats, t);
        }
        settle();
        return t;
    }

    // Declared before calls and so destroyed after it: the service goes while the manual clock is
    // still in place.
    testsupport::ScopedManualClock clock;
    FakeHost* host = nullptr;
    FakeBackend* backend = nullptr;
    std::unique_ptr<CallService> calls;
    qint64 answerSeq = 0;
};

} // namespace

// The first camera adds a second track beside the audio one, which costs one offer. From then on
// switching off empties that track and switching on puts a new source into it, so the tracks stay
// at 2 and the offers at 1.
TEST_F(CallMediaTest, CameraAddsOneVideoTrackAndLaterOnlyFeedsOrPausesIt) {
    activeCall();
    calls->media().setVideoSource(VideoSource::camera);
    EXPECT_TRUE(calls->media().mediaBusy()) << "the offer for the new track is on its way";
    settle();
    EXPECT_FALSE(calls->media().mediaBusy());
    EXPECT_TRUE(calls->media().videoOn());
    EXPECT_EQ(calls->media().videoSource(), VideoSource::camera);
    EXPECT_EQ(pc().tracks, 2);
    EXPECT_EQ(pc().video, QStringLiteral("cam1"));
    EXPECT_EQ(host->count(QStringLiteral("reneg-offer")), 1);
    EXPECT_TRUE(published().video_on());
    EXPECT_TRUE(paused().isEmpty());
    EXPECT_TRUE(calls->media().localPreviewOn());
    answerOffer();

    calls->media().setVideoSource(VideoSource::off);
    settle();
    EXPECT_FALSE(calls->media().videoOn());
    EXPECT_FALSE(calls->media().localPreviewOn());
    EXPECT_TRUE(pc().video.isEmpty()) << "frames stop before the encoder";
    EXPECT_TRUE(backend->closedSources.contains(QStringLiteral("cam1")));
    EXPECT_FALSE(published().video_on());
    // With no source on, account 20 is listed as paused, so the other side can tell a stopped
    // video from a broken one.
    EXPECT_EQ(paused(), QList<qint64>{20});

    calls->media().setVideoSource(VideoSource::camera);
    settle();
    EXPECT_EQ(pc().video, QStringLiteral("cam2"));
    EXPECT_EQ(pc().tracks, 2);
    EXPECT_EQ(host->count(QStringLiteral("reneg-offer")), 1) << "no SDP change after the first video";
}

TEST_F(CallMediaTest, WithAnIdleFeedEveryPairStartsWithItsVideoTrackPaused) {
    // Set before the call starts, because the pair gets its video track when it is made. The track
    // is then part of the first SDP and the camera needs no offer at all.
    backend->idleVideo = true;
    activeCall();
    EXPECT_EQ(pc().tracks, 2);
    EXPECT_TRUE(pc().video.isEmpty());
    calls->media().setVideoSource(VideoSource::camera);
    settle();
    EXPECT_EQ(pc().video, QStringLiteral("cam1"));
    EXPECT_EQ(pc().tracks, 2);
    EXPECT_EQ(host->count(QStringLiteral("reneg-offer")), 0);
    calls->hangUp();
    settle();
    EXPECT_TRUE(backend->closedSources.contains(QStringLiteral("idle")));
}

// The first choice starts at once and holds the queue while the other two wait. When the "off"
// gets its turn, a newer choice exists and it is skipped; the last one finds the camera already
// on. That leaves one source opened and none closed.
TEST_F(CallMediaTest, AChoiceOvertakenBeforeItsTurnDoesNothing) {
    activeCall();
    calls->media().setVideoSource(VideoSource::camera); // busy until the offer is made
    calls->media().setVideoSource(VideoSource::off);
    calls->media().setVideoSource(VideoSource::camera);
    settle();
    EXPECT_TRUE(calls->media().videoOn());
    EXPECT_EQ(backend->opened, 1) << "the overtaken 'off' never closed the first camera";
    EXPECT_TRUE(backend->closedSources.isEmpty());
}

TEST_F(CallMediaTest, AMediaChoiceAfterTheCallEndedSaysSo) {
    activeCall();
    calls->media().setVideoSource(VideoSource::camera); // holds the queue
    calls->media().setVideoSource(VideoSource::off);
    // Hung up before any settle, so the "off" is still waiting in the queue when the call ends.
    calls->hangUp();
    settle();
    EXPECT_EQ(calls->reads().phase(), CallPhase::ended);
    EXPECT_TRUE(backend->open.isEmpty()) << "every source released at teardown";
    EXPECT_EQ(backend->opened, 1) << "the queued choice of the ended call never ran";
    // Passes the time for which an ended call is held, after which a new choice meets no call.
    clock->advance(CallService::endedHoldMs());
    EXPECT_FALSE(calls->media().mediaBusy());

    calls->media().setVideoSource(VideoSource::camera);
    settle();
    EXPECT_EQ(calls->reads().mediaError(), QStringLiteral("Звонок уже завершён"));
    // Still 1: the refusal comes before a camera is opened.
    EXPECT_EQ(backend->opened, 1);
}

TEST_F(CallMediaTest, ScreenShareReplacesTheCameraAndStopsWithoutGrowingTheSdp) {
    activeCall();
    calls->media().setVideoSource(VideoSource::camera);
    settle();
    answerOffer();
    // Counted once the camera's offer is answered. The end of the test compares with this number
    // to show that neither share needed another offer.
    const int offers = host->count(QStringLiteral("reneg-offer"));

    calls->media().setVideoSource(VideoSource::screen);
    settle();
    EXPECT_TRUE(calls->media().screenShareRequested());
    EXPECT_TRUE(calls->media().cameraOn()) << "a pending request lights the camera in the native mirror";
    calls->media().setVideoSource(VideoSource::screen);
    settle();
    EXPECT_EQ(backend->pickerShown, 1) << "a second choice while the picker is open does nothing";

    backend->answerPicker(true);
    settle();
    EXPECT_TRUE(calls->media().screenSharing());
    EXPECT_FALSE(calls->media().screenShareRequested());
    // The fake numbers its sources in one row whatever their kind: the camera was cam1, so the
    // screen is screen2.
    EXPECT_EQ(pc().video, QStringLiteral("screen2"));
    EXPECT_TRUE(backend->closedSources.contains(QStringLiteral("cam1"))) << "the camera ends with the share";
    EXPECT_TRUE(calls->reads().minimized());
    EXPECT_TRUE(published().screen_on());
    EXPECT_TRUE(published().video_on());

    // Switched on so that ending the share has something to clear.
    calls->media().setSecureScreen(true);
    calls->media().setVideoSource(VideoSource::off);
    settle();
    EXPECT_FALSE(calls->media().screenSharing());
    EXPECT_FALSE(calls->media().videoOn());
    EXPECT_FALSE(calls->media().cameraChosen()) << "the camera does not come back by itself";
    EXPECT_FALSE(calls->media().secureScreen());
    EXPECT_TRUE(calls->reads().minimized()) << "stopping does not restore the screen";
    EXPECT_TRUE(pc().video.isEmpty());
    EXPECT_TRUE(backend->open == QStringList{}) << backend->open.join(',').toStdString();
    EXPECT_FALSE(published().screen_on());

    calls->media().setVideoSource(VideoSource::screen);
    settle();
    backend->answerPicker(true);
    settle();
    EXPECT_TRUE(calls->media().screenSharing());
    EXPECT_EQ(pc().tracks, 2);
    EXPECT_EQ(host->count(QStringLiteral("reneg-offer")), offers) << "sharing again reuses the video track";
}

TEST_F(CallMediaTest, ChoosingTheCameraWhileThePickerIsOpenDropsTheRequest) {
    activeCall();
    calls->media().setVideoSource(VideoSource::screen);
    settle();
    ASSERT_TRUE(calls->media().screenShareRequested());
    calls->media().setVideoSource(VideoSource::camera);
    EXPECT_FALSE(calls->media().screenShareRequested()) << "cleared at once";
    settle();
    // The picker stays open after its request was dropped and may still answer. The camera was
    // opened first and is cam1, so the late screen becomes screen2 and is closed unused, without
    // an error to the user.
    backend->answerPicker(true);
    settle();
    EXPECT_FALSE(calls->media().screenSharing());
    EXPECT_TRUE(backend->closedSources.contains(QStringLiteral("screen2"))) << "the late screen is released";
    EXPECT_EQ(pc().video, QStringLiteral("cam1"));
    EXPECT_FALSE(calls->reads().mediaError());
}

TEST_F(CallMediaTest, PickerFailuresShowTheirText) {
    struct Case {
        bool withScreen;
        QString error;
        QString shown;
    };
    // Known error texts get a message of their own; "portal broke" matches none of them and gets
    // the general one.
    const std::vector<Case> cases = {
        {false, QStringLiteral("User didn't give permission"), QStringLiteral("Демонстрация экрана отменена")},
        {false, {}, QStringLiteral("Нет доступа к экрану")},
        {false, QStringLiteral("NotAllowedError: denied"), QStringLiteral("Нет разрешения на камеру или запись экрана")},
        {false, QStringLiteral("portal broke"), QStringLiteral("Не удалось изменить медиа")},
    };
    // One call serves all the cases, so each failure has to clear its request: a request left
    // pending would make the next choice of the screen do nothing.
    activeCall();
    for (const Case& c : cases) {
        calls->media().setVideoSource(VideoSource::screen);
        settle();
        backend->answerPicker(c.withScreen, c.error);
        settle();
        EXPECT_EQ(calls->reads().mediaError(), c.shown) << c.error.toStdString();
        EXPECT_FALSE(calls->media().screenSharing());
        EXPECT_FALSE(calls->media().screenShareRequested());
    }
}

TEST_F(CallMediaTest, TheCameraTakesOverAShareOnlyWhenItDelivers) {
    activeCall();
    calls->media().setVideoSource(VideoSource::screen);
    settle();
    backend->answerPicker(true);
    settle();
    ASSERT_TRUE(calls->media().screenSharing());
    // Kept by name, to show below that the same source survives the failed switch and is closed by
    // the successful one.
    const QString screen = pc().video;

    backend->noCamera = true;
    calls->media().setVideoSource(VideoSource::camera);
    settle();
    EXPECT_TRUE(calls->media().screenSharing()) << "the share goes on";
    EXPECT_EQ(pc().video, screen);
    EXPECT_EQ(calls->reads().mediaError(), QStringLiteral("Камера недоступна"));

    backend->noCamera = false;
    calls->media().setVideoSource(VideoSource::camera);
    settle();
    EXPECT_FALSE(calls->media().screenSharing());
    // The working switch also clears the error left by the failed one.
    EXPECT_FALSE(calls->reads().mediaError());
    // Only the prefix is checked, as the number depends on how many sources were opened before.
    EXPECT_TRUE(pc().video.startsWith(QStringLiteral("cam")));
    EXPECT_TRUE(backend->closedSources.contains(screen));
    EXPECT_FALSE(published().screen_on());
    EXPECT_TRUE(published().video_on());
}

TEST_F(CallMediaTest, QualityChoicesShapeThePublishedPolicy) {
    activeCall();
    // The first argument is what this end receives, the second what it sends; nullopt leaves that
    // side as it was.
    calls->watches().setQuality(CallQuality::voiceScreen, std::nullopt);
    settle();
    // A changed choice has to raise the revision, since a policy with an older one is ignored, as
    // this engine does itself with the policies it is sent.
    EXPECT_EQ(published().video_policy().revision(), 2u);
    EXPECT_EQ(published().video_policy().receive(), v1::CallVideoPolicy::VOICE_SCREEN);
    EXPECT_EQ(voiceScreenFrom(), QList<qint64>{20});
    EXPECT_EQ(paused(), QList<qint64>{20}) << "no video source on";
    const size_t sent = host->mediaStates.size();
    calls->watches().setQuality(CallQuality::voiceScreen, CallQuality::auto_);
    settle();
    EXPECT_EQ(host->mediaStates.size(), sent) << "the same choices again change nothing";

    // Sending voice-and-screen: the camera is not sent at all.
    calls->watches().setQuality(std::nullopt, CallQuality::voiceScreen);
    calls->media().setVideoSource(VideoSource::camera);
    settle();
    // The camera is on for the user, yet the published state says it is not: videoOn follows the
    // choice, video_on what really goes out.
    EXPECT_TRUE(calls->media().videoOn());
    EXPECT_TRUE(pc().video.isEmpty());
    EXPECT_FALSE(published().video_on());
    EXPECT_EQ(paused(), QList<qint64>{20});
    EXPECT_TRUE(pc().limits.empty()) << "nothing sent, nothing capped";
}

TEST_F(CallMediaTest, VoiceScreenCapsTheShareEvenOnAGoodLink) {
    activeCall();
    calls->watches().setQuality(std::nullopt, CallQuality::voiceScreen);
    calls->media().setVideoSource(VideoSource::screen);
    settle();
    backend->answerPicker(true);
    settle();
    ASSERT_TRUE(calls->media().screenSharing());
    ASSERT_FALSE(pc().limits.empty());
    // The camera on a weak link gets the same first number, but 12 as the second.
    EXPECT_EQ(pc().limits.back(), std::make_pair(180000, 5));
    EXPECT_TRUE(pair().videoLimited);
    // The cap comes from the user's choice and not from the link, so the pair counts as limited
    // while the verdict on the link stays good.
    EXPECT_FALSE(calls->watches().qualityLimited());
}

TEST_F(CallMediaTest, AWeakLinkCapsTheCameraAndALiftedOneUncapsIt) {
    activeCall();
    calls->media().setVideoSource(VideoSource::camera);
    settle();
    answerOffer();
    EXPECT_TRUE(pc().limits.empty()) << "a sender never limited keeps its defaults";
    const int revision = int(published().video_policy().revision());

    // Eleven samples, stamped 0 to 10000, cover ten seconds of a weak link.
    qint64 t = bandwidth(0, 11, 150000);
    EXPECT_TRUE(calls->watches().qualityLimited());
    ASSERT_FALSE(pc().limits.empty());
    EXPECT_EQ(pc().limits.back(), std::make_pair(180000, 12));
    EXPECT_GT(int(published().video_policy().revision()), revision);
    EXPECT_TRUE(published().video_on()) << "a bandwidth limit caps, it does not pause";

    // Goes on at 11000 with 21 samples, so the good link is seen for twenty seconds before the cap
    // is checked to be gone.
    t = bandwidth(t, 21, 500000);
    EXPECT_FALSE(calls->watches().qualityLimited());
    // Lifting a cap sets explicit high values. Only a sender that was never limited has no entry
    // here.
    EXPECT_EQ(pc().limits.back(), std::make_pair(2500000, 30));
    EXPECT_FALSE(pair().videoLimited);

    pc().failLimits = true;
    // The link turns weak again from 32000, but the fake refuses the cap. The pair then reports
    // the failure and not a limit, because no new cap took hold.
    bandwidth(t, 11, 100000);
    EXPECT_TRUE(pair().limitFailed);
    EXPECT_FALSE(pair().videoLimited);
}

TEST_F(CallMediaTest, TheParticipantsPolicyDecidesWhatIsSentAndShown) {
    activeCall();
    calls->media().setVideoSource(VideoSource::camera);
    settle();
    answerOffer();
    ASSERT_EQ(pc().video, QStringLiteral("cam1"));

    v1::CallVideoPolicy policy;
    policy.set_receive(v1::CallVideoPolicy::AUDIO_ONLY);
    policy.set_send(v1::CallVideoPolicy::AUDIO_ONLY);
    policy.set_revision(3);
    // The flag says the camera is on while the policy says nothing but audio is sent; the policy
    // wins.
    remoteMedia(true, false, policy);
    EXPECT_TRUE(pc().video.isEmpty()) << "it takes no video";
    EXPECT_FALSE(calls->reads().peerVideoOn()) << "it said it sends none";

    policy.set_revision(2); // older: ignored
    policy.set_receive(v1::CallVideoPolicy::AUTO);
    remoteMedia(true, false, policy);
    EXPECT_TRUE(pc().video.isEmpty());

    // The object still holds the AUTO set for the ignored message, so revision 4 lets this end's
    // camera through again as well as changing what the other end sends.
    policy.set_revision(4);
    policy.set_send(v1::CallVideoPolicy::VOICE_SCREEN);
    remoteMedia(false, true, policy);
    EXPECT_EQ(pc().video, QStringLiteral("cam1"));
    EXPECT_TRUE(calls->reads().peerVideoOn());
    EXPECT_TRUE(calls->reads().remoteScreenOn());
    // The revision is still 4, yet the new flags are taken: only the policy is held to its
    // revision. VOICE_SCREEN covers a screen and not a camera, so the peer's video is off.
    remoteMedia(true, false, policy);
    EXPECT_FALSE(calls->reads().peerVideoOn()) << "its camera is outside what it sends";
}

TEST_F(CallMediaTest, APairThatTookSamplesReportsItsAudioAtTheEnd) {
    activeCall();
    rtc::PeerStats stats;
    stats.reports = {{QStringLiteral("in"), QStringLiteral("inbound-rtp"), 0,
                      {{QStringLiteral("kind"), QStringLiteral("audio")}, {QStringLiteral("packetsReceived"), 50}}}};
    // One sample is enough for a report. Its text starts with call, account and reason; rx is the
    // packet count, and firstMs the time 1000 given here.
    calls->watches().observePairStats(20, stats, 1000);
    calls->hangUp();
    settle();
    const Sent* report = host->last(QStringLiteral("call.qos.audio"));
    ASSERT_TRUE(report);
    EXPECT_TRUE(report->text.startsWith(QStringLiteral("500/20/hangup|rx=50 firstMs=1000 "))) << report->text.toStdString();

    // The same host under another name. Its log is emptied so that the first call's report cannot
    // be taken for one of the second.
    FakeHost* second = host;
    second->sent.clear();
    calls->startCall(7); // a new call whose pair never sampled
    settle();
    calls->hangUp();
    settle();
    EXPECT_FALSE(second->last(QStringLiteral("call.qos.audio")));
}

TEST_F(CallMediaTest, QuittingDuringACallReportsTheAudioAsHungUp) {
    activeCall();
    rtc::PeerStats stats;
    stats.reports = {{QStringLiteral("in"), QStringLiteral("inbound-rtp"), 0,
                      {{QStringLiteral("kind"), QStringLiteral("audio")}, {QStringLiteral("packetsReceived"), 50}}}};
    calls->watches().observePairStats(20, stats, 1000);
    // Runs the quit coroutine to its end. The report must give the same reason as an ordinary
    // hang-up.
    testsupport::runTask(calls->hangUpBeforeQuit());
    settle();
    const Sent* report = host->last(QStringLiteral("call.qos.audio"));
    ASSERT_TRUE(report);
    EXPECT_TRUE(report->text.startsWith(QStringLiteral("500/20/hangup|"))) << report->text.toStdString();
}

TEST_F(CallMediaTest, TheSamplerFeedsTheVerdictFromThePairsStatistics) {
    activeCall();
    // Set on the fake peer and not passed to observePairStats, so this test covers the path on
    // which the engine fetches the statistics itself as the clock moves.
    pc().reports = {{QStringLiteral("cp"), QStringLiteral("candidate-pair"), 0,
                     {{QStringLiteral("selected"), true}, {QStringLiteral("availableOutgoingBitrate"), 100000.0}}}};
    for (int i = 0; i < 12; ++i) {
        // A new timestamp each second, 0 to 11, so that no two rounds hand over the same report.
        pc().reports[0].timestamp = i;
        clock->advance(1000);
        settle();
    }
    EXPECT_TRUE(calls->watches().qualityLimited());
}

TEST_F(CallMediaTest, ThePreviewAspectFollowsItsFramesPastATwentiethOnly) {
    activeCall();
    calls->media().setVideoSource(VideoSource::camera);
    settle();
    ASSERT_TRUE(calls->media().localVideo());
    int notified = 0;
    QObject::connect(calls.get(), &CallService::changed, [&] { ++notified; });
    struct Step {
        int width, height;
        double aspect;
        bool notifies;
    };
    // Each frame is compared with the aspect last accepted, not with the frame before. 411 by 300
    // is 1.37, only 0.037 from 1.333, and is dropped; 417 by 300 is 1.39, which is 0.057 away, and
    // is taken although it differs from the dropped frame by just 0.02.
    const std::vector<Step> steps = {
        {400, 300, 4.0 / 3.0, true},   // first frames
        {411, 300, 4.0 / 3.0, false},  // 1.37: within 0.05
        {417, 300, 417.0 / 300.0, true}, // 1.39
        {360, 640, 360.0 / 640.0, true}, // turned
    };
    for (const Step& s : steps) {
        QImage frame(s.width, s.height, QImage::Format_RGBX8888);
        frame.fill(Qt::gray);
        backend->preview->put(frame);
        // Reset after the frame is put, so that only what the clock step sets off is counted.
        notified = 0;
        clock->advance(300);
        EXPECT_DOUBLE_EQ(calls->media().localAspect(), s.aspect) << s.width << "x" << s.height;
        EXPECT_EQ(notified > 0, s.notifies) << s.width << "x" << s.height;
    }
    calls->media().setVideoSource(VideoSource::off);
    settle();
    // Zero stands for no preview, so the last frame's shape does not stay behind.
    EXPECT_EQ(calls->media().localAspect(), 0.0);
    EXPECT_FALSE(calls->media().localVideo());
}
