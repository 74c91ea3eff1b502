// The QR login screen offscreen, against a real session, the loopback service
// and its QR endpoints on the same port; time on the manual clock.
#include "screens/auth/qr_login_screen.h"
#include "store/prefs_store.h"

#include "kit/buttons.h"
#include "kit/navigator.h"
#include "core/secure_store.h"
#include "kit/theme.h"
#include "l10n/l10n.h"
#include "screens/auth/qr_login_flow.h"
#include "domain/login_links.h"
#include "store/secure_vault.h"
#include "session/session.h"
#include "ui/qr_code.h"

#include "devserver/loopback_qr.h"
#include "devserver/loopback_service.h"
#include "support/qr_decode.h"
#include "support/render_png.h"
#include "support/run_task.h"
#include "support/scoped_locale.h"
#include "support/scoped_env.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

using namespace zuno;
using testsupport::LoopbackQr;
using testsupport::LoopbackServer;
using testsupport::LoopbackService;
using testsupport::runTask;
using testsupport::waitUntil;

namespace {

// Runs the QR login page against a loopback server that hands out codes, answers polls and can be
// scripted to fail, answer late or send odd replies. A page asks for a code, shows it, polls until
// it is confirmed and then signs the session in, closing itself with a result. The tests step the
// manual clock to place polls, renewals and time-outs exactly, and wait separately for the
// network, which does not run on that clock. Helpers here build scripted answers and the fixture,
// which shares one server between the session and the QR endpoints.
LoopbackServer::HttpAnswer jsonAnswer(const QByteArray& body, std::chrono::milliseconds delay = {}) {
    LoopbackServer::HttpAnswer a;
    a.body = body;
    a.delay = delay;
    return a;
}

// Opens the page on top of a navigator and keeps both the page and the task that will carry its
// result. Closing can delete the page at any time, so tests that sign in or go back must check the
// pointer before using it.
class QrLoginScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        SecureVault::setInstance(&vault);
        kit::applyTheme(kit::buildTheme(kit::Brightness::light, QColor(kit::colors::defaultAccent), false));
        bob = service.addAccount({.username = QStringLiteral("bob"), .email = QStringLiteral("bob@example.com"),
                                  .password = QStringLiteral("Correct-horse1"), .displayName = QStringLiteral("Bob")});
        session = std::make_unique<ZunoSession>(std::make_unique<PrefsZunoStore>(vault), vault);
        nav = std::make_unique<kit::Navigator>();
        nav->resize(1280, 720);
        // A plain page lies underneath, so the QR page is pushed like in the app and can close
        // itself by being popped.
        nav->setRoot(new QWidget);
        nav->show();
    }
    void TearDown() override {
        // The page works on a reference to the session, so the navigator and its pages are
        // destroyed before the session is disposed.
        nav.reset();
        if (session)
            session->dispose();
        session.reset();
        SecureVault::setInstance(nullptr);
    }

    void open() {
        screen = new QrLoginScreen(*session, service.wsUrl().toString());
        // The push returns a task that finishes with the page's result. It is stored, because the
        // result can only be read once the page has closed; a further open() replaces it.
        result.emplace(nav->pushAny(screen));
        QApplication::processEvents();
    }
    // Valid only while the page is running: once it has been popped, its flow is null and this
    // must not be called.
    QrLoginFlow& flow() { return *screen->flow(); }
    // Opens the screen while the server cannot hand out a code, and waits for the error.
    void openWhileTheCodeRequestFails() {
        LoopbackServer::HttpAnswer down;
        down.status = 503;
        // Scripted before the page opens, because opening is what sends the first code request.
        qr.scriptNext(LoopbackQr::Route::request, down);
        open();
        ASSERT_TRUE(waitUntil([&] { return flow().errorText().has_value(); }));
    }
    void waitForCode(int codes = 1) {
        // Having enough codes issued is not sufficient: the answer must also have reached the
        // flow, so its token is compared with the newest one the server gave out.
        ASSERT_TRUE(waitUntil([&] { return qr.tokens().size() >= codes && flow().token() == qr.latestToken(); }));
    }
    // One poll tick, and its answer handled (or the screen gone with it).
    void tick() {
        // The count is read before the clock moves, so the first wait proves that this tick's poll
        // arrived at the server. The second wait is for the answer to be handled.
        const int before = qr.pollCount();
        clock->advance(QrLoginFlow::kPollEveryMs);
        ASSERT_TRUE(waitUntil([&] { return qr.pollCount() > before; }));
        // The order of these checks matters: a confirming answer can delete the page or end its
        // flow, and both are tested before the flow is used.
        ASSERT_TRUE(waitUntil([&] { return !screen || !screen->flow() || !flow().pollInFlight(); }));
    }
    int tokenRequests() {
        // Counts sign-ins by token and token refreshes alike, so zero means that the session used
        // no tokens at all.
        int n = 0;
        for (const auto& r : service.endpoint().received())
            n += r.envelope.body_case() == v1::Envelope::kTokenAuth || r.envelope.body_case() == v1::Envelope::kTokenRefresh;
        return n;
    }
    template <typename T>
    T* child(const char* name) const {
        T* w = screen->findChild<T*>(QString::fromLatin1(name));
        EXPECT_TRUE(w) << name;
        return w;
    }
    bool shown(const char* name) const { return child<QWidget>(name)->isVisibleTo(screen); }
    // The page counts as closed as soon as it is not the current one, even if its deletion is
    // still to come.
    bool popped() const { return screen.isNull() || !nav->isCurrent(screen); }

    testsupport::ScopedManualClock clock;
    testsupport::ScopedHome home;
    testsupport::ScopedPreferences prefs;
    core::MemorySecureStore secrets;
    SecureVault vault{&secrets};
    LoopbackService service;
    // Attaches the QR endpoints to the service's own server, so it is declared after the service
    // and destroyed before it.
    LoopbackQr qr{service.endpoint()};
    qint64 bob = 0;
    std::unique_ptr<ZunoSession> session;
    std::unique_ptr<kit::Navigator> nav;
    QPointer<QrLoginScreen> screen;
    std::optional<QCoro::Task<std::any>> result;
};

} // namespace

