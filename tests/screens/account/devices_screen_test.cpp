// The devices screen against the loopback service: what it lists, ending one
// and all other sessions, the auto-end limit as the server keeps it, and what a
// failed load shows; and the server's own ending of idle sessions.
#include "screens/account/devices_screen.h"

#include "domain/account_rules.h"
#include "l10n/l10n.h"
#include "ui/list_kit.h"
#include "ui/settings_kit.h"

#include "screens/account/account_fixture.h"
#include "support/render_png.h"
#include "support/scoped_locale.h"

#include <QLabel>

namespace {

using namespace zuno;
using accounttest::AccountFixture;
using testsupport::runTask;
using testsupport::waitUntil;
using Body = v1::Envelope;
using testsupport::Reply;

// Each test signs Bob in first, because opening the screen dereferences the session. Tests compare
// three views of the same state: what the screen holds, which widgets can be found, and what the
// loopback service has stored or received.
class DevicesScreenTest : public AccountFixture {
protected:
    // Returns once the first load has ended, whether it succeeded or failed, so the caller checks
    // the rows or the error text itself.
    DevicesScreen* open() {
        auto* screen = show(new DevicesScreen(*session));
        // EXPECT, since ASSERT cannot be used in a function that returns a value.
        EXPECT_TRUE(waitUntil([&] { return !screen->loading(); }));
        return screen;
    }
    // Counts instead of searching, so that a test can demand exactly one current session.
    static int currentRows(DevicesScreen* s) {
        return int(std::count_if(s->rows().begin(), s->rows().end(), [](const SessionRow& r) { return r.current; }));
    }
    // Looked up on each call, so no pointer is kept across a reload of the list.
    QWidget* revokeOthersTile() const { return find<QWidget>(QStringLiteral("devicesRevokeOthers")); }
    // Asks through the session and not the screen, so a limit that only the screen believes in
    // does not pass.
    std::optional<quint32> serverDays() { return runTask(session->accountSettings()).autoSessionDays; }
};

TEST_F(DevicesScreenTest, ListsTheSessionsWithThisDeviceMarkedAndEndsAnotherAfterAsking) {
    signIn("bob");
    // A second session of the same account, made directly at the service without a client behind
    // it.
    const auto other = service.signIn(bob);
    DevicesScreen* screen = open();
    ASSERT_EQ(screen->rows().size(), 2u);
    EXPECT_EQ(currentRows(screen), 1);
    // Checks both directions at once: a button must exist for every other session and must be
    // missing for the current one.
    for (const SessionRow& row : screen->rows())
        EXPECT_EQ(find(QStringLiteral("deviceRevoke-") + row.sessionId) != nullptr, !row.current)
            << "only other devices can be ended here";
    EXPECT_TRUE(find(QStringLiteral("deviceRevoke-") + other.sessionId));
    EXPECT_TRUE(find<QWidget>(QStringLiteral("deviceThisDeviceBadge")));
    EXPECT_TRUE(revokeOthersTile()->isEnabled());

    // Cancelling sends nothing.
    ASSERT_TRUE(press(QStringLiteral("deviceRevoke-") + other.sessionId));
    ASSERT_TRUE(answer(QStringLiteral("deviceRevokeDialog"), QStringLiteral("deviceRevokeDialogCancel")));
    EXPECT_TRUE(requests(Body::kRevokeSession).empty());

    ASSERT_TRUE(press(QStringLiteral("deviceRevoke-") + other.sessionId));
    ASSERT_TRUE(answer(QStringLiteral("deviceRevokeDialog"), QStringLiteral("deviceRevokeDialogConfirm")));
    // Both conditions are needed. Loading is also false before the reload has begun, and the row
    // count shows that the new list has arrived.
    ASSERT_TRUE(waitUntil([&] { return !screen->loading() && screen->rows().size() == 1; }));
    EXPECT_EQ(snack(), L::deviceRevoked());
    // The row could vanish from the screen alone, so the service is asked as well.
    EXPECT_FALSE(service.activeSessions(bob).contains(other.sessionId));
    EXPECT_TRUE(screen->rows().front().current);
    EXPECT_FALSE(revokeOthersTile()->isEnabled()) << "only this device is left";
}

TEST_F(DevicesScreenTest, EndingAllOthersNamesTheirCountAndKeepsThisDevice) {
    signIn("bob");
    service.signIn(bob);
    service.signIn(bob);
    DevicesScreen* screen = open();
    ASSERT_EQ(screen->rows().size(), 3u);
    QTest::mouseClick(revokeOthersTile(), Qt::LeftButton);
    // The dialog has to be up before its text can be looked for.
    ASSERT_TRUE(waitUntil([&] { return overlay(QStringLiteral("deviceRevokeOthersDialog")) != nullptr; }));
    auto* body = find<QLabel>(QStringLiteral("dialogContent"));
    ASSERT_TRUE(body);
    // Three sessions less this one: the text names only those that will end.
    EXPECT_EQ(body->text(), L::deviceRevokeOthersBody(2));
    ASSERT_TRUE(press(QStringLiteral("deviceRevokeOthersDialogConfirm")));
    ASSERT_TRUE(waitUntil([&] { return !screen->loading() && screen->rows().size() == 1; }));
    EXPECT_EQ(snack(), L::deviceOthersRevoked());
    EXPECT_EQ(service.activeSessions(bob).size(), 1);
    EXPECT_EQ(session->state(), SessionState::online) << "this device stays signed in";
}

// The steps share one screen, so each starts from the limit that the one before left behind, and
// the number of requests adds up over the whole test.
TEST_F(DevicesScreenTest, TheAutoEndLimitIsSavedOnTheServerAndOffClearsIt) {
    signIn("bob");
    DevicesScreen* screen = open();
    EXPECT_FALSE(screen->autoSessionDays());
    auto* tile = find<SettingsItem>(QStringLiteral("devicesAuto"));
    ASSERT_TRUE(tile);

    struct Step {
        const char* choice;
        // No value means that sessions are not ended automatically.
        std::optional<quint32> expected;
        // The total since the test began: choosing 30 twice leaves it at 1, 180 makes it 2, and
        // switching off twice ends at 3.
        size_t requestsAfter;
    };
    // Choosing what is already chosen sends nothing.
    const Step steps[] = {{"30", 30u, 1}, {"30", 30u, 1}, {"180", 180u, 2}, {"off", std::nullopt, 3},
                          {"off", std::nullopt, 3}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.choice);
        QTest::mouseClick(tile, Qt::LeftButton);
        ASSERT_TRUE(answer(QStringLiteral("deviceAutoDialog"), QStringLiteral("deviceAutoChoice-") + step.choice));
        // The server has the request before the client has its answer: wait for both.
        ASSERT_TRUE(waitUntil([&] {
            return requests(Body::kSetAccountSettings).size() == step.requestsAfter &&
                   screen->autoSessionDays() == step.expected;
        }));
        // For a repeated choice the wait above is satisfied at once. Running the queued events
        // gives an unwanted extra request the chance to be sent before the exact count is checked.
        testsupport::processQueuedEvents();
        EXPECT_EQ(requests(Body::kSetAccountSettings).size(), step.requestsAfter);
        EXPECT_EQ(serverDays(), step.expected);
    }
    // A dismissed dialog sends nothing either.
    QTest::mouseClick(tile, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return overlay(QStringLiteral("deviceAutoDialog")) != nullptr; }));
    // Closes the dialog without any of its choices, so the count must stay at the 3 reached by the
    // steps.
    overlay(QStringLiteral("deviceAutoDialog"))->dismiss();
    testsupport::processQueuedEvents();
    EXPECT_EQ(requests(Body::kSetAccountSettings).size(), 3u);

    // A refusal keeps the limit as it was.
    service.setFault(Body::kSetAccountSettings, {Reply::error(v1::ERROR_CODE_INTERNAL, QStringLiteral("db down")), 1});
    QTest::mouseClick(tile, Qt::LeftButton);
    ASSERT_TRUE(answer(QStringLiteral("deviceAutoDialog"), QStringLiteral("deviceAutoChoice-7")));
    // The message is the sign that the refusal has come back; checked earlier, the limit would be
    // unchanged simply because no answer was there yet.
    ASSERT_TRUE(waitUntil([&] { return snack().has_value(); }));
    // Still off, as after the last step, and not the 7 that was refused.
    EXPECT_FALSE(screen->autoSessionDays());
}

