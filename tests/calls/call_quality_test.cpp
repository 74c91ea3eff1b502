// The link verdict's hysteresis and its statistics samples.
#include "calls/call_quality.h"

#include <gtest/gtest.h>

using namespace zuno;

namespace {

// The selected flag lets the pair be found without a transport report. The id is fixed, so a test
// that needs a second pair has to change it.
rtc::StatsReport candidatePair(double bitrate, double timestamp) {
    return {QStringLiteral("cp1"), QStringLiteral("candidate-pair"), timestamp,
            {{QStringLiteral("selected"), true}, {QStringLiteral("availableOutgoingBitrate"), bitrate}}};
}

// An invalid `reportsReceived` leaves the key out altogether, so that freshness has to be judged
// by the timestamp. The loss is a fraction: 0.08 means 8 %.
rtc::StatsReport remoteInbound(double fraction, QVariant reportsReceived, double timestamp = 0) {
    QVariantMap values{{QStringLiteral("kind"), QStringLiteral("audio")}, {QStringLiteral("fractionLost"), fraction}};
    if (reportsReceived.isValid())
        values.insert(QStringLiteral("reportsReceived"), reportsReceived);
    return {QStringLiteral("ri1"), QStringLiteral("remote-inbound-rtp"), timestamp, values};
}

// Feeds one bandwidth sample a second for `seconds`, from `t`; gives the time after.
qint64 feedBandwidth(PairQuality& q, qint64 t, int seconds, double bitrate) {
    // The report timestamp moves with the clock, so each sample is fresh. Note that n samples span
    // n - 1 seconds; the returned time is that of the next sample, so chained calls leave no hole
    // in a run.
    for (int i = 0; i < seconds; ++i, t += 1000)
        q.observe({candidatePair(bitrate, double(t))}, t, std::nullopt, std::nullopt, std::nullopt);
    return t;
}

} // namespace

TEST(DirectionQualityTest, TurnsLimitedAfterTenPoorSecondsAndBackAfterTwentyGood) {
    struct Case {
        const char* name;
        std::vector<std::pair<qint64, std::optional<bool>>> samples;
        bool limited;
    };
    // A run is measured from its first to its latest sample and includes the limit of 10 s. Steps
    // of 5 s keep it going, steps of 7 s break it. In the last case the run starts again at 10000
    // and is just 5 s long at 15000.
    const std::vector<Case> cases = {
        {"9 s poor", {{0, true}, {3000, true}, {6000, true}, {9000, true}}, false},
        {"10 s poor", {{0, true}, {5000, true}, {10000, true}}, true},
        {"7 s apart never runs", {{0, true}, {7000, true}, {14000, true}, {21000, true}}, false},
        {"unknown samples do not count", {{0, true}, {5000, std::nullopt}, {10000, std::nullopt}}, false},
        {"a good sample restarts the run", {{0, true}, {5000, false}, {10000, true}, {15000, true}}, false},
    };
    for (const Case& c : cases) {
        DirectionQuality d;
        for (const auto& [at, poor] : c.samples)
            d.observe(at, poor);
        EXPECT_EQ(d.limited(), c.limited) << c.name;
    }
    DirectionQuality d;
    for (qint64 t = 0; t <= 10000; t += 2000)
        d.observe(t, true);
    ASSERT_TRUE(d.limited());
    // The good run begins at 12000. The last sample here is at 30000, after 18 s; the one at 32000
    // completes 20 s, and there `observe` returns true as the limit lifts.
    for (qint64 t = 12000; t < 31000; t += 2000)
        EXPECT_FALSE(d.observe(t, false)) << t;
    EXPECT_TRUE(d.limited());
    EXPECT_TRUE(d.observe(32000, false));
    EXPECT_FALSE(d.limited());
}

TEST(PairQualityTest, BandwidthLimitHoldsBelowFourHundredKilobits) {
    PairQuality q;
    // Ten samples cover 0 to 9000; the eleventh, at 10000, completes the ten seconds.
    qint64 t = feedBandwidth(q, 0, 10, 150000);
    EXPECT_FALSE(q.bandwidth.limited()) << "9 s of poor samples";
    t = feedBandwidth(q, t, 1, 150000);
    EXPECT_TRUE(q.bandwidth.limited());
    // 300 kbit/s lies between the poor and the good range, so even a minute of it leaves the
    // verdict as it was.
    t = feedBandwidth(q, t, 60, 300000);
    EXPECT_TRUE(q.bandwidth.limited()) << "300 kbit/s does not lift the limit";
    // These samples run from 71000 to 90000; the next, at 91000, makes it 20 s.
    t = feedBandwidth(q, t, 20, 450000);
    EXPECT_TRUE(q.bandwidth.limited()) << "19 s of good samples";
    feedBandwidth(q, t, 1, 450000);
    EXPECT_FALSE(q.bandwidth.limited());

    PairQuality short9;
    t = feedBandwidth(short9, 0, 9, 150000);
    // The same middle range seen from the other side: 250 kbit/s does not carry on a poor run of 8
    // s, so the limit is not reached.
    feedBandwidth(short9, t, 30, 250000);
    EXPECT_FALSE(short9.bandwidth.limited());
}

