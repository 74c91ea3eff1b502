// What the client files about itself goes out over the session's connection.
#include "session_loop_peer.h"

#include "store/crash_reporter.h"
#include "store/diag_events.h"

#include <gtest/gtest.h>

namespace zuno::looptest {
namespace {

class SessionReportsTest : public LoopFixture {
protected:
    // A queue whose key was never written reads as empty, the same as one that has been sent out.
    QStringList queue(const char* key) {
        return scopedPrefs.prefs().getStringList(QString::fromLatin1(key)).value_or(QStringList());
    }
    std::vector<v1::CrashReportRequest> crashReports() {
        std::vector<v1::CrashReportRequest> out;
        for (const auto& r : service.endpoint(0).received()) {
            if (r.envelope.body_case() == v1::Envelope::kCrashReport)
                out.push_back(r.envelope.crash_report());
        }
        return out;
    }
    int diagEvents() {
        const auto r = requests();
        return int(std::count(r.begin(), r.end(), v1::Envelope::kDiagEvent));
    }
};

// Both queues are filled once before the start and once while online. The first filling must drain
// completely; of the second only the diagnostics event may leave, which separates the two
// triggers.
TEST_F(SessionReportsTest, CrashReportsGoWhenTheSessionComesOnlineButNotWithTheDiagnosticsTimer) {
    CrashReporter::record(QStringLiteral("boom"), QStringLiteral("frame"));
    DiagEvents::record(QStringLiteral("early"));
    store(storedSignIn(addAnna(), {url(0)}));
    auto& s = newSession();
    runTask(s.restore());
    ASSERT_TRUE(waitForOnline());
    // Empty queues show that the reports left the client; what the service got is checked
    // separately below.
    ASSERT_TRUE(waitUntil([&] { return queue(CrashReporter::kKey).isEmpty() && queue(DiagEvents::kKey).isEmpty(); }));
    const auto sent = crashReports();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].stack(), "boom\nframe");
    EXPECT_EQ(sent[0].client_name(), "qt");
    EXPECT_EQ(sent[0].platform(), CrashReporter::platformName().toStdString());

    CrashReporter::record(QStringLiteral("later"), QString());
    DiagEvents::record(QStringLiteral("later"));
    // Heartbeats fall due every 20 s on the way; each is answered before the next.
    for (int step = 0; step < 15; ++step) {
        clock->advance(20'000);
        roundTrip();
    }
    // Two in total: "early" from the start and "later" from the timer.
    ASSERT_TRUE(waitUntil([&] { return diagEvents() == 2; }));
    // One more exchange on the connection, so that a crash report sent along with the event would
    // have arrived before the count.
    roundTrip();
    EXPECT_EQ(crashReports().size(), 1u);
    EXPECT_EQ(queue(CrashReporter::kKey).size(), 1);
    EXPECT_EQ(s.state(), SessionState::online);
}

} // namespace
} // namespace zuno::looptest