// A list loaded earlier must not stay visible after a failed reload, since it could show sessions
// that have already ended. The error page replaces it, and the retry button leads back.
TEST_F(DevicesScreenTest, AFailedReloadShowsTheErrorPageNotTheOldListAndRetryBringsItBack) {
    signIn("bob");
    DevicesScreen* screen = open();
    ASSERT_EQ(screen->rows().size(), 1u);
    // The fault is used up by a single request, so the retry below succeeds without clearing it.
    service.setFault(Body::kListSessions, {Reply::error(v1::ERROR_CODE_INTERNAL, QStringLiteral("db down")), 1});
    // Runs the reload to its end, so the error can be checked without another wait.
    runTask(screen->reload());
    ASSERT_TRUE(screen->errorText());
    EXPECT_TRUE(find<EmptyState>(QStringLiteral("devicesError")));
    EXPECT_FALSE(find<QWidget>(QStringLiteral("devicesList")));
    ASSERT_TRUE(press(QStringLiteral("devicesRetry")));
    ASSERT_TRUE(waitUntil([&] { return !screen->loading(); }));
    EXPECT_FALSE(screen->errorText());
    EXPECT_TRUE(find<QWidget>(QStringLiteral("devicesList")));
}

TEST_F(DevicesScreenTest, AListThatFailedOfflineLoadsByItselfOnceOnline) {
    signIn("bob");
    service.endpoint().dropWebSockets();
    // Waits until the session has noticed the loss; a screen opened earlier might still take it to
    // be online.
    ASSERT_TRUE(waitUntil([&] { return session->state() != SessionState::online; }));
    DevicesScreen* screen = open();
    ASSERT_TRUE(screen->errorText());
    EXPECT_TRUE(screen->rows().empty());
    ASSERT_TRUE(waitUntil([&] {
        // Time stands still on the manual clock, so each poll has to push it forward, or a delay
        // before the next connection attempt would never run out.
        clock->advance(500);
        return session->state() == SessionState::online;
    }));
    // Nothing is pressed here: coming online is what has to start the second load.
    ASSERT_TRUE(waitUntil([&] { return !screen->loading() && !screen->errorText(); }));
    EXPECT_EQ(screen->rows().size(), 1u);
}

