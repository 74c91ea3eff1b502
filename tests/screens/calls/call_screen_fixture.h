/*
 * Runs a CallService over a fake host and backend, with a window whose navigator shows a plain
 * home page until a test pushes a call screen. Tests move the call by pushing server envelopes or
 * calling the service, and settle then lets the widgets catch up. placeCall comes before answer,
 * and media needs a call that already has an id. Time moves only when a test advances the clock in
 * env.
 */
#pragma once

// The call screen over the scripted call engine (fake adapter, manual clock)
// and a signed-in session for names and avatars.

#include "calls/fake_call_env.h"

#include "calls/call_ringtone.h"
#include "kit/navigator.h"
#include "screens/calls/call_screen.h"
#include "support/recording_routes.h"
#include "support/scoped_env.h"
#include "support/signed_in_env.h"

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace calltest {

class CallScreenFixture : public ::testing::Test {
protected:
    CallScreenFixture() {
        // An empty player keeps a ringing call silent in tests. It is shared by the process, so
        // the destructor takes it out again.
        CallRingtone::setPlayer([](const QByteArray&) {});
        env.addPerson("mira", "Mira");
        env.signIn("mira");
        auto h = std::make_unique<FakeHost>();
        auto b = std::make_unique<FakeBackend>();
        // The raw pointers are taken before the moves, since h and b are empty afterwards. The
        // tests use them to script what the service now owns.
        host = h.get();
        backend = b.get();
        calls = std::make_unique<CallService>(std::move(h), std::move(b));
        routes.attachTo(&window);
        window.resize(1280, 720);
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        navigator = new kit::Navigator(&window);
        home = new QLabel(QStringLiteral("home"));
        navigator->setRoot(home);
        column->addWidget(navigator);
    }
    ~CallScreenFixture() override {
        window.hide();
        // Deletes the pushed pages while the service, the session and the window are still alive.
        // Being deleted, the navigator also leaves its parent's child list, so the window does not
        // delete it twice.
        delete navigator;
        CallRingtone::setPlayer(nullptr);
    }

    void settle() {
        // One round is not enough, as a handled event may queue another. The fixed count also ends
        // when something keeps posting events, where a loop until idle would hang.
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
    }
    void push(const v1::Envelope& e) {
        calls->handlePush(e);
        settle();
    }
    // Hands the screen to the navigator. The member is a QPointer, so it turns null if the
    // navigator or a test deletes the screen.
    CallScreen* openScreen() {
        screen = new CallScreen(*calls, *env.session);
        navigator->pushDetached(screen);
        window.show();
        settle();
        return screen;
    }
    void placeCall() {
        calls->startCall(7);
        settle();
        ASSERT_EQ(calls->reads().phase(), CallPhase::outgoing);
    }
    // Stands for the peer's acceptance, so the call must be outgoing: run placeCall first.
    void answer() {
        v1::Envelope e;
        e.mutable_call_accepted()->mutable_call()->set_id(500);
        e.mutable_call_accepted()->set_sdp_answer("v=0\r\nm=audio 9 UDP/TLS/RTP/SAVPF 111\r\na=mid:0\r\n");
        push(e);
        ASSERT_EQ(calls->reads().phase(), CallPhase::active);
    }
    // Each event states the whole media state, so media(false, true) turns the camera off as well
    // as the screen on. The call id is dereferenced, so there must be a call with an id.
    void media(bool video, bool screenOn, qint64 from = 20) {
        v1::Envelope e;
        auto* m = e.mutable_call_media_state_event();
        m->set_call_id(*calls->reads().callId());
        m->set_from_id(from);
        m->set_mic_on(true);
        m->set_video_on(video);
        m->set_screen_on(screenOn);
        push(e);
    }
    // Builds the envelope without pushing it. The first participant is also the caller, so {30,
    // 40} rings from 30 with both listed; an empty list gives a caller id of 0.
    v1::Envelope groupRinging(const QList<qint64>& participants, bool video = false) {
        v1::Envelope e;
        auto* r = e.mutable_call_ringing();
        r->mutable_call()->set_id(900);
        r->mutable_call()->set_chat_id(99);
        r->mutable_call()->set_caller_id(participants.value(0));
        r->mutable_call()->set_is_group(true);
        r->mutable_call()->set_type(video ? v1::CALL_TYPE_VIDEO : v1::CALL_TYPE_AUDIO);
        for (qint64 id : participants)
            r->mutable_call()->add_participants(id);
        return e;
    }
    static QImage frame(int w, int h, QColor c) {
        QImage img(w, h, QImage::Format_RGBX8888);
        img.fill(c);
        return img;
    }
    template <typename T = QWidget> T* find(const QString& name) const {
        return screen ? screen->findChild<T*>(name) : nullptr;
    }
    // A missing label and an empty one both give an empty string; use find to tell them apart.
    QString text(const QString& name) const {
        auto* label = find<QLabel>(name);
        return label ? label->text() : QString();
    }

    testsupport::SignedInEnv env; // its manual clock is the app's
    FakeHost* host = nullptr;
    FakeBackend* backend = nullptr;
    // Members are destroyed in reverse order: the window goes first, then the service, and env
    // last, so no widget outlives the call or the session it reads.
    std::unique_ptr<CallService> calls;
    testsupport::RecordingRoutes routes; // where the screen asked to go; outlives the window
    QWidget window;
    kit::Navigator* navigator = nullptr;
    QWidget* home = nullptr;
    QPointer<CallScreen> screen;
};

} // namespace calltest
