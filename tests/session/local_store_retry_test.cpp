#include "session/local_store_retry.h"

#include "support/scoped_env.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

namespace zuno {
namespace {

TEST(LocalStoreRetryTest, TheWaitDoublesUpToItsLongest) {
    const struct {
        int attempt;
        qint64 ms;
    } cases[] = {{0, 1000}, {1, 2000}, {2, 4000}, {4, 16'000}, {5, 30'000}, {6, 30'000}, {1000, 30'000}};
    for (const auto& c : cases)
        EXPECT_EQ(LocalStoreRetry::delayMs(c.attempt), c.ms) << c.attempt;
}

TEST(LocalStoreRetryTest, ReasonsNameLockAndFullness) {
    EXPECT_EQ(LocalStoreRetry::reason(SQLITE_BUSY), QStringLiteral("locked"));
    EXPECT_EQ(LocalStoreRetry::reason(SQLITE_BUSY_SNAPSHOT), QStringLiteral("locked"));
    EXPECT_EQ(LocalStoreRetry::reason(SQLITE_LOCKED), QStringLiteral("locked"));
    EXPECT_EQ(LocalStoreRetry::reason(SQLITE_FULL), QStringLiteral("full"));
    EXPECT_EQ(LocalStoreRetry::reason(SQLITE_IOERR_WRITE), QStringLiteral("failed"));
    EXPECT_EQ(LocalStoreRetry::reason(0), QStringLiteral("failed"));
}

// One retry waits at a time; a refusal that came while a catch-up ran keeps the
// store behind, since the catch-up may not have carried what was refused.
TEST(LocalStoreRetryTest, ACatchUpClearsOnlyWhatNoLaterRefusalReopened) {
    testsupport::ScopedManualClock clock;
    testsupport::ScopedPreferences prefs; // the diagnostics event lands here
    int retries = 0, changes = 0;
    LocalStoreRetry retry([&] { ++retries; }, [&] { ++changes; });

    retry.refused(SQLITE_BUSY);
    retry.refused(SQLITE_BUSY); // the one waiting retry stays
    EXPECT_TRUE(retry.behind());
    EXPECT_EQ(changes, 1);
    clock->advance(LocalStoreRetry::kFirstDelayMs - 1);
    EXPECT_EQ(retries, 0);
    clock->advance(1);
    EXPECT_EQ(retries, 1);

    const qint64 before = retry.refusals();
    retry.refused(SQLITE_BUSY); // a push refused while that catch-up runs
    retry.caughtUp(before);
    EXPECT_TRUE(retry.behind());
    EXPECT_TRUE(retry.retryPending());
    clock->advance(LocalStoreRetry::delayMs(1));
    EXPECT_EQ(retries, 2);

    retry.caughtUp(retry.refusals());
    EXPECT_FALSE(retry.behind());
    EXPECT_EQ(changes, 2);
    retry.refused(SQLITE_FULL); // a new spell starts from the first wait
    clock->advance(LocalStoreRetry::kFirstDelayMs);
    EXPECT_EQ(retries, 3);
}

} // namespace
} // namespace zuno
