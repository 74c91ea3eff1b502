// The call screen by phase and its controls, over the scripted engine.
#include "call_screen_fixture.h"

#include "calls/video_frame_slot.h"
#include "l10n/l10n.h"
#include "screens/calls/call_tile_view.h"
#include "screens/calls/call_widgets.h"
#include "support/scoped_locale.h"

#include <QTest>

using namespace calltest;

namespace {

// Runs the call screen over a scripted backend, host and clock. A test places or receives a call,
// opens the screen, then changes the state by clicks, keys, pushed envelopes or passing time, and
// reads widgets back by object name. Checks on the screen are paired with the service's phase,
// media state or host messages where a control is meant to act and not merely look right. Changes
// reach the widgets through queued events, so a test settles before it reads them.
class CallScreenTest : public CallScreenFixture {
protected:
    // Held as a member so that it covers the whole test: the status texts and labels compared
    // below are English literals.
    testsupport::ScopedLocale english{QStringLiteral("en")};
};

TEST_F(CallScreenTest, AnOutgoingCallSaysCallingUntilFifteenSecondsThenNoAnswer) {
    placeCall();
    openScreen();
    EXPECT_EQ(text(QStringLiteral("callStatus")), QStringLiteral("Calling…"));
    EXPECT_EQ(text(QStringLiteral("callPeerName")), QStringLiteral("Bob"));
    // The two advances fall on either side of the limit. At 14 999 ms the text is still the
    // calling one; one more millisecond makes exactly 15 000, which already counts as no answer.
    env.clock->advance(14'999);
    // Moving the clock does not by itself stand for a change in the call, so the listeners are
    // notified by hand to have the status worked out again.
    calls->notifyListeners();
    settle();
    EXPECT_EQ(text(QStringLiteral("callStatus")), QStringLiteral("Calling…"));
    env.clock->advance(1);
    calls->notifyListeners();
    settle();
    EXPECT_EQ(text(QStringLiteral("callStatus")), QStringLiteral("No answer…"));
    // Collapse and security sit over the body; no group bar.
    EXPECT_TRUE(find(QStringLiteral("callTopRow")));
    EXPECT_FALSE(find(QStringLiteral("callGroupBar")));
}

TEST_F(CallScreenTest, TheTalkTimeTicksAndGivesWayToReconnecting) {
    placeCall();
    answer();
    openScreen();
    // 3 725 000 ms is 3725 s: one hour (3600) leaves 125 s, which is 2 minutes and 5 seconds,
    // hence 1:02:05. Minutes and seconds are padded to two digits, the hour is not.
    env.clock->advance(3'725'000); // the screen's second tick runs on the clock
    EXPECT_EQ(text(QStringLiteral("callStatus")), QStringLiteral("1:02:05"));
    // Every pair unhealthy (a lost link waits a moment before its rebuild): the time gives way.
    backend->peers[0]->observer->onStateChanged(rtc::PeerState::Disconnected);
    settle();
    EXPECT_EQ(text(QStringLiteral("callStatus")), QStringLiteral("Reconnecting…"));
}

TEST_F(CallScreenTest, BackCollapsesARunningCallButNeverAnEndedOne) {
    placeCall();
    answer();
    openScreen();
    QTest::keyClick(screen, Qt::Key_Escape);
    EXPECT_TRUE(calls->reads().minimized());
    // The first Escape left the call minimized. It is restored before hanging up, so that the flag
    // read after the second Escape can only have been set by that key.
    calls->restore();
    calls->hangUp();
    settle();
    // Without the ended phase the second Escape would merely repeat the first case, so the test
    // stops here if hanging up did not get that far.
    ASSERT_EQ(calls->reads().phase(), CallPhase::ended);
    QTest::keyClick(screen, Qt::Key_Escape);
    EXPECT_FALSE(calls->reads().minimized());
    EXPECT_TRUE(navigator->isCurrent(screen)); // back never pops the call
    // The end view: name and end text, no controls, no top row.
    EXPECT_EQ(text(QStringLiteral("callStatus")), QStringLiteral("Call ended"));
    EXPECT_FALSE(find(QStringLiteral("callEnd")));
    EXPECT_FALSE(find(QStringLiteral("callTopRow")));
}

TEST_F(CallScreenTest, MuteTurnsTheMicrophonePrimaryAndRelabelsIt) {
    placeCall();
    answer();
    openScreen();
    auto* mic = find<CallCircleButton>(QStringLiteral("callMic"));
    ASSERT_TRUE(mic);
    // On means that the microphone is live, the reverse of muted(): after the click muted() is
    // true and isOn() false.
    EXPECT_TRUE(mic->isOn());
    QTest::mouseClick(mic, Qt::LeftButton);
    settle();
    EXPECT_TRUE(calls->media().muted());
    // The button is looked up again because the screen may have replaced its controls while
    // settling; the earlier pointer is not relied on after that.
    mic = find<CallCircleButton>(QStringLiteral("callMic"));
    EXPECT_FALSE(mic->isOn());
    EXPECT_EQ(mic->iconName(), QStringLiteral("mic_off"));
    // The caption belongs to the control wrapped around the round button, so it is reached through
    // the parent. The cast gives null if the button is ever placed in another kind of widget.
    auto* control = qobject_cast<CallLabeledControl*>(mic->parentWidget());
    ASSERT_TRUE(control);
    EXPECT_EQ(control->label(), QStringLiteral("Unmute"));
}

TEST_F(CallScreenTest, TheVideoSourceButtonShowsTheSourceAndIsPrimaryWhileOff) {
    placeCall();
    answer();
    openScreen();
    struct Case {
        bool camera;
        QString icon;
        QString label;
    };
    // Both cases run on the same open screen, so the second also shows that the button follows a
    // change from off to on during the call.
    for (const Case& c : {Case{false, QStringLiteral("videocam_off"), QStringLiteral("Video")},
                          Case{true, QStringLiteral("videocam"), QStringLiteral("Camera")}}) {
        calls->media().setCameraEnabled(c.camera);
        settle();
        auto* button = find<CallCircleButton>(QStringLiteral("callVideoSource"));
        ASSERT_TRUE(button);
        EXPECT_EQ(button->iconName(), c.icon);
        EXPECT_EQ(button->isOn(), c.camera);
        EXPECT_EQ(qobject_cast<CallLabeledControl*>(button->parentWidget())->label(), c.label);
    }
}

TEST_F(CallScreenTest, TheRedButtonCancelsAnOutgoingCallAndHangsUpAnActiveOne) {
    placeCall();
    openScreen();
    QTest::mouseClick(find<QAbstractButton>(QStringLiteral("callEnd")), Qt::LeftButton);
    settle();
    EXPECT_EQ(calls->reads().phase(), CallPhase::ended);
    EXPECT_EQ(host->count(QStringLiteral("end")), 1);
    // The ended call is given 1.5 s on the clock before another is placed. openScreen is not
    // called again: the red button of the second call has to turn up on the screen that showed the
    // first one's end.
    env.clock->advance(1500);
    settle();
    placeCall();
    answer();
    calls->notifyListeners();
    settle();
    QTest::mouseClick(find<QAbstractButton>(QStringLiteral("callEnd")), Qt::LeftButton);
    settle();
    EXPECT_EQ(calls->reads().phase(), CallPhase::ended);
    // The host's count runs over the whole test, so one more end message for the active call makes
    // it 2. A cancel and a hang-up send the same message.
    EXPECT_EQ(host->count(QStringLiteral("end")), 2);
}

TEST_F(CallScreenTest, AVideoCallShowsTheRemotePictureWithTheSelfViewBeforeAnyMediaState) {
    v1::Envelope ring;
    // The pointer refers to a message inside `ring`, which keeps ownership; everything has to be
    // filled in before the envelope is pushed.
    auto* r = ring.mutable_call_ringing();
    r->mutable_call()->set_id(600);
    r->mutable_call()->set_chat_id(7);
    r->mutable_call()->set_caller_id(20);
    // This type alone marks the call as a video call: the offer below has a single audio section
    // and no video one. The incoming text and the remote stage must therefore follow the type, not
    // the offer.
    r->mutable_call()->set_type(v1::CALL_TYPE_VIDEO);
    r->set_sdp_offer("v=0\r\nm=audio 9 UDP/TLS/RTP/SAVPF 111\r\na=mid:0\r\n");
    push(ring);
    openScreen();
    EXPECT_EQ(text(QStringLiteral("callKind")), QStringLiteral("Incoming video call…"));
    EXPECT_TRUE(find(QStringLiteral("callAccept")));
    EXPECT_FALSE(find(QStringLiteral("callEnd"))); // no control row while ringing
    QTest::mouseClick(find<QAbstractButton>(QStringLiteral("callAccept")), Qt::LeftButton);
    settle();
    ASSERT_EQ(calls->reads().phase(), CallPhase::active);
    EXPECT_TRUE(find(QStringLiteral("callRemoteStage")));
    EXPECT_TRUE(find(QStringLiteral("call-local-pip")));
    // The remote track's frames reach the view without a rebuild.
    auto slot = backend->peers[0]->arriveVideo(QStringLiteral("1"));
    // The arguments are the peer's camera and then its screen, so this reports a camera that is on
    // and no shared screen.
    media(true, false);
    auto* view = find<CallVideoView>(QStringLiteral("callRemoteVideoView"));
    ASSERT_TRUE(view);
    // The view was found before this frame is put and the same pointer is read afterwards, so the
    // 320 × 240 size must have arrived through the slot.
    slot->put(frame(320, 240, Qt::red));
    settle();
    EXPECT_EQ(view->frameSize(), QSize(320, 240));
    // The peer turns its camera off: the avatar comes back.
    media(false, false);
    EXPECT_FALSE(find(QStringLiteral("callRemoteStage")));
    EXPECT_TRUE(find(QStringLiteral("callAvatar")));
}

// The mean brightness (0 … 255) of the window's pixels in `r`.
int brightnessIn(QWidget& window, const QRect& r) {
    // The rectangle is in window coordinates but is used to index image pixels, so it must lie
    // inside the window, and the two agree at a device pixel ratio of 1.
    const QImage shot = window.grab().toImage();
    qint64 sum = 0, n = 0;
    // QRect's bottom and right are the last row and column inside it, hence the `<=`: a rectangle
    // 6 wide starting at x = 10 visits 10 to 15.
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x, ++n)
            sum += qGray(shot.pixel(x, y));
    // An empty rectangle runs neither loop and leaves n at 0; the result is then 0, as for black,
    // instead of a division by zero.
    return n ? int(sum / n) : 0;
}

TEST_F(CallScreenTest, WhilePresentingTheSelfViewKeepsClearOfTheTopRowAndTheTitleReadsOverAWhiteScreen) {
    placeCall();
    answer();
    openScreen();
    // The peer shows a white page; the user presents a screen as well.
    auto slot = backend->peers[0]->arriveVideo(QStringLiteral("1"));
    slot->put(frame(1280, 720, Qt::white));
    media(false, true);
    backend->preview->put(frame(1280, 800, Qt::darkGreen));
    // Choosing the screen as source brings up a picker. The first settle lets that request reach
    // the backend, which then answers it; sharing starts only after the second one.
    calls->media().setVideoSource(VideoSource::screen);
    settle();
    backend->answerPicker(true);
    settle();
    ASSERT_TRUE(calls->media().screenSharing());
    for (const QSize size : {QSize(1280, 720), QSize(800, 600)}) {
        window.resize(size);
        settle();
        auto* pip = find(QStringLiteral("call-local-pip"));
        ASSERT_TRUE(pip);
        // The self view and the controls have different parents, so both are mapped to the window
        // before their rectangles are compared.
        const QRect self(pip->mapTo(&window, QPoint()), pip->size());
        for (const QString& name : {QStringLiteral("callMinimize"), QStringLiteral("callSecureSwitch"), QStringLiteral("callSecurity")}) {
            auto* control = find(name);
            ASSERT_TRUE(control) << name.toStdString();
            const QRect r(control->mapTo(&window, QPoint()), control->size());
            EXPECT_FALSE(self.intersects(r)) << name.toStdString() << " under the self view at " << size.width();
        }
        // White text on the white page would vanish: it stands on a dark backdrop,
        // read just beside the status where no glyph is.
        auto* status = find(QStringLiteral("callStatus"));
        ASSERT_TRUE(status);
        const QPoint at = status->mapTo(&window, QPoint());
        // The strip starts 8 pixels left of the text and is 6 wide, which leaves 2 clear pixels
        // before the first glyph. The bare white page would give about 255, so a mean under 140
        // needs the dark backdrop.
        EXPECT_LT(brightnessIn(window, QRect(at.x() - 8, at.y(), 6, status->height())), 140);
    }
}

TEST_F(CallScreenTest, ARemoteScreenOpensInTheSlideAndTheSlideClosesWhenItStops) {
    placeCall();
    answer();
    openScreen();
    auto slot = backend->peers[0]->arriveVideo(QStringLiteral("1"));
    slot->put(frame(1280, 720, Qt::blue));
    media(false, true);
    // Only the ending is compared, as the running talk time can stand in front of it.
    EXPECT_EQ(text(QStringLiteral("callStatus")).endsWith(QStringLiteral(" · Screen sharing")), true);
    EXPECT_TRUE(find(QStringLiteral("callScreenChip")));
    QTest::mouseClick(find<QAbstractButton>(QStringLiteral("callOpenSlide")), Qt::LeftButton);
    settle();
    ASSERT_TRUE(find(QStringLiteral("callSlide")));
    EXPECT_FALSE(find(QStringLiteral("callVideoSource"))); // the full-screen row has none
    // Back closes the slide, not the call.
    QTest::keyClick(find(QStringLiteral("callSlide")), Qt::Key_Escape);
    settle();
    EXPECT_FALSE(screen->slideId());
    EXPECT_FALSE(calls->reads().minimized());
    // Opened directly by the sharer's id this time, so that the slide can be closed by the peer's
    // state instead of by a key.
    screen->openSlide(20);
    settle();
    ASSERT_TRUE(find(QStringLiteral("callSlide")));
    media(false, false);
    EXPECT_FALSE(find(QStringLiteral("callSlide")));
    EXPECT_FALSE(screen->slideId());
}

TEST_F(CallScreenTest, AGroupRingCountsAndNamesTheCallerButNotThoseStillRung) {
    const qint64 anna = env.addPerson("annap", "Anna");
    QList<qint64> ids{anna};
    // Five people with different first arguments, person0 to person4, but one shared display name.
    // The UTF-8 buffer is a temporary that lives until addPerson returns.
    for (int i = 0; i < 5; ++i)
        ids.append(env.addPerson(QStringLiteral("person%1").arg(i).toUtf8().constData(), "Person"));
    // `ids` holds the six people of the ring, Anna first. The chat also needs the signed-in user,
    // who is added to this copy so that the ring's list stays as it is.
    QList<qint64> members = ids;
    members.append(*env.session->myAccountId());
    v1::Envelope ring = groupRinging(ids);
    const qint64 chat = env.service.addChat(v1::CHAT_TYPE_GROUP, members, QStringLiteral("Hike"));
    // The chat's id exists only once addChat has returned, so it is written into the finished ring
    // just before the push.
    ring.mutable_call_ringing()->mutable_call()->set_chat_id(chat);
    push(ring);
    openScreen();
    // Nobody rung has answered yet; the caller (Anna) is in the call.
    EXPECT_TRUE(testsupport::waitUntil([&] { return text(QStringLiteral("callParticipants")) == QStringLiteral("1 · Anna"); }))
        << text(QStringLiteral("callParticipants")).toStdString();
    EXPECT_TRUE(find(QStringLiteral("callGroupAvatars")));
    EXPECT_TRUE(find(QStringLiteral("callTopRow"))); // a ringing group call has no group bar
    EXPECT_EQ(text(QStringLiteral("callKind")), QStringLiteral("Incoming group call…"));
}

TEST_F(CallScreenTest, TheMenuAndTheSecuritySheetOpenOverTheScreenWithItsNames) {
    placeCall();
    answer();
    openScreen();
    const struct {
        const char* button;
        const char* route;
    } cases[] = {{"callMore", "openCallMenu"}, {"callSecurity", "openCallSecurity"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        // Both records are emptied in each round; otherwise the second button could pass on what
        // the first one left behind.
        routes.visits.clear();
        routes.lastNameOf = nullptr;
        auto* button = find<QAbstractButton>(QString::fromLatin1(c.button));
        ASSERT_TRUE(button);
        QTest::mouseClick(button, Qt::LeftButton);
        // Exactly one visit is required, and fatally so, because front() on the next line must not
        // be called on an empty list.
        ASSERT_EQ(routes.routes(), QStringList{QString::fromLatin1(c.route)});
        EXPECT_EQ(routes.visits.front().from, screen.data());
        ASSERT_TRUE(routes.lastNameOf);
        EXPECT_EQ(routes.lastNameOf(20), screen->nameOf(20)) << "the names the screen shows";
    }
}

} // namespace