TEST_F(QrLoginScreenTest, ShowsACodeOfTheSignInLink) {
    open();
    // Right after opening, the code has been asked for but not answered, so the spinner stands in
    // its place, with the same side of 260 as the code.
    EXPECT_TRUE(shown("qrLoginSpinner"));
    EXPECT_EQ(child<QWidget>("qrLoginSpinner")->size(), QSize(260, 260));
    EXPECT_FALSE(shown("qrLoginView"));
    waitForCode();
    EXPECT_FALSE(shown("qrLoginSpinner"));
    EXPECT_TRUE(shown("qrLoginView"));
    EXPECT_FALSE(shown("qrLoginError"));
    EXPECT_EQ(screen->appBar()->title(), L::qrLoginTitle());

    // What a phone camera reads off the screen is the link the scanner accepts.
    auto* code = child<ZunoQrCode>("qrLoginCode");
    EXPECT_EQ(code->side(), 260);
    // The code is drawn at twice its size and read back with a decoder, so the check covers the
    // drawn picture and not just the text handed to the widget.
    const auto decoded = testsupport::decodeQr(code->toImage(2.0));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->text, qrLoginUrl(*qr.latestToken()));
    EXPECT_EQ(decoded->ecLevel, u"M");
    // Closes the circle: the link read from the picture gives back the very token that the server
    // issued.
    EXPECT_EQ(loginTokenFromLink(decoded->text), qr.latestToken());

    // The device asking to be let in names the kind of its system, nothing of the machine.
    ASSERT_EQ(qr.requestBodies().size(), 1u);
    const QJsonObject body = qr.requestBodies()[0];
    EXPECT_FALSE(body.value(u"device_type").toString().isEmpty());
    // isString() is checked apart from isEmpty(), because a missing key would also read as an
    // empty string. The fields must be sent, but empty.
    EXPECT_TRUE(body.value(u"device_model").isString());
    EXPECT_TRUE(body.value(u"device_model").toString().isEmpty());
    EXPECT_TRUE(body.value(u"os_version").isString());
    EXPECT_TRUE(body.value(u"os_version").toString().isEmpty());
    // This code lasts 120 s, and the clock has not moved since it was issued, so the expiry can be
    // computed from the present time.
    EXPECT_EQ(flow().expiry(), QDateTime::fromSecsSinceEpoch(clock->now().toSecsSinceEpoch() + 120));
}

