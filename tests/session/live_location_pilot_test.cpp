#include "session/location/live_location_pilot.h"

#include "fake_position.h"

#include "core/completer.h"
#include "support/run_task.h"
#include "support/scoped_env.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace zuno {
namespace {

class LiveLocationPilotTest : public ::testing::Test {
protected:
    // A pilot whose reports are recorded as seconds since the start.
    std::unique_ptr<LiveLocationPilot> pilot(qint64 lifetimeSeconds = 24 * 3600) {
        const QDateTime start = clock->now();
        auto made = std::make_unique<LiveLocationPilot>(
            start.addSecs(lifetimeSeconds),
            [this, start](v1::GeoPoint point) -> QCoro::Task<> {
                points.push_back(point);
                sentAt.push_back(start.secsTo(core::Clock::I().now()));
                return report(std::move(point));
            },
            position);
        return made;
    }
    QCoro::Task<> report(v1::GeoPoint) {
        if (holdSends) {
            auto waiting = sendGate.wait();
            co_await std::move(waiting);
        }
        if (failSends)
            throw std::runtime_error("refused");
    }
    void advanceSeconds(qint64 seconds) {
        for (qint64 i = 0; i < seconds; ++i)
            clock->advance(1000);
    }

    testsupport::ScopedManualClock clock;
    FakePosition position;
    std::vector<v1::GeoPoint> points;
    std::vector<qint64> sentAt;
    bool holdSends = false;
    bool failSends = false;
    core::Completer<bool> sendGate;
};

TEST_F(LiveLocationPilotTest, AWalkingUserIsReportedEveryFifteenSeconds) {
    auto p = pilot();
    p->start();
    p->start(); // a second start changes nothing
    advanceSeconds(1);
    EXPECT_TRUE(sentAt.empty()) << "the first check comes 2 s after the start";
    for (int i = 0; i < 4; ++i) {
        advanceSeconds(i == 0 ? 1 : 15);
        position.moveNorth(40);
    }
    EXPECT_EQ(sentAt, (std::vector<qint64>{2, 17, 32, 47}));
    EXPECT_EQ(p->intervalMs(), 15'000);
    ASSERT_FALSE(points.empty());
    EXPECT_DOUBLE_EQ(points.front().accuracy_m(), 5);
}

TEST_F(LiveLocationPilotTest, StandingStillSlowsDownInTwoSteps) {
    auto p = pilot();
    p->start();
    advanceSeconds(2 + 60); // checks at 17, 32 and 47 s send nothing; 62 s sends
    EXPECT_EQ(sentAt, (std::vector<qint64>{2, 62}));
    EXPECT_EQ(p->intervalMs(), 60'000);
    EXPECT_EQ(position.reads, 5);
    // The still period counts from the report at 62 s: 600 s later the long interval applies.
    advanceSeconds(600);
    EXPECT_EQ(sentAt.back(), 662);
    EXPECT_EQ(sentAt.size(), 12u); // every 60 s
    EXPECT_EQ(p->intervalMs(), 120'000);
    advanceSeconds(240);
    EXPECT_EQ(sentAt.back(), 902);
    // A move of 30 m is reported at the next check and speeds it up at once.
    position.moveNorth(30);
    advanceSeconds(120);
    EXPECT_EQ(sentAt.back(), 1022);
    EXPECT_EQ(p->intervalMs(), 15'000);
    position.moveNorth(30);
    advanceSeconds(15);
    EXPECT_EQ(sentAt.back(), 1037);
}

TEST_F(LiveLocationPilotTest, StaleFixesAreNotReported) {
    struct Case {
        qint64 ageMs;
        bool reported;
    };
    for (const Case c : {Case{31'000, false}, Case{-31'000, false}, Case{30'000, true}, Case{-30'000, true}}) {
        SCOPED_TRACE(c.ageMs);
        sentAt.clear();
        position.ageMs = c.ageMs;
        auto p = pilot();
        p->start();
        advanceSeconds(2);
        EXPECT_EQ(!sentAt.empty(), c.reported);
        EXPECT_EQ(p->intervalMs(), 15'000);
    }
}

TEST_F(LiveLocationPilotTest, ACheckAtTheExpiryStopsWithoutReadingThePosition) {
    bool expired = false;
    auto p = pilot(10);
    p->setOnExpired([&] { expired = true; });
    p->start();
    advanceSeconds(2);
    EXPECT_EQ(position.reads, 1);
    advanceSeconds(15);
    EXPECT_TRUE(p->stopped());
    EXPECT_TRUE(expired);
    EXPECT_EQ(position.reads, 1);
    EXPECT_EQ(clock->pendingTimers(), 0);
    p->start(); // a stopped pilot never starts again
    EXPECT_EQ(clock->pendingTimers(), 0);
}

TEST_F(LiveLocationPilotTest, StoppingWhileAwaitingEndsTheCheck) {
    // While the position is read:
    auto reading = pilot();
    position.hold = true;
    reading->start();
    advanceSeconds(2);
    reading->stop();
    position.release();
    EXPECT_TRUE(sentAt.empty());
    EXPECT_EQ(clock->pendingTimers(), 0);

    // While the report is sent:
    position.hold = false;
    holdSends = true;
    auto sending = pilot();
    sending->start();
    advanceSeconds(2);
    ASSERT_EQ(sentAt.size(), 1u);
    sending->stop();
    sendGate.complete(true);
    EXPECT_EQ(clock->pendingTimers(), 0);
    advanceSeconds(60);
    EXPECT_EQ(sentAt.size(), 1u);
}

TEST_F(LiveLocationPilotTest, FailuresSkipOneCheckAndForgetNothing) {
    auto p = pilot();
    position.fails = true;
    p->start();
    advanceSeconds(2);
    EXPECT_TRUE(sentAt.empty());
    EXPECT_EQ(clock->pendingTimers(), 1) << "the next check is scheduled";
    position.fails = false;
    failSends = true;
    advanceSeconds(15);
    EXPECT_EQ(sentAt, (std::vector<qint64>{17}));
    // The failed report left nothing behind: the next check reports again although nothing moved.
    failSends = false;
    advanceSeconds(15);
    EXPECT_EQ(sentAt, (std::vector<qint64>{17, 32}));
}

TEST(GeodesicDistance, MatchesTheEllipsoid) {
    // One degree of latitude at the equator on WGS-84, and Moscow–St Petersburg.
    EXPECT_NEAR(geodesicDistanceM(0, 0, 1, 0), 110'574.4, 0.5);
    EXPECT_NEAR(geodesicDistanceM(55.7558, 37.6173, 59.9343, 30.3351), 635'000, 3'000);
    EXPECT_EQ(geodesicDistanceM(10, 20, 10, 20), 0);
    EXPECT_THROW(geodesicDistanceM(0, 0, 0.3, 179.7), ArgumentError); // nearly antipodal: no convergence
}

} // namespace
} // namespace zuno
