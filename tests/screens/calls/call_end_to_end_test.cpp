// Two accounts call each other through the development server with real
// webrtcbin pairs on test sources: both sides see their call screen go from
// ringing to talking, and the callee's screen shows the caller's video.
#include "calls/call_service.h"
#include "calls/call_ringtone.h"
#include "kit/navigator.h"
#include "screens/calls/call_overlay_host.h"
#include "screens/calls/call_screen.h"
#include "screens/calls/call_widgets.h"
#include "session/session.h"
#include "support/run_task.h"
#include "support/scoped_locale.h"
#include "support/signed_in_env.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace zuno {
namespace {

using testsupport::waitUntil;

// Places one real call between two accounts in a single process, each Side owning a session, its
// CallService and a window. The caller starts the call, the callee's accept button is clicked, and
// the test then reads phases from the services and widgets from the screens. What one side does
// reaches the other through the server, so each step is awaited before the next relies on it.
// open() must come before screen() and find().
struct Side {
    std::unique_ptr<ZunoSession> session;
    std::unique_ptr<CallService> calls;
    QWidget window;
    kit::Navigator* navigator = nullptr;

    // The service works on the session, and the session gets a raw pointer back to the service;
    // close() has to undo both links in order.
    void open(std::unique_ptr<ZunoSession> s) {
        session = std::move(s);
        calls = std::make_unique<CallService>(*session);
        session->setCallEvents(calls.get());
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        navigator = new kit::Navigator(&window);
        navigator->setRoot(new QLabel(QStringLiteral("home")));
        column->addWidget(navigator);
        new CallOverlayHost(*session, *calls, *navigator, &window);
        window.resize(800, 600);
        window.show();
    }
    // Null while the top page is something else, such as the home label, so this also tells
    // whether a call screen is open.
    CallScreen* screen() const { return qobject_cast<CallScreen*>(navigator->top()); }
    // Also null without a call screen, which lets waitUntil poll for a widget before the screen
    // exists.
    template <typename T = QWidget> T* find(const char* name) const {
        return screen() ? screen()->findChild<T*>(QString::fromLatin1(name)) : nullptr;
    }
    // The navigator goes while the service and session still exist. The session then drops its
    // pointer to the service before calls.reset() frees it. navigator is not cleared, so screen()
    // and find() must not be called afterwards.
    void close() {
        delete navigator;
        if (session)
            session->setCallEvents(nullptr);
        calls.reset();
        if (session)
            session->dispose();
        session.reset();
    }
};

TEST(CallEndToEnd, TwoAccountsCallEachOtherAndBothScreensFollow) {
    // Set before either CallService is built; the setting holds for the whole process, hence the
    // unset calls at the end.
    qputenv("ZUNO_CALLS_TEST_MEDIA", "1");
    qputenv("ZUNO_CALLS_LOOPBACK", "1");
    CallRingtone::setPlayer([](const QByteArray&) {});
    testsupport::ScopedLocale english(QStringLiteral("en"));
    Side caller, callee;
    {
        testsupport::SignedInEnv env;
        const qint64 mira = env.addPerson("mira", "Mira");
        const qint64 bob = env.addPerson("bobby", "Bob Stone");
        const qint64 chat = env.service.addChat(v1::CHAT_TYPE_PRIVATE, {mira, bob});
        env.signIn("mira");
        // signIn leaves its session in env.session; it is moved out before the second sign-in uses
        // the same slot.
        caller.open(std::move(env.session));
        env.signIn("bobby");
        callee.open(std::move(env.session));

        caller.calls->startCall(chat);
        ASSERT_TRUE(waitUntil([&] { return caller.screen() != nullptr; }));
        ASSERT_TRUE(
            waitUntil([&] { return callee.calls->reads().phase() == CallPhase::incoming; }, std::chrono::seconds(10)));
        // An incoming phase does not yet mean a built screen, and the click below needs the
        // button.
        ASSERT_TRUE(waitUntil([&] { return callee.find("callAccept") != nullptr; }));
        EXPECT_EQ(callee.find<QLabel>("callPeerName")->text(), QStringLiteral("Mira"));
        QTest::mouseClick(callee.find<QAbstractButton>("callAccept"), Qt::LeftButton);
        ASSERT_TRUE(
            waitUntil([&] { return caller.calls->reads().phase() == CallPhase::active; }, std::chrono::seconds(15)));
        ASSERT_TRUE(
            waitUntil([&] { return callee.calls->reads().phase() == CallPhase::active; }, std::chrono::seconds(15)));
        EXPECT_TRUE(caller.find("callEnd"));
        EXPECT_TRUE(callee.find("callEnd"));
        // The caller turns the camera on: its decoded frames reach the callee's screen.
        caller.calls->media().setCameraEnabled(true);
        // The view can exist before a picture does; a non-empty frame size shows that a frame
        // arrived.
        ASSERT_TRUE(waitUntil([&] {
            auto* view = callee.find<CallVideoView>("callRemoteVideoView");
            return view && !view->frameSize().isEmpty();
        }, std::chrono::seconds(15)));
        QTest::mouseClick(caller.find<QAbstractButton>("callEnd"), Qt::LeftButton);
        ASSERT_TRUE(
            waitUntil([&] { return callee.calls->reads().phase() != CallPhase::active; }, std::chrono::seconds(10)));
        // Closed inside this block so that both sessions are disposed while env is still alive.
        caller.close();
        callee.close();
    }
    CallRingtone::setPlayer(nullptr);
    qunsetenv("ZUNO_CALLS_TEST_MEDIA");
    qunsetenv("ZUNO_CALLS_LOOPBACK");
}

} // namespace
} // namespace zuno