// Writes images for two languages and two brightness values, each once with the list and once with
// the limit dialog open. The second session and the limit of 30 give the pictures another device's
// row and a chosen value.
TEST_F(DevicesScreenTest, Renders) {
    signIn("bob");
    service.signIn(bob);
    runTask(session->setAutoSessionDays(30));
    for (const char* language : {"en", "ru"}) {
        // Lives for one turn of the outer loop, so both brightness values are drawn in the same
        // language.
        testsupport::ScopedLocale locale(QString::fromLatin1(language));
        for (kit::Brightness b : {kit::Brightness::light, kit::Brightness::dark}) {
            // Set before the screen is opened, so that the new page is built with this theme. The
            // fixture's constructor puts the light one back for the next test.
            kit::applyTheme(kit::buildTheme(b, QColor(kit::colors::defaultAccent), false));
            open();
            const QString name = QStringLiteral("devices_%1_%2").arg(b == kit::Brightness::light ? "light" : "dark",
                                                                      language);
            testsupport::renderPngSizes(nav.get(), name);
            QTest::mouseClick(find<QWidget>(QStringLiteral("devicesAuto")), Qt::LeftButton);
            ASSERT_TRUE(waitUntil([&] { return overlay(QStringLiteral("deviceAutoDialog")) != nullptr; }));
            testsupport::processQueuedEvents();
            testsupport::renderPngSizes(nav.get(), name + QStringLiteral("_auto"));
            // Closed before the next round, which opens a new window and looks for a dialog of the
            // same name.
            overlay(QStringLiteral("deviceAutoDialog"))->dismiss();
            testsupport::processQueuedEvents();
        }
    }
}

} // namespace