TEST_F(QrLoginScreenTest, AConfirmedCodeSignsInAndCloses) {
    open();
    waitForCode();
    const QString token = *qr.latestToken();
    // The code is still unconfirmed, so this poll must leave the page open. It is the contrast to
    // the tick after the confirmation.
    tick();
    EXPECT_EQ(qr.pollCount(token), 1);
    EXPECT_FALSE(popped());

    qr.confirmAs(token, service, bob); // the phone scanned and confirmed
    tick();
    ASSERT_TRUE(waitUntil([&] { return popped(); }));
    ASSERT_TRUE(session->account());
    EXPECT_EQ(session->account()->id(), bob);
    // The page closes with true as its result. The task is moved out to be run, so this can be
    // done only once.
    EXPECT_EQ(std::any_cast<bool>(runTask(std::move(*result))), true);
}

TEST_F(QrLoginScreenTest, RenewsOneSecondAfterTheExpiry) {
    qr.setCodeLifetime(7);
    open();
    waitForCode();
    for (int i = 0; i < 3; ++i)
        tick(); // 2, 4, 6 s: pending
    EXPECT_EQ(qr.tokens().size(), 1);
    // Three ticks made 6 s; 1.999 s more stop one millisecond short of the renewal, which is due
    // at 7 + 1 = 8 s.
    clock->advance(1999); // 7.999 s
    EXPECT_TRUE(flow().token()) << "a renewal drops the code at once";
    EXPECT_EQ(qr.requestCount(), 1);
    clock->advance(1); // 8 s: expiry + 1 s
    waitForCode(2);
    EXPECT_EQ(qr.requestCount(), 2);
}

TEST_F(QrLoginScreenTest, ACodeWithoutExpiryIsRenewedEveryFiveSeconds) {
    // The answers carry no expiry. The first serves the opening and the second the renewal at 5 s;
    // the third is a spare.
    for (int i = 0; i < 3; ++i)
        qr.scriptNext(LoopbackQr::Route::request, jsonAnswer(R"({"token":"NoExpiryToken_0123"})"));
    open();
    ASSERT_TRUE(waitUntil([&] { return flow().token() == u"NoExpiryToken_0123"; }));
    // Polls of this code fail (the server never issued it) and are ignored.
    tick();
    tick();
    EXPECT_EQ(qr.requestCount(), 1);
    EXPECT_FALSE(flow().errorText());
    // Two ticks took 4 s, so 0.999 s more is the last moment before the renewal and the next
    // millisecond must bring it.
    clock->advance(999); // 4.999 s
    EXPECT_TRUE(flow().token()) << "a renewal drops the code at once";
    EXPECT_EQ(qr.requestCount(), 1);
    clock->advance(1);
    ASSERT_TRUE(waitUntil([&] { return qr.requestCount() == 2 && flow().token(); }));
}

TEST_F(QrLoginScreenTest, AUsedOrExpiredCodeIsRenewedAtOnce) {
    open();
    waitForCode();
    qr.consume(*qr.latestToken());
    // The clock moves only for the poll. The new code must then come without any further advance,
    // or the wait for it would fail.
    tick();
    waitForCode(2);

    qr.expire(*qr.latestToken());
    tick();
    waitForCode(3);

    // An answer without a status counts as expired.
    qr.scriptNext(LoopbackQr::Route::poll, jsonAnswer("{}"));
    tick();
    waitForCode(4);
    qr.scriptNext(LoopbackQr::Route::poll, jsonAnswer("no json"));
    tick();
    waitForCode(5);
    // None of the four cases, not even the unreadable answer, counts as an error to the user: the
    // code is just replaced.
    EXPECT_FALSE(flow().errorText());
}

