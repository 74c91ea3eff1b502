/*
 * Checks a disk cache that keeps one file per id in a folder, along with an index.json recording
 * kind, size and time. The fixture opens the cache over a temporary folder and makes it the global
 * instance, and reopen stands in for an app restart by building a new cache over the same files.
 * Tests either go through the cache or change files behind its back, then compare its answers with
 * the folder and the index. The helpers that look at the disk flush first, so they see the
 * finished state of earlier writes.
 */
#include "media/cache.h"
#include "media/cache_backend_io.h"
#include "media/ref_media.h"

#include "core/clock.h"
#include "store/diag_events.h"
#include "store/pref_queue.h"

#include "media_files.h"
#include "support/run_task.h"
#include "support/scoped_env.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using testsupport::failureText;
using testsupport::runTask;
using zuno::CacheKindStats;
using zuno::CacheStats;
using zuno::IoMediaCache;
using zuno::MediaCache;
using zuno::MediaKind;

using mediatest::readFile;
using mediatest::writeFile;

// Opens for reading and writing so that the content survives while the time is changed. A failed
// assertion ends this helper but not the calling test.
void setModified(const QString& path, const QDateTime& when) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
}

class MediaCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The clock is installed before the first cache is created, and the folder path is set
        // before reopen, which uses it.
        core::Clock::setInstance(&clock);
        folder = root.filePath("media_cache");
        reopen();
    }
    void TearDown() override {
        runTask(cache->flush()); // before the folder goes
        MediaCache::setInstance(nullptr);
        core::Clock::setInstance(nullptr);
    }

    // A new cache over the same folder, as the next start of the app sees it.
    void reopen(qint64 maxBytes = IoMediaCache::kMaxBytes) {
        if (cache)
            runTask(cache->flush());
        MediaCache::setInstance(nullptr);
        cache = std::make_unique<MediaCache>(std::make_unique<IoMediaCache>(folder, maxBytes));
        MediaCache::setInstance(cache.get());
    }

    QJsonObject indexOnDisk() {
        runTask(cache->flush());
        return QJsonDocument::fromJson(readFile(folder + "/index.json")).object();
    }
    // Names come back sorted, so expected lists in the tests are written in alphabetical order.
    QStringList files() {
        runTask(cache->flush());
        return QDir(folder).entryList(QDir::Files, QDir::Name);
    }
    // Matches by substring, because the stored entry holds more than the event name.
    bool diagRecorded(const QString& event) const {
        for (const QString& entry : zuno::prefqueue::read(zuno::DiagEvents::kKey))
            if (entry.contains(event))
                return true;
        return false;
    }

    testsupport::ScopedPreferences prefs; // diagnostic events go here
    // Starts at the real time because files written during a test get their modification time from
    // the system, and the two must be comparable. After that it stands still, which allows exact
    // checks on timestamps.
    core::ManualClock clock{QDateTime::currentDateTimeUtc()};
    QTemporaryDir root;
    QString folder;
    std::unique_ptr<MediaCache> cache;
};

TEST_F(MediaCacheTest, PutThenGetAndAFreshInstanceSeesTheIndex) {
    const zuno::MediaRef ref = runTask(cache->put("AbC_9-z", "photo bytes", MediaKind::photo));
    EXPECT_EQ(ref.path(), folder + "/AbC_9-z");
    EXPECT_EQ(readFile(ref.path()), "photo bytes");
    EXPECT_EQ(runTask(cache->get("AbC_9-z")), ref);
    EXPECT_EQ(runTask(cache->getBytes("AbC_9-z")), QByteArray("photo bytes"));
    EXPECT_EQ(runTask(cache->get("missing")), std::nullopt);
    EXPECT_EQ(runTask(cache->getBytes("missing")), std::nullopt);

    const QJsonObject entry = indexOnDisk().value("AbC_9-z").toObject();
    EXPECT_EQ(entry.value("kind").toString(), "photo");
    // "photo bytes" is 11 bytes long; the same figure returns in the stats below as {11, 1}, bytes
    // first and then the number of files.
    EXPECT_EQ(entry.value("size").toInteger(), 11);
    EXPECT_EQ(entry.value("ts").toInteger(), clock.nowMs());

    reopen();
    // The new instance has nothing in memory, so a hit here proves that the index and the file on
    // disk are enough.
    EXPECT_EQ(runTask(cache->get("AbC_9-z")), ref);
    EXPECT_EQ(runTask(cache->stats()), (CacheStats{{MediaKind::photo, {11, 1}}}));
}

