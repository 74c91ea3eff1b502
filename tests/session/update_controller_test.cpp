/*
 * Runs the update controller against a scripted manifest, a hand-moved clock and temporary
 * preferences, and checks when it fetches and which version it hands back. Each call is a
 * coroutine run to its end, so the fetch count, the stored keys and LatestUpdate can be read right
 * after it. LatestUpdate outlives a test, so the fixture empties it before and after.
 */
#include "session/self_update/update_controller.h"

#include "session/self_update/update_service.h"

#include "support/run_task.h"
#include "support/scoped_env.h"

#include <gtest/gtest.h>

using namespace zuno;

namespace {

constexpr qint64 kHour = 60 * 60 * 1000;

// A manifest server whose answer the test sets; it counts the fetches.
struct ScriptedManifest {
    std::optional<UpdateManifest> next;
    int fetches = 0;

    // The task reads `next` when it runs, so a test may change the answer after building the
    // controller. The lambda holds `this`, so the script must outlive that controller.
    UpdateController::Fetch fetch() {
        return [this]() -> QCoro::Task<std::optional<UpdateManifest>> {
            ++fetches;
            std::optional<UpdateManifest> answer = next; // co_return would move from a member
            co_return answer;
        };
    }
};

UpdateManifest version(const char* v) { return UpdateManifest{QString::fromLatin1(v)}; }

class UpdateControllerTest : public ::testing::Test {
protected:
    UpdateControllerTest() { LatestUpdate::I().set(std::nullopt); }
    ~UpdateControllerTest() override { LatestUpdate::I().set(std::nullopt); }

    // Nothing offered stays nullopt, which keeps it distinct from a manifest with an empty
    // version.
    static std::optional<QString> versionOf(const std::optional<UpdateManifest>& m) {
        return m ? std::optional<QString>(m->version) : std::nullopt;
    }
    std::optional<QString> start(UpdateController& c) { return versionOf(testsupport::runTask(c.start())); }
    std::optional<QString> resume(UpdateController& c) { return versionOf(testsupport::runTask(c.onResume())); }

    testsupport::ScopedManualClock clock;
    testsupport::ScopedPreferences prefs;
    ScriptedManifest server;
};

} // namespace

TEST_F(UpdateControllerTest, ResumesCheckOnlySixHoursAfterTheLastCheckWhileStartAlwaysDoes) {
    server.next = version("1.0.92");
    UpdateController controller(server.fetch());
    EXPECT_EQ(start(controller), QStringLiteral("1.0.92"));
    EXPECT_EQ(server.fetches, 1);

    clock->advance(kHour);
    EXPECT_EQ(resume(controller), std::nullopt);
    clock->advance(4 * kHour);
    EXPECT_EQ(resume(controller), std::nullopt);
    EXPECT_EQ(server.fetches, 1);

    clock->advance(kHour); // six hours since the check
    // 1 + 4 + 1 hours: the limit itself already counts as due, and the two refused resumes did not
    // restart the wait.
    EXPECT_EQ(resume(controller), QStringLiteral("1.0.92"));
    EXPECT_EQ(server.fetches, 2);

    start(controller);
    EXPECT_EQ(server.fetches, 3);
}

TEST_F(UpdateControllerTest, TheLastCheckSurvivesARestart) {
    server.next = version("1.0.92");
    {
        UpdateController first(server.fetch());
        start(first);
    }
    clock->advance(2 * kHour);
    UpdateController restarted(server.fetch());
    EXPECT_EQ(resume(restarted), std::nullopt);
    EXPECT_EQ(server.fetches, 1);
    // The time stored is that of the first controller's check; the refused resume left it alone.
    EXPECT_EQ(prefs.prefs().getInt(UpdateController::kLastCheckKey), clock->nowMs() - 2 * kHour);
}

TEST_F(UpdateControllerTest, ALastCheckInTheFutureDoesNotHoldChecksOff) {
    // Plain subtraction would give -100 hours since the last check, less than six, and resumes
    // would be refused for 106 hours.
    prefs.prefs().setInt(UpdateController::kLastCheckKey, clock->nowMs() + 100 * kHour);
    server.next = version("1.0.92");
    UpdateController controller(server.fetch());
    EXPECT_EQ(resume(controller), QStringLiteral("1.0.92"));
}

TEST_F(UpdateControllerTest, AVersionIsOfferedOnceAndAPostponementLastsADay) {
    server.next = version("1.0.92");
    UpdateController controller(server.fetch());
    ASSERT_EQ(start(controller), QStringLiteral("1.0.92"));
    controller.markOffered(QStringLiteral("1.0.92"));
    controller.skip(QStringLiteral("1.0.92"));

    clock->advance(25 * kHour); // the postponement is over, but it was offered
    EXPECT_EQ(start(controller), std::nullopt);
    ASSERT_TRUE(LatestUpdate::I().value()); // the card still shows it
    EXPECT_EQ(LatestUpdate::I().value()->version, QStringLiteral("1.0.92"));

    server.next = version("1.0.93");
    EXPECT_EQ(start(controller), QStringLiteral("1.0.93"));

    // Postponed without having been offered (an older store): held back for 24 hours only.
    UpdateController fresh(server.fetch());
    // Both controllers share the preferences. 1.0.93 was returned above but never marked as
    // offered, so only this postponement can hold it back.
    fresh.skip(QStringLiteral("1.0.93"));
    clock->advance(23 * kHour);
    EXPECT_EQ(start(fresh), std::nullopt);
    clock->advance(kHour);
    // 23 + 1 hours: at exactly 24 the version is offered again, although its skip key is still
    // stored.
    EXPECT_EQ(start(fresh), QStringLiteral("1.0.93"));
    EXPECT_EQ(prefs.prefs().getString(UpdateController::kSkipVersionKey), QStringLiteral("1.0.93"));
    EXPECT_EQ(prefs.prefs().getString(UpdateController::kOfferedKey), QStringLiteral("1.0.92"));
}

TEST_F(UpdateControllerTest, TheUpdateStateFollowsWhatTheChecksFind) {
    UpdateController controller(server.fetch());
    int changes = 0;
    const auto counting = QObject::connect(&LatestUpdate::I(), &LatestUpdate::changed, [&] { ++changes; });

    server.next = version("1.0.92");
    start(controller);
    ASSERT_TRUE(LatestUpdate::I().value());

    server.next.reset(); // the check failed: what was known stays
    start(controller);
    EXPECT_TRUE(LatestUpdate::I().value());

    server.next = version("1.0.91"); // now running that version or newer
    EXPECT_EQ(start(controller), std::nullopt);
    EXPECT_FALSE(LatestUpdate::I().value());
    // One change for 1.0.92 appearing and one for its removal; the failed check in between signals
    // nothing.
    EXPECT_EQ(changes, 2);
    // The lambda refers to a local counter, while the sender lives on after the test.
    QObject::disconnect(counting);
}