TEST(PairQualityTest, StaleOrAmbiguousBandwidthGivesNoVerdict) {
    PairQuality stale;
    // 100 kbit/s for 20 s would be poor enough, but the timestamp stays at 5.0, so the repeats are
    // not new measurements.
    for (qint64 t = 0; t <= 20000; t += 1000)
        stale.observe({candidatePair(100000, 5.0)}, t, std::nullopt, std::nullopt, std::nullopt);
    EXPECT_FALSE(stale.bandwidth.limited()) << "the same report timestamp every time";

    PairQuality twoSelected;
    for (qint64 t = 0; t <= 20000; t += 1000) {
        rtc::StatsReport other = candidatePair(100000, double(t));
        // With its own id this is a second selected pair, and no single bitrate can be picked.
        other.id = QStringLiteral("cp2");
        twoSelected.observe({candidatePair(100000, double(t)), other}, t, std::nullopt, std::nullopt, std::nullopt);
    }
    EXPECT_FALSE(twoSelected.bandwidth.limited());
}

TEST(PairQualityTest, IncomingLossNeedsTenPacketsAndContinuousCounters) {
    struct Case {
        const char* name;
        qint64 received, lost; // per second
        std::optional<qint64> resetsEverySecond; // the reset count grows every sample when set
        bool limited;
    };
    // The share is lost / (received + lost) within one interval: 8 of 100 is poor, 7 of 100 is
    // not. In the first case 4 of 9 are lost, but nine packets are too few to judge.
    const std::vector<Case> cases = {
        {"9 packets an interval", 5, 4, std::nullopt, false},
        {"92 received, 8 lost", 92, 8, std::nullopt, true},
        {"93 received, 7 lost", 93, 7, std::nullopt, false},
        {"counters reset between samples", 50, 50, 1, false},
    };
    for (const Case& c : cases) {
        PairQuality q;
        for (int i = 0; i <= 12; ++i) {
            const std::optional<qint64> resets = c.resetsEverySecond ? std::optional<qint64>(i) : qint64(0);
            // The counts are running totals, so loss comes from the difference to the sample
            // before, and the first sample gives none.
            q.observe({}, i * 1000, c.lost * i, resets, c.received * i);
        }
        EXPECT_EQ(q.incomingLoss.limited(), c.limited) << c.name;
    }
}

TEST(PairQualityTest, SampleWithinASecondIsIgnoredWhole) {
    // 8 % loss every second; the samples half a second later would break the
    // run, both as samples and through their counts.
    PairQuality q;
    for (int i = 0; i <= 11; ++i) {
        // The first interval ends at 1000 and the last at 11000, exactly ten seconds, so there is
        // no slack for a broken run.
        q.observe({}, i * 1000, 8 * i, 0, 92 * i);
        // If used, this sample would show 1000 more received and none lost, a good interval, and
        // the next total would then be lower by 908.
        q.observe({}, i * 1000 + 500, 8 * i, 0, 92 * i + 1000);
    }
    EXPECT_TRUE(q.incomingLoss.limited());
}

TEST(PairQualityTest, OutgoingLossSkipsReportsWhoseCountDidNotGrow) {
    PairQuality fresh;
    PairQuality stale;
    // Twelve samples still span ten seconds if the first serves just as a baseline for the report
    // count.
    for (int i = 0; i <= 11; ++i) {
        fresh.observe({remoteInbound(0.2, i)}, i * 1000, std::nullopt, std::nullopt, std::nullopt);
        stale.observe({remoteInbound(0.2, 3)}, i * 1000, std::nullopt, std::nullopt, std::nullopt);
    }
    EXPECT_TRUE(fresh.outgoingLoss.limited());
    EXPECT_FALSE(stale.outgoingLoss.limited());

    PairQuality byTimestamp;
    PairQuality video;
    for (int i = 0; i <= 11; ++i) {
        // Without a report count, the timestamp growing by 1000 is what marks the report as new.
        byTimestamp.observe({remoteInbound(0.08, QVariant(), i * 1000.0)}, i * 1000, std::nullopt, std::nullopt,
                            std::nullopt);
        // Half the packets are lost and the count grows, so the kind is all that keeps this from
        // being limited.
        rtc::StatsReport r = remoteInbound(0.5, i);
        r.values[QStringLiteral("kind")] = QStringLiteral("video");
        video.observe({r}, i * 1000, std::nullopt, std::nullopt, std::nullopt);
    }
    EXPECT_TRUE(byTimestamp.outgoingLoss.limited()) << "8 % is poor; freshness from the timestamp";
    EXPECT_FALSE(video.outgoingLoss.limited()) << "only audio counts";
}