TEST_F(MediaCacheTest, InvalidIdsAndEmptyBytesWriteNothing) {
    // One character over the longest accepted id, which the last line of this test stores
    // successfully at 128.
    const QString tooLong(129, 'a');
    for (const QString& id : {QString("a/b"), QString(".."), QString("a.b"), QString(), tooLong, QString("ä"),
                              QString("../index.json"), QString("x y")}) {
        // Storing under a bad id is an error, while the three lookups below merely answer that
        // nothing is there. A caller can therefore ask about an id without checking it first.
        EXPECT_EQ(failureText(cache->put(id, "x", MediaKind::photo)), "недопустимый file_id для кэша") << id.toStdString();
        EXPECT_EQ(runTask(cache->get(id)), std::nullopt) << id.toStdString();
        EXPECT_EQ(runTask(cache->getBytes(id)), std::nullopt) << id.toStdString();
        EXPECT_FALSE(runTask(cache->hasOriginal(id, 1))) << id.toStdString();
    }
    EXPECT_TRUE(diagRecorded("cache.invalid_file_id"));
    EXPECT_EQ(failureText(cache->put("ok", QByteArray(), MediaKind::photo)), "empty media bytes");
    // The folder may not exist at all, as nothing valid has been stored yet; if it does, it must
    // be empty.
    EXPECT_FALSE(QDir(folder).exists() && !files().isEmpty()) << files().join(",").toStdString();
    EXPECT_FALSE(QFile::exists(root.filePath("a")));

    runTask(cache->put(QString(128, 'b'), "x", MediaKind::other)); // the longest valid id
}

TEST_F(MediaCacheTest, PutsOfOneIdRunInOrderAndGetWaitsForThem) {
    // The second content is shorter than the first, so if the writes overlapped or the file
    // weren't replaced as a whole, bytes of the first would remain at the end.
    const QByteArray first(3 << 20, 'a'), second(2 << 20, 'b');
    QCoro::Task<zuno::MediaRef> a = cache->put("same", first, MediaKind::video);
    QCoro::Task<zuno::MediaRef> b = cache->put("same", second, MediaKind::document);
    // Requested while both puts are outstanding, the read must wait for the two of them and return
    // the later content, not a miss or the first version.
    QCoro::Task<std::optional<QByteArray>> read = cache->getBytes("same");
    EXPECT_EQ(runTask(std::move(read)), second);
    runTask(std::move(a));
    runTask(std::move(b));
    EXPECT_EQ(readFile(folder + "/same"), second);
    EXPECT_EQ(indexOnDisk().value("same").toObject().value("kind").toString(), "document");
    // No .part file is left behind by either write.
    EXPECT_EQ(files(), QStringList({"index.json", "same"}));
}

TEST_F(MediaCacheTest, ConcurrentPutsLoseNoIndexEntry) {
    std::vector<QCoro::Task<zuno::MediaRef>> puts;
    // The tasks are collected before any is waited for, so 40 index updates are pending together.
    // If one were written from an outdated copy of the index, entries of others would be lost.
    for (int i = 0; i < 40; ++i)
        puts.push_back(cache->put(QString("f%1").arg(i), QByteArray(1000 + i, 'x'), MediaKind::voice));
    for (auto& put : puts)
        runTask(std::move(put));
    EXPECT_EQ(indexOnDisk().size(), 40);
    reopen();
    EXPECT_EQ(runTask(cache->stats()).at(MediaKind::voice).files, 40);
    EXPECT_EQ(runTask(cache->stats()).size(), 1u);
}

TEST_F(MediaCacheTest, TrimDeletesOldestFirstAndKeepsTheNewFile) {
    reopen(1000);
    const QDateTime now = clock.now();
    for (int i = 0; i < 3; ++i) {
        runTask(cache->put(QString("old%1").arg(i), QByteArray(300, 'x'), MediaKind::photo));
        // Age is set through the file's modification time, since that decides the order of
        // deletion. The steps of 10 seconds make old0 older than old1 and old1 older than old2.
        setModified(folder + QString("/old%1").arg(i), now.addSecs(-1000 + i * 10)); // old0 is the oldest
    }
    // 900 bytes; the new file makes 1400, so old0 and old1 go and the walk stops at 800.
    runTask(cache->put("fresh", QByteArray(500, 'y'), MediaKind::photo));
    // Taking away old0 leaves 1100 bytes, still over the bound of 1000; taking away old1 leaves
    // 800, so old2 may stay.
    EXPECT_EQ(files(), QStringList({"fresh", "index.json", "old2"}));
    const QJsonObject index = indexOnDisk();
    EXPECT_FALSE(index.contains("old0"));
    EXPECT_FALSE(index.contains("old1"));
    EXPECT_TRUE(index.contains("old2"));
    EXPECT_TRUE(index.contains("fresh"));

    // The file just stored goes last, even when it alone fills the bound.
    reopen(600);
    // With the 800 bytes already present this makes 1400. Removing old2 and fresh leaves exactly
    // 600, which equals the bound and is allowed.
    runTask(cache->put("big", QByteArray(600, 'z'), MediaKind::photo));
    EXPECT_EQ(files(), QStringList({"big", "index.json"}));
}

