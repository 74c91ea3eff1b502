// The hidden calls in the account's database: what is read back, that hides
// only add, and that hides made one after another without a wait never lose
// each other.
#include "models/hidden_calls.h"

#include "store/local_db.h"

#include "support/run_task.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace zuno;
using testsupport::runTask;

const QString kKey = QStringLiteral("0f1e2d3c4b5a69788796a5b4c3d2e1f00f1e2d3c4b5a69788796a5b4c3d2e1f0");

// Each test gets its own temporary directory and a newly opened database, so no stored ids carry
// over from one test to the next.
class HiddenCallsTest : public ::testing::Test {
protected:
    // Waits up to 30 seconds for the database to open. If it fails, the fatal assertion keeps
    // GoogleTest from running the test body, which uses db without checking it.
    void SetUp() override {
        db = runTask(LocalDb::open(dir.filePath(QStringLiteral("hidden.db")), kKey), std::chrono::seconds(30));
        ASSERT_TRUE(db);
    }
    QString stored() {
        const auto rows = db->queryMeta(QStringLiteral("SELECT value FROM meta WHERE key = 'hidden_calls'"));
        return rows.isEmpty() ? QStringLiteral("<none>") : rows.first().value(QStringLiteral("value")).toString();
    }
    std::vector<qint64> ids(const OrderedIdSet& set) { return set.ids(); }

    // Declared before db so that it is destroyed after it: the database goes away before its
    // directory is removed.
    QTemporaryDir dir;
    std::unique_ptr<LocalDb> db;
};

// Parts that are not numbers are skipped without dropping the rest, spaces around a number are
// allowed, and a repeated id keeps its first place. The largest qint64 must come through intact.
TEST_F(HiddenCallsTest, ReadsWhatIsStoredAndSkipsWhatIsNoId) {
    const struct {
        const char* value;
        std::vector<qint64> ids;
    } cases[] = {
        {"", {}},
        {"7", {7}},
        {"7,3,12", {7, 3, 12}},
        {"7,,x,3, 12 ,9223372036854775807", {7, 3, 12, 9223372036854775807LL}},
        {"7,7,3", {7, 3}},
        {"garbage", {}},
    };
    for (const auto& c : cases) {
        db->executeMeta(QStringLiteral("hidden_calls"), QString::fromUtf8(c.value));
        EXPECT_EQ(ids(hidden_calls::read(db.get())), c.ids) << c.value;
    }
}

// Without a database, add still returns the ids it was given, so the caller has a set to work
// with.
TEST_F(HiddenCallsTest, NothingStoredOrNoDatabaseIsTheEmptySet) {
    EXPECT_TRUE(hidden_calls::read(db.get()).empty());
    EXPECT_TRUE(hidden_calls::read(nullptr).empty());
    const qint64 one[] = {5};
    EXPECT_EQ(ids(hidden_calls::add(nullptr, one)), std::vector<qint64>{5});
}

TEST_F(HiddenCallsTest, AddsAfterTheStoredIdsInOrderAndStoresEachOnce) {
    db->executeMeta(QStringLiteral("hidden_calls"), QStringLiteral("9,4"));
    // 4 is already stored and keeps its place; only 11 goes to the end. Adding 11 again leaves the
    // text as it was.
    const qint64 first[] = {4, 11};
    EXPECT_EQ(ids(hidden_calls::add(db.get(), first)), (std::vector<qint64>{9, 4, 11}));
    const qint64 again[] = {11};
    hidden_calls::add(db.get(), again);
    EXPECT_EQ(stored(), QStringLiteral("9,4,11"));
}

TEST_F(HiddenCallsTest, TwoHidesAtOnceBothSurvive) {
    // Two screens of the same account each hide an entry from the set they
    // loaded earlier; neither hide may write over the other.
    const OrderedIdSet seenByFirst = hidden_calls::read(db.get());
    const OrderedIdSet seenBySecond = hidden_calls::read(db.get());
    ASSERT_TRUE(seenByFirst.empty() && seenBySecond.empty());
    const qint64 a[] = {21};
    const qint64 b[] = {22};
    // add takes only the new ids, not the set the caller loaded. The second call therefore has to
    // build on the stored row, and its result holds 21 although seenBySecond was empty.
    hidden_calls::add(db.get(), a);
    const OrderedIdSet after = hidden_calls::add(db.get(), b);
    EXPECT_EQ(ids(after), (std::vector<qint64>{21, 22}));
    EXPECT_EQ(stored(), QStringLiteral("21,22"));
}

} // namespace