TEST_F(QrLoginScreenTest, AnAnswerForAReplacedCodeDoesNothing) {
    open();
    waitForCode();
    const QString old = *qr.latestToken();
    // The answer carries tokens but arrives after the code was renewed.
    const auto tokens = service.signIn(bob);
    qr.scriptNext(LoopbackQr::Route::poll,
                  jsonAnswer(QStringLiteral(R"({"status":"confirmed","access_token":"%1","refresh_token":"%2"})")
                                 .arg(tokens.accessToken, tokens.refreshToken)
                                 .toUtf8(),
                             std::chrono::milliseconds(300)));
    clock->advance(QrLoginFlow::kPollEveryMs);
    ASSERT_TRUE(waitUntil([&] { return qr.pollCount(old) == 1; }));
    // The code is replaced while the poll for the old one is still waiting for its 300 ms.
    QTest::mouseClick(child<QWidget>("qrLoginRefresh"), Qt::LeftButton);
    waitForCode(2);
    // The old poll is not cut off by the renewal, so its answer really arrives and has to be
    // ignored by comparing codes.
    EXPECT_TRUE(flow().pollInFlight());
    clock->advance(300); // the late answer arrives
    ASSERT_TRUE(waitUntil([&] { return !flow().pollInFlight(); }));
    EXPECT_FALSE(flow().completing());
    EXPECT_EQ(tokenRequests(), 0);
    EXPECT_FALSE(session->account());
    EXPECT_FALSE(popped());
}

TEST_F(QrLoginScreenTest, TwoAnswersNeverSignInTwice) {
    open();
    waitForCode();
    const QString token = *qr.latestToken();
    // Confirmed, and the first answer (with tokens) is slow, 5 s: the two ticks meanwhile
    // must not send a second poll that could bring the tokens a second time.
    qr.confirmAs(token, service, bob);
    // The scripted answer gets its own tokens, while the server has the code confirmed as well, so
    // a second poll would also bring usable tokens.
    const auto tokens = service.signIn(bob);
    qr.scriptNext(LoopbackQr::Route::poll,
                  jsonAnswer(QStringLiteral(R"({"status":"confirmed","access_token":"%1","refresh_token":"%2"})")
                                 .arg(tokens.accessToken, tokens.refreshToken)
                                 .toUtf8(),
                             std::chrono::milliseconds(5000)));
    clock->advance(QrLoginFlow::kPollEveryMs);
    ASSERT_TRUE(waitUntil([&] { return qr.pollCount(token) == 1; }));
    // The poll went out at 2 s and is answered at 2 + 5 = 7 s. These two steps reach 4 s and 6 s,
    // both with the poll still out.
    clock->advance(QrLoginFlow::kPollEveryMs);
    clock->advance(QrLoginFlow::kPollEveryMs);
    EXPECT_TRUE(flow().pollInFlight());
    clock->advance(1000); // 7 s: the answer

    ASSERT_TRUE(waitUntil([&] { return popped(); }));
    EXPECT_EQ(session->account()->id(), bob);
    EXPECT_EQ(qr.pollCount(token), 1) << "ticks while a poll is out are skipped";
    EXPECT_FALSE(screen && screen->flow()) << "no polls once signed in";
    const int polls = qr.pollCount();
    // Ten more intervals would show any poll timer that survived the sign-in.
    clock->advance(10 * QrLoginFlow::kPollEveryMs);
    testsupport::processQueuedEvents();
    EXPECT_EQ(qr.pollCount(), polls);
    int tokenAuths = 0;
    for (const auto& r : service.endpoint().received())
        tokenAuths += r.envelope.body_case() == v1::Envelope::kTokenAuth;
    // One poll alone would not prove it, so the token sign-ins that reached the server are counted
    // too.
    EXPECT_EQ(tokenAuths, 1);
}

TEST_F(QrLoginScreenTest, ASilentPollTimesOutAndPollingGoesOn) {
    open();
    waitForCode();
    const QString token = *qr.latestToken();
    qr.scriptNext(LoopbackQr::Route::poll, jsonAnswer("{}", std::chrono::minutes(10)));
    clock->advance(QrLoginFlow::kPollEveryMs); // 2 s: the poll that never answers
    ASSERT_TRUE(waitUntil([&] { return qr.pollCount(token) == 1; }));
    // Seven ticks, at 4, 6 and so on to 16 s, and each must be skipped while the first poll is
    // out.
    for (int t = 4; t <= 16; t += 2)
        clock->advance(QrLoginFlow::kPollEveryMs);
    EXPECT_TRUE(flow().pollInFlight()) << "the ticks meanwhile wait for it";
    EXPECT_EQ(qr.pollCount(token), 1);
    clock->advance(1000); // 17 s: 15 s after it went out
    ASSERT_TRUE(waitUntil([&] { return !flow().pollInFlight(); }));
    // The ticks keep their 2 s grid through the time-out: after 16 s the next is at 18 s, not 2 s
    // after the poll was given up.
    clock->advance(1000); // 18 s: the next tick polls again
    ASSERT_TRUE(waitUntil([&] { return qr.pollCount(token) == 2; }));
    EXPECT_EQ(flow().token(), token) << "a failed poll changes nothing shown";
    EXPECT_FALSE(flow().errorText());
}

