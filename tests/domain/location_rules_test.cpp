/*
 * Pins the limits of a custom live duration and the rules that tell whether a location is being
 * shared live and whether it is kept.
 */
#include "domain/location_rules.h"
#include "domain/wire_time.h"

#include "support/scoped_env.h"

#include <gtest/gtest.h>

using namespace zuno;
using namespace zuno::locations;

TEST(LocationRules, CustomLiveDuration) {
    struct Row {
        qint64 minutes;
        qint32 seconds;
    };
    // Minutes are held between 1 and 1440 and turned into seconds, so zero and negative values
    // give one minute and 2000 gives a day.
    const Row rows[] = {{0, 60}, {-5, 60}, {1, 60}, {90, 5400}, {1440, 86400}, {2000, 86400}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.minutes);
        EXPECT_EQ(customLiveDurationSeconds(row.minutes), row.seconds);
    }
}

TEST(LocationRules, LiveSharingAndKeeping) {
    testsupport::ScopedManualClock clock;
    struct Row {
        bool live, stopped;
        // Relative to the test clock; without a value the message has no expiry at all.
        std::optional<qint64> endsInSecs;
        bool hasPoint;
        bool sharing, kept;
        int line;
    };
    // Sharing needs a live location that is not stopped and ends later than now, so an end at this
    // very moment or a missing one is not enough. The one location not kept is live, stopped and
    // without a point.
    const Row rows[] = {
        {true, false, 60, true, true, true, __LINE__},
        {true, false, 0, true, false, true, __LINE__},
        {true, false, std::nullopt, true, false, true, __LINE__},
        {true, true, 60, true, false, true, __LINE__},
        {true, true, 60, false, false, false, __LINE__},
        {false, false, 60, true, false, true, __LINE__},
        {false, false, std::nullopt, false, false, true, __LINE__},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        v1::LocationSnapshot location;
        location.set_live(row.live);
        location.set_stopped(row.stopped);
        if (row.endsInSecs)
            *location.mutable_expires_at() = toTimestamp(clock->now().addSecs(*row.endsInSecs));
        if (row.hasPoint)
            location.mutable_point()->set_latitude(55.75);
        EXPECT_EQ(isSharingLive(location), row.sharing);
        EXPECT_EQ(keepsLocation(location), row.kept);
    }
}
