// Audio QoS counters, the selected candidate pair and the summary line.
#include "calls/call_qos.h"

#include <gtest/gtest.h>

using namespace zuno;

namespace {

// Each entry of `extra` is inserted after the defaults, so an equal key replaces the default
// value. The default id stays the same between calls, which makes successive samples count as one
// stream; a test passes another id to bring in a new stream.
rtc::StatsReport inbound(qint64 packets, QString id = QStringLiteral("in1"), QVariantMap extra = {}) {
    QVariantMap values{{QStringLiteral("kind"), QStringLiteral("audio")},
                       {QStringLiteral("packetsReceived"), packets},
                       {QStringLiteral("ssrc"), 1234}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        values.insert(it.key(), it.value());
    return {id, QStringLiteral("inbound-rtp"), 0, values};
}

rtc::StatsReport report(const char* id, const char* type, QVariantMap values) {
    return {QLatin1String(id), QLatin1String(type), 0, values};
}

// The four reports are chained by id: the transport names the pair cp1, and the pair names the
// candidates l1 and r1, which carry the types. Changing one id breaks the chain. The round trip is
// given in seconds.
QList<rtc::StatsReport> route(const char* local, const char* remote, double rttSeconds = 0.05) {
    return {report("t1", "transport", {{QStringLiteral("selectedCandidatePairId"), QStringLiteral("cp1")}}),
            report("cp1", "candidate-pair",
                   {{QStringLiteral("localCandidateId"), QStringLiteral("l1")},
                    {QStringLiteral("remoteCandidateId"), QStringLiteral("r1")},
                    {QStringLiteral("currentRoundTripTime"), rttSeconds}}),
            report("l1", "local-candidate", {{QStringLiteral("candidateType"), QLatin1String(local)}}),
            report("r1", "remote-candidate", {{QStringLiteral("candidateType"), QLatin1String(remote)}})};
}

} // namespace

TEST(CallPeerQosTest, GapStartsAfterThreeSecondsWithoutGrowth) {
    struct Case {
        qint64 stallMs;
        int gaps;
    };
    // The limit is inclusive: 2900 ms opens no gap and 3000 ms does. The 10 s stall keeps being
    // sampled long past the limit and must still count as one gap.
    for (const Case c : {Case{2900, 0}, Case{3000, 1}, Case{10000, 1}}) {
        CallPeerQos q;
        // The baseline. The rise from 10 to 60 one second later is the growth from which the stall
        // is timed.
        q.observe({inbound(10)}, 0, true);
        q.observe({inbound(60)}, 1000, true); // last growth
        // Samples every second (the last at the stall's end) that stay at 60.
        for (qint64 t = 2000; t < 1000 + c.stallMs; t += 1000)
            q.observe({inbound(60)}, t, true);
        // With 2900 the loop feeds 2000 and 3000, and this sample comes at 3900. The steps stay
        // within a second because samples more than 3 s apart restart the counting, so a single
        // jump would show no gap.
        q.observe({inbound(60)}, 1000 + c.stallMs, true);
        EXPECT_EQ(q.gaps, c.gaps) << c.stallMs;
        if (c.gaps) {
            EXPECT_EQ(q.gapStart, 1000) << "the gap begins at the last growth";
            // The gap is still open here, so its length must be kept up to date on every stalled
            // sample, not just when packets return.
            EXPECT_EQ(q.maxGap, c.stallMs);
        }
        // Growth from 60 to 90 closes the gap. Recovery is stamped with the time of this sample,
        // 5000 for the 3000 ms stall, and stays empty if no gap had opened.
        q.observe({inbound(90)}, 2000 + c.stallMs, true);
        EXPECT_FALSE(q.gapStart);
        EXPECT_EQ(q.gaps, c.gaps) << "counted once";
        if (c.gaps)
            EXPECT_EQ(q.recoveredAt, 2000 + c.stallMs);
        else
            EXPECT_FALSE(q.recoveredAt);
    }
}

TEST(CallPeerQosTest, ResetsCountDropsAndNewStreams) {
    CallPeerQos drop;
    drop.observe({inbound(100)}, 0, true);
    // A total falling from 100 to 40 is a counter reset, not a stall, so no gap may open.
    drop.observe({inbound(40)}, 1000, true);
    EXPECT_EQ(drop.resets, 1);
    EXPECT_FALSE(drop.gapStart);

    CallPeerQos added;
    added.observe({inbound(100)}, 0, true);
    // The total grows from 100 to 155, so the reset can be told only by the new id. The received
    // count is the sum over both streams.
    added.observe({inbound(150), inbound(5, QStringLiteral("in2"))}, 1000, true);
    EXPECT_EQ(added.resets, 1);
    EXPECT_EQ(added.received, 155);

    CallPeerQos afterPause;
    afterPause.observe({inbound(100)}, 0, true);
    afterPause.observe({inbound(150), inbound(5, QStringLiteral("in2"))}, 4000, true);
    EXPECT_EQ(afterPause.resets, 0) << "more than 3 s apart restarts";

    CallPeerQos tooSoon;
    tooSoon.observe({inbound(100)}, 0, false);
    // Half a second after the last sample, this one is dropped whole: the fall to 10 is no reset,
    // the count stays 100 and the offline sample is not added.
    tooSoon.observe({inbound(10)}, 500, false);
    EXPECT_EQ(tooSoon.resets, 0);
    EXPECT_EQ(tooSoon.sigOfflineSamples, 1);
    EXPECT_EQ(tooSoon.received, 100);
}

TEST(CallPeerQosTest, TransportReplacementStampsRecovery) {
    CallPeerQos q;
    q.observe({inbound(100)}, 0, true);
    q.observe({inbound(150)}, 1000, true);
    // The replacement itself counts as a reset and clears the packet count, so the low count of
    // the fresh stream is not compared with the old 150.
    q.transportReplaced();
    EXPECT_EQ(q.resets, 1);
    EXPECT_FALSE(q.received);
    q.observe({inbound(3, QStringLiteral("fresh"))}, 2500, true);
    // No gap was open, yet the first packets after the replacement stamp a recovery. The time of
    // the first packets of all stays at 0.
    EXPECT_EQ(q.recoveredAt, 2500);
    EXPECT_EQ(q.firstAt, 0);
}

TEST(CallPeerQosTest, RouteFromTheSelectedPair) {
    struct Case {
        const char* local;
        const char* remote;
        std::optional<QString> route;
    };
    // One relay candidate on either side makes the route a relay. An unknown type leaves the route
    // empty instead of passing for direct.
    const std::vector<Case> cases = {
        {"relay", "host", QStringLiteral("relay")},
        {"host", "relay", QStringLiteral("relay")},
        {"host", "srflx", QStringLiteral("direct")},
        {"host", "mystery", std::nullopt},
    };
    for (const Case& c : cases) {
        CallPeerQos q;
        QList<rtc::StatsReport> s = route(c.local, c.remote);
        s.append(inbound(5));
        q.observe(s, 0, true);
        EXPECT_EQ(q.route, c.route) << c.local << " " << c.remote;
        ASSERT_TRUE(q.rttMs);
        // 0.05 s becomes 50 ms, also in the case whose route is unknown: the two values do not
        // depend on each other.
        EXPECT_DOUBLE_EQ(*q.rttMs, 50);
    }
    QList<rtc::StatsReport> two = route("host", "host");
    // Two transports naming different pairs leave the choice open, so neither route nor round trip
    // is given, although cp1 is complete.
    two.append(report("t2", "transport", {{QStringLiteral("selectedCandidatePairId"), QStringLiteral("cp9")}}));
    CallPeerQos q;
    q.observe(two, 0, true);
    EXPECT_FALSE(q.route);
    EXPECT_FALSE(q.rttMs);
}

TEST(CallPeerQosTest, SelectedPairWithoutTransport) {
    const auto pair = [](const char* id, QVariantMap v) { return report(id, "candidate-pair", v); };
    // With no transport report the pair's own flags decide. The flag may come as the text "true",
    // and a pair that merely succeeded does not compete with it.
    const QList<rtc::StatsReport> one = {pair("a", {{QStringLiteral("selected"), QStringLiteral("true")}}),
                                         pair("b", {{QStringLiteral("state"), QStringLiteral("succeeded")}})};
    ASSERT_TRUE(selectedIcePair(one));
    EXPECT_EQ(selectedIcePair(one)->id, QStringLiteral("a"));
    // Succeeded and nominated together are enough. The text "false" must be read as a false flag,
    // or the second pair would make the choice ambiguous.
    const QList<rtc::StatsReport> nominated = {
        pair("a", {{QStringLiteral("state"), QStringLiteral("succeeded")}, {QStringLiteral("nominated"), true}}),
        report("g", "googCandidatePair", {{QStringLiteral("googActiveConnection"), QStringLiteral("false")}})};
    EXPECT_EQ(selectedIcePair(nominated)->id, QStringLiteral("a"));
    // Two pairs flagged active, though by different keys, give no pair rather than the first one
    // found.
    const QList<rtc::StatsReport> both = {pair("a", {{QStringLiteral("selected"), true}}),
                                          pair("b", {{QStringLiteral("googActiveConnection"), true}})};
    EXPECT_EQ(selectedIcePair(both), nullptr);
    // The id matches a report, but one of another type, so the lookup must check the type as well.
    const QList<rtc::StatsReport> wrongType = {
        report("t", "transport", {{QStringLiteral("selectedCandidatePairId"), QStringLiteral("x")}}),
        report("x", "inbound-rtp", {})};
    EXPECT_EQ(selectedIcePair(wrongType), nullptr);
}

TEST(CallPeerQosTest, SummaryLine) {
    CallPeerQos empty;
    // Unknown values print as a question mark and counters as 0, while bufMs, remoteMs and bothMs
    // are left out altogether.
    EXPECT_EQ(empty.diagnosticDetail(), QStringLiteral("rx=? firstMs=? recoveredMs=? gaps=0 maxGapMs=0 resets=0 lost=? "
                                                       "jitterMs=? rttMs=? ice=? sigOfflineSamples=0"));
    CallPeerQos q;
    // 0.0126 s is 12.6 ms and prints rounded as 13; likewise the jitter of 4.52 ms prints as 5.
    // The buffer time is an average: 2.0 s over 100 emitted gives 20 ms.
    QList<rtc::StatsReport> s = route("host", "srflx", 0.0126);
    s.append(inbound(40, QStringLiteral("in1"),
                     {{QStringLiteral("packetsLost"), QStringLiteral("3")},
                      {QStringLiteral("jitter"), 0.00452},
                      {QStringLiteral("jitterBufferDelay"), 2.0},
                      {QStringLiteral("jitterBufferEmittedCount"), 100}}));
    // These 7 packets are the far end's count and must not be added to rx, which stays 40.
    s.append(report("ri", "remote-inbound-rtp",
                    {{QStringLiteral("kind"), QStringLiteral("audio")}, {QStringLiteral("packetsReceived"), 7}}));
    q.observe(s, 1200, true);
    EXPECT_EQ(q.diagnosticDetail(),
              QStringLiteral("rx=40 firstMs=1200 recoveredMs=? gaps=0 maxGapMs=0 resets=0 lost=3 jitterMs=5 rttMs=13 "
                             "ice=direct bufMs=20 remoteMs=1200 bothMs=1200 sigOfflineSamples=0"));
}