TEST_F(MediaCacheTest, StalePartFilesGoOnTheNextPut) {
    ASSERT_TRUE(QDir().mkpath(folder));
    writeFile(folder + "/stale.part", "x");
    writeFile(folder + "/recent.part", "y");
    // One part file is 25 hours old and the other one hour. The put below removes the first and
    // leaves the second, so age decides and not the suffix alone.
    setModified(folder + "/stale.part", clock.now().addSecs(-25 * 3600));
    setModified(folder + "/recent.part", clock.now().addSecs(-3600));
    runTask(cache->put("new", "z", MediaKind::photo));
    EXPECT_EQ(files(), QStringList({"index.json", "new", "recent.part"}));
}

TEST_F(MediaCacheTest, UnhealthyFilesAreDroppedOnGet) {
    runTask(cache->put("five", "12345", MediaKind::photo));
    // Shortens the file behind the cache's back, so it has 4 bytes while the index still records
    // 5.
    writeFile(folder + "/five", "1234");
    EXPECT_TRUE(runTask(cache->hasOriginal("five", 4)) == false); // the index says 5; nothing dropped
    EXPECT_TRUE(QFile::exists(folder + "/five"));
    // Unlike hasOriginal, get acts on the mismatch: it deletes the file, removes the index entry
    // and records a diagnostic event.
    EXPECT_EQ(runTask(cache->get("five")), std::nullopt);
    EXPECT_FALSE(QFile::exists(folder + "/five"));
    EXPECT_FALSE(indexOnDisk().contains("five"));
    EXPECT_TRUE(diagRecorded("cache.drop_unhealthy"));

    // This file was never indexed, so there is no recorded size to compare with; being empty is
    // enough for it to be dropped.
    writeFile(folder + "/empty", "");
    EXPECT_EQ(runTask(cache->getBytes("empty")), std::nullopt);
    EXPECT_FALSE(QFile::exists(folder + "/empty"));
}

TEST_F(MediaCacheTest, UnindexedFilesServeAsOtherAndSizesAreChecked) {
    ASSERT_TRUE(QDir().mkpath(folder));
    writeFile(folder + "/loose", "abc");
    writeFile(folder + "/loose.part", "12");
    // A file without an index entry is still served, so losing the index doesn't lose the cached
    // content.
    EXPECT_EQ(runTask(cache->get("loose")), zuno::MediaRef(folder + "/loose"));
    EXPECT_TRUE(runTask(cache->hasOriginal("loose", 3)));
    EXPECT_FALSE(runTask(cache->hasOriginal("loose", 4)));
    // An expected size of zero doesn't mean that any size will do; the answer is no. None of these
    // checks deletes the file.
    EXPECT_FALSE(runTask(cache->hasOriginal("loose", 0)));
    EXPECT_TRUE(QFile::exists(folder + "/loose"));
    runTask(cache->put("doc", "document", MediaKind::document));
    // The loose file is counted under other with its 3 bytes, while the unfinished one appears in
    // no kind.
    EXPECT_EQ(runTask(cache->stats()), (CacheStats{{MediaKind::document, {8, 1}}, {MediaKind::other, {3, 1}}}));
    runTask(cache->flush());
    const qint64 index = QFileInfo(folder + "/index.json").size();
    EXPECT_GT(index, 0);
    // 3 bytes of loose, 2 of loose.part and 8 of doc make 13. The index was just shown to have a
    // size above zero, so leaving it out makes a real difference.
    EXPECT_EQ(runTask(cache->totalBytes()), 3 + 2 + 8); // unfinished files count, the index does not
}