TEST_F(QrLoginScreenTest, AFailedFetchShowsTheErrorAndWaitsForTheButton) {
    LoopbackServer::HttpAnswer down;
    down.status = 503;
    qr.scriptNext(LoopbackQr::Route::request, down);
    open();
    ASSERT_TRUE(waitUntil([&] { return flow().errorText().has_value(); }));
    EXPECT_EQ(flow().errorText(), L::errServiceUnavailable());
    EXPECT_TRUE(shown("qrLoginError"));
    EXPECT_FALSE(shown("qrLoginSpinner")) << "nothing is on its way: no spinner beside the error";
    EXPECT_EQ(child<QLabel>("qrLoginError")->text(), L::errServiceUnavailable());
    // A whole minute passes, far longer than the poll and renewal times, so an automatic retry
    // would show as a second request or a cleared error.
    clock->advance(60'000);
    EXPECT_TRUE(flow().errorText()) << "nothing retries by itself: a renewal clears the error first";
    EXPECT_FALSE(flow().renewalScheduled());
    EXPECT_EQ(qr.requestCount(), 1);
    EXPECT_FALSE(flow().polling());

    QTest::mouseClick(child<QWidget>("qrLoginRefresh"), Qt::LeftButton);
    waitForCode();
    EXPECT_FALSE(shown("qrLoginError"));
}

TEST_F(QrLoginScreenTest, AFailedSignInShowsItsTextAndFetchesANewCode) {
    open();
    waitForCode();
    // The poll itself succeeds here, but with tokens the service never issued, so the failure
    // comes from the sign-in that follows.
    qr.confirm(*qr.latestToken(), QStringLiteral("forged-access"), QStringLiteral("forged-refresh"));
    tick();
    waitForCode(2);
    // The new code has arrived and the error is still set: this fetch must not wipe the reason
    // before the user can read it.
    ASSERT_TRUE(flow().errorText());
    EXPECT_TRUE(flow().errorText()->startsWith(u"[ERROR_CODE_UNAUTHORIZED] ")) << flow().errorText()->toStdString();
    EXPECT_TRUE(shown("qrLoginError"));
    EXPECT_FALSE(flow().completing());
    EXPECT_TRUE(flow().polling());
    EXPECT_FALSE(session->account());
    EXPECT_FALSE(popped());
}

TEST_F(QrLoginScreenTest, TwoQuickRefreshesLeaveOneSetOfTimers) {
    open();
    waitForCode();
    auto* refresh = child<QWidget>("qrLoginRefresh");
    QTest::mouseClick(refresh, Qt::LeftButton);
    // The second press comes while the first press's fetch is still out, which is what could leave
    // two sets of timers behind.
    QTest::mouseClick(refresh, Qt::LeftButton);
    EXPECT_TRUE(refresh->isEnabled());
    // Both fetches are back once their time-outs are gone: what is left is the one poll
    // timer and the one renewal timer (nothing else in this test runs on the clock).
    ASSERT_TRUE(waitUntil([&] { return qr.requestCount() == 3 && flow().token() && clock->pendingTimers() == 2; }));
    EXPECT_TRUE(flow().polling());
    EXPECT_TRUE(flow().renewalScheduled());
    const int before = qr.pollCount();
    tick();
    EXPECT_EQ(qr.pollCount(), before + 1);
}

TEST_F(QrLoginScreenTest, ClosingStopsEverything) {
    open();
    waitForCode();
    // A fetch in flight when the user goes back.
    qr.scriptNext(LoopbackQr::Route::request, jsonAnswer(R"({"token":"LateToken_0123456","expires_at_unix":0})",
                                                         std::chrono::milliseconds(200)));
    // Starts the fetch whose answer is 200 ms away on the manual clock, so it is certainly still
    // open when the page is popped.
    QTest::mouseClick(child<QWidget>("qrLoginRefresh"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return qr.requestCount() == 2; }));
    nav->pop();
    EXPECT_TRUE(popped());
    EXPECT_FALSE(screen->flow()) << "off the stack nothing runs, even before the page is deleted";
    const int polls = qr.pollCount();
    const int requests = qr.requestCount();
    clock->advance(300'000); // the late answer at 200 ms, and every timer that could still be due
    testsupport::processQueuedEvents();
    EXPECT_EQ(qr.pollCount(), polls);
    EXPECT_EQ(qr.requestCount(), requests);
    // No timer may be left, neither for polling and renewal nor for the time-out of the abandoned
    // fetch.
    EXPECT_EQ(clock->pendingTimers(), 0);
}

TEST_F(QrLoginScreenTest, Render) {
    for (kit::Brightness b : {kit::Brightness::light, kit::Brightness::dark}) {
        kit::applyTheme(kit::buildTheme(b, QColor(kit::colors::defaultAccent), false));
        open();
        // Codes add up over the passes, so each one waits for one more than were issued before: 1
        // in the light pass, 2 in the dark one.
        waitForCode(int(qr.tokens().size()) + 1);
        const QString suffix = b == kit::Brightness::light ? QStringLiteral("light") : QStringLiteral("dark");
        testsupport::renderPng(nav.get(), QStringLiteral("qr_login_screen_") + suffix);
        nav->pop();
    }
    // The loop ended with the dark theme and nothing has changed it since, which is why the
    // picture's name says dark.
    openWhileTheCodeRequestFails();
    testsupport::renderPng(nav.get(), QStringLiteral("qr_login_screen_error_dark"));
}

TEST_F(QrLoginScreenTest, NoSpinnerWhileAnErrorIsShown) {
    auto spinner = [&] { return screen->findChild<QWidget*>(QStringLiteral("qrLoginSpinner")); };
    openWhileTheCodeRequestFails();
    QApplication::processEvents();
    EXPECT_FALSE(spinner()->isVisibleTo(screen)) << "nothing is on its way any more";
    EXPECT_TRUE(screen->findChild<QWidget*>(QStringLiteral("qrLoginError"))->isVisibleTo(screen));
    // The refresh button (Return works on it) fetches again, and the code comes.
    auto* refresh = screen->findChild<kit::Button*>(QStringLiteral("qrLoginRefresh"));
    refresh->setFocus(Qt::TabFocusReason);
    // The key is sent to the button itself, so the retry is shown to work from the keyboard as
    // well as by mouse.
    QTest::keyClick(refresh, Qt::Key_Return);
    waitForCode(int(qr.tokens().size()) + 1);
    EXPECT_FALSE(spinner()->isVisibleTo(screen));
    EXPECT_FALSE(flow().errorText().has_value());
}

TEST_F(QrLoginScreenTest, RendersInBothLanguagesThemesAndSizes) {
    for (const char* language : {"en", "ru"}) {
        testsupport::ScopedLocale locale(QString::fromLatin1(language));
        for (kit::Brightness b : {kit::Brightness::light, kit::Brightness::dark}) {
            kit::applyTheme(kit::buildTheme(b, QColor(kit::colors::defaultAccent), false));
            const QString name = QStringLiteral("%1_%2").arg(b == kit::Brightness::light ? "light" : "dark", language);
            open();
            waitForCode(int(qr.tokens().size()) + 1);
            testsupport::renderPngSizes(nav.get(), QStringLiteral("qr_login_code_") + name);
            // Each pass pops its page before the next one is opened, so the navigator is back at
            // the plain page every time.
            nav->pop();
            openWhileTheCodeRequestFails();
            auto* refresh = screen->findChild<QWidget*>(QStringLiteral("qrLoginRefresh"));
            refresh->setFocus(Qt::TabFocusReason);
            testsupport::renderPngSizes(nav.get(), QStringLiteral("qr_login_error_focus_") + name);
            nav->pop();
        }
    }
    // The last pass leaves the dark theme applied, so the light one from SetUp is put back.
    kit::applyTheme(kit::buildTheme(kit::Brightness::light, QColor(kit::colors::defaultAccent), false));
}
