/*
 * A limit of two passes per 1000 ticks runs on a hand-moved clock, and the checks cover which
 * calls pass and what count a pass reports.
 */
#include "core/log_limit.h"

#include "support/scoped_env.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using core::LogLimit;

// What a line repeated `times` at this moment does: -1 held back, else the count it reports.
std::vector<int> repeat(LogLimit& limit, int times) {
    std::vector<int> out;
    for (int i = 0; i < times; ++i)
        out.push_back(limit.pass().value_or(-1));
    return out;
}

TEST(LogLimit, AFewPerWindowThenTheNextWindowSaysHowManyWereHeldBack) {
    testsupport::ScopedManualClock clock;
    LogLimit limit(2, 1000);
    EXPECT_EQ(repeat(limit, 5), (std::vector<int>{0, 0, -1, -1, -1}));
    clock->advance(999);
    EXPECT_EQ(repeat(limit, 1), (std::vector<int>{-1})) << "still the same window";
    clock->advance(1);
    // Held back so far are three calls at 0 and one at 999, hence 3 + 1 = 4. That report empties
    // the count, so the second pass says 0.
    EXPECT_EQ(repeat(limit, 3), (std::vector<int>{4, 0, -1}));
    clock->advance(5000);
    EXPECT_EQ(repeat(limit, 1), (std::vector<int>{1}));
    clock->advance(5000);
    EXPECT_EQ(repeat(limit, 1), (std::vector<int>{0})) << "nothing held back since";
}

} // namespace