TEST_F(MediaCacheTest, PurgeDeletesChosenKindsAndEveryUnfinishedFile) {
    runTask(cache->put("pic", "photo", MediaKind::photo));
    runTask(cache->put("song", "audio!", MediaKind::audio));
    writeFile(folder + "/loose", "abc");
    writeFile(folder + "/half.part", "12");
    const QStringList before = files();

    // An empty selection does nothing at all: even the unfinished file stays.
    EXPECT_EQ(runTask(cache->purge({})), 0);
    EXPECT_EQ(files(), before);

    // The return value is the number of bytes freed: 3 for the unindexed file, which counts as
    // other, and 2 for the unfinished one, which goes along with it.
    EXPECT_EQ(runTask(cache->purge({MediaKind::other})), 3 + 2);
    EXPECT_EQ(files(), QStringList({"index.json", "pic", "song"}));
    // "audio!" has 6 bytes. No video is stored, and naming a kind without files adds nothing and
    // is no error.
    EXPECT_EQ(runTask(cache->purge({MediaKind::audio, MediaKind::video})), 6);
    EXPECT_EQ(files(), QStringList({"index.json", "pic"}));
    EXPECT_EQ(indexOnDisk().keys(), QStringList({"pic"}));
}

// Makes the final step of a put impossible and checks that the failure cleans up after itself, so
// a later start finds neither a leftover nor an entry without a file.
TEST_F(MediaCacheTest, AFailedWriteLeavesNoPartFileAndNoIndexEntry) {
    ASSERT_TRUE(QDir().mkpath(folder + "/blocked")); // a folder where the file should go
    EXPECT_NE(failureText(cache->put("blocked", "x", MediaKind::photo)), "<no failure>");
    EXPECT_FALSE(QFile::exists(folder + "/blocked.part"));
    EXPECT_FALSE(indexOnDisk().contains("blocked"));
}

// The source file must be gone afterwards, so a caller hands it over and can't use it again. The
// index takes its size from the moved file.
TEST_F(MediaCacheTest, PutFileMovesADecryptedFileIn) {
    const QString source = root.filePath("download.tmp");
    writeFile(source, QByteArray(5000, 'q'));
    const zuno::MediaRef ref = runTask(cache->putFile("moved", source, MediaKind::video));
    EXPECT_FALSE(QFile::exists(source));
    EXPECT_EQ(readFile(ref.path()), QByteArray(5000, 'q'));
    EXPECT_EQ(indexOnDisk().value("moved").toObject().value("size").toInteger(), 5000);
}

TEST_F(MediaCacheTest, CorruptFilesAreDeletedOnlyInsideTheCache) {
    runTask(cache->put("broken", "not an image", MediaKind::photo));
    const QString outside = root.filePath("broken"); // a user's own file with an id-like name
    writeFile(outside, "not an image either");
    // This path begins with the cache folder but resolves to the user's file outside it, so a
    // plain prefix comparison would be fooled.
    const QString sneaky = folder + "/../broken";

    EXPECT_EQ(zuno::decodeRefImage(zuno::MediaRef(outside)), std::nullopt);
    runTask(zuno::deleteCorruptCacheFile(sneaky));
    runTask(cache->flush());
    EXPECT_TRUE(QFile::exists(outside));
    // The file of the same name inside the cache has to survive too: the rejected path must not be
    // reduced to its last part and treated as an id.
    EXPECT_TRUE(QFile::exists(folder + "/broken"));

    EXPECT_EQ(zuno::decodeRefImage(zuno::MediaRef(folder + "/broken")), std::nullopt);
    // Decoding returns at once and the deletion follows in the background, so the test has to wait
    // for it.
    EXPECT_TRUE(testsupport::waitUntil([&] { return !QFile::exists(folder + "/broken"); }));
    EXPECT_FALSE(indexOnDisk().contains("broken"));
    EXPECT_TRUE(QFile::exists(outside));

    QImage image(200, 100, QImage::Format_RGB32);
    image.fill(Qt::red);
    // The name has no extension, as with real cache entries, so the format must be given
    // explicitly.
    ASSERT_TRUE(image.save(folder + "/pic", "PNG"));
    const auto decoded = zuno::decodeRefImage(zuno::MediaRef(folder + "/pic"), 50);
    ASSERT_TRUE(decoded);
    // The longer side is brought down from 200 to 50, a quarter, and the height follows from 100
    // to 25, so the proportions are kept.
    EXPECT_EQ(decoded->size(), QSize(50, 25));
}

} // namespace
