// The progress registry and its texts.
#include "media/media_transfers.h"

#include "l10n/l10n.h"

#include "support/scoped_env.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using zuno::MediaTransfers;
using zuno::TransferPhase;

// The registry is one shared instance, so it is emptied on both sides of each test and no transfer
// leaks into the next. The clock is a fixture member: it is built before SetUp and destroyed after
// TearDown, so both disposals run while it exists.
class TransfersTest : public ::testing::Test {
protected:
    void SetUp() override { MediaTransfers::I().dispose(); }
    void TearDown() override { MediaTransfers::I().dispose(); }
    MediaTransfers& t = MediaTransfers::I();
    testsupport::ScopedManualClock clock;
};

TEST_F(TransfersTest, SpeedIsSmoothedAndGivesTheTimeLeft) {
    int notified = 0;
    auto link = QObject::connect(&t, &MediaTransfers::changed, [&] { ++notified; });
    t.begin("k", 1'000'000);
    t.update("k", 100'000); // after a begin: no speed yet
    EXPECT_FALSE(t.speedOf("k"));
    clock->advance(250);
    t.update("k", 200'000); // 400,000 B/s
    ASSERT_TRUE(t.speedOf("k"));
    EXPECT_DOUBLE_EQ(*t.speedOf("k"), 400'000);
    t.update("k", 250'000); // same millisecond: no sample
    EXPECT_DOUBLE_EQ(*t.speedOf("k"), 400'000);
    // The repeated update gave no speed, but it did move the base to 250,000 bytes. The next
    // sample is therefore 100,000 bytes in 500 ms, or 200,000 B/s, and 0.7 old plus 0.3 new makes
    // 340,000. A base left at 200,000 would give 370,000.
    clock->advance(500);
    t.update("k", 350'000);
    EXPECT_DOUBLE_EQ(*t.speedOf("k"), 0.7 * 400'000 + 0.3 * 200'000);
    // 650,000 bytes left at 340,000 B/s take 1911.76 ms, rounded to 1912.
    EXPECT_EQ(t.etaOf("k"), std::chrono::milliseconds(std::llround(650'000 / 340'000.0 * 1000)));
    EXPECT_DOUBLE_EQ(*t.stateOf("k")->fraction(), 0.35);
    clock->advance(6000);
    EXPECT_FALSE(t.etaOf("k")) << "a stale estimate is none";
    t.update("k", 1'000'000);
    EXPECT_EQ(t.etaOf("k"), 0ms);
    // One begin and five updates. The update without a sample counts too, while the estimate going
    // stale tells nobody.
    EXPECT_EQ(notified, 6);
    // The lambda refers to a local counter and the registry outlives this body, so the link must
    // not stay.
    QObject::disconnect(link);
}

TEST_F(TransfersTest, WithoutATotalThereIsNoFractionNorEstimate) {
    t.begin("k");
    t.update("k", 10);
    clock->advance(100);
    t.update("k", 20);
    EXPECT_FALSE(t.stateOf("k")->fraction());
    EXPECT_FALSE(t.etaOf("k"));
}

TEST_F(TransfersTest, EndedTransfersLeaveAfterThreeSecondsUnlessRevived) {
    t.begin("a", 10);
    t.update("a", 4);
    t.fail("a");
    EXPECT_EQ(t.stateOf("a")->phase, TransferPhase::failed);
    EXPECT_EQ(t.stateOf("a")->done, 4);
    // The limit is exact: still listed at 2999 ms, gone at 3000.
    clock->advance(2999);
    ASSERT_TRUE(t.stateOf("a"));
    clock->advance(1);
    EXPECT_FALSE(t.stateOf("a"));

    t.begin("b", 10);
    const QDateTime started = t.stateOf("b")->started;
    t.finish("b");
    clock->advance(2000);
    t.update("b", 5); // revives: running again, the old removal is gone
    // Seven seconds after finish, well past the three at which the first removal was due.
    clock->advance(5000);
    ASSERT_TRUE(t.stateOf("b"));
    EXPECT_EQ(t.stateOf("b")->phase, TransferPhase::running);
    EXPECT_EQ(t.stateOf("b")->total, 10);
    EXPECT_EQ(t.stateOf("b")->started, started);

    t.finish("nobody"); // nothing to end
    EXPECT_FALSE(t.stateOf("nobody"));
    EXPECT_EQ(zuno::toString(TransferPhase::done), "TransferPhase.done");
}

TEST(TransferTexts, TimeAndSizeInBothLanguages) {
    zuno::LocaleNotifier::apply(QStringLiteral("en"));
    struct EtaRow {
        std::chrono::milliseconds left;
        const char* text;
    };
    // Seconds are cut, not rounded, and never fall below one. A zero count of seconds is dropped
    // after minutes, but zero minutes stay after hours, where seconds are left out: 3,725 s is 1 h
    // 2 min 5 s.
    for (const EtaRow& row : std::vector<EtaRow>{{0ms, "~1 s"}, {59'900ms, "~59 s"}, {60'000ms, "~1 min"},
                                                 {61'000ms, "~1 min 1 s"}, {3'600'000ms, "~1 h 0 min"},
                                                 {3'725'000ms, "~1 h 2 min"}})
        EXPECT_EQ(zuno::transferEta(row.left), QString::fromUtf8(row.text)) << row.left.count();
    struct SizeRow {
        qint64 n;
        const char* en;
        const char* ru;
    };
    // Units step by 1024 but change at 1000, so 1000 bytes read as 0.98 KB. Three digits are kept:
    // 48.8, 118. A negative size is a dash.
    for (const SizeRow& row : std::vector<SizeRow>{{-1, "—", "—"},
                                                   {999, "999 B", "999 Б"},
                                                   {1000, "0.98 KB", "0.98 Кб"},
                                                   {1'048'576, "1.00 MB", "1.00 Мб"},
                                                   {123'456'789, "118 MB", "118 Мб"},
                                                   {50'000, "48.8 KB", "48.8 Кб"}}) {
        zuno::LocaleNotifier::apply(QStringLiteral("en"));
        EXPECT_EQ(zuno::transferBytes(row.n), QString::fromUtf8(row.en));
        zuno::LocaleNotifier::apply(QStringLiteral("ru"));
        EXPECT_EQ(zuno::transferBytes(row.n), QString::fromUtf8(row.ru));
    }
    zuno::LocaleNotifier::apply(QStringLiteral("ru"));
}

} // namespace
