/*
 * Exercises the folder-backed store that keeps media files until they are uploaded: copying in,
 * naming, chunked writing, reading, streaming and removal. The handle returned by persist is the
 * path of the stored file, and it is what read, remove and pendingPlainChunks take afterwards.
 * Store calls are coroutines, so the tests drive them to completion with runTask. The fixture
 * gives each test its own temporary folder and a manual clock. Two rules recur: a failed persist
 * leaves no file in the store folder, and reading a file that is gone raises
 * MissingPendingMediaException.
 */
#include "store/pending_media_store.h"
#include "store/pending_media_store_io.h"

#include "support/run_task.h"
#include "support/scoped_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using testsupport::runTask;
using zuno::MissingPendingMediaException;
using zuno::PendingMediaFile;

namespace {

const QString kUuid = QStringLiteral("3f2c9a4e-8b1d-4c7e-9f00-1a2b3c4d5e6f");

// The values repeat every 251 bytes, which does not divide the 262144-byte chunk, so a chunk that
// is lost, doubled or swapped with a full neighbour changes the content.
QByteArray pattern(qsizetype n) {
    QByteArray b(n, Qt::Uninitialized);
    for (qsizetype i = 0; i < n; ++i)
        b[i] = char((i * 131) % 251);
    return b;
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    // A fatal assertion only returns from this helper, so the calling test carries on after a
    // failed open.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    // A file that cannot be opened reads as empty, so this helper alone cannot tell a missing file
    // from an empty one.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray drain(const QString& handle, QList<qsizetype>* sizes = nullptr) {
    // The coroutine uses the lambda's reference captures, so the lambda and the locals must
    // outlive the task. They do, because runTask returns only once it has finished.
    auto consume = [&]() -> QCoro::Task<QByteArray> {
        QByteArray all;
        auto chunks = zuno::pendingPlainChunks(handle);
        QCORO_FOREACH(const QByteArray& chunk, chunks) {
            all += chunk;
            if (sizes)
                sizes->append(chunk.size());
        }
        co_return all;
    };
    return runTask(consume());
}

// Records the size of every write; can be told to refuse one.
class RecordingDevice final : public QIODevice {
public:
    QList<qint64> writes;
    // Zero-based index of the write to refuse; -1 never equals the list size, so by default
    // nothing is refused.
    int failAt = -1;
    RecordingDevice() { open(QIODevice::WriteOnly); }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char*, qint64 len) override {
        // A refused write is not recorded, so the count stays at failAt and any later write would
        // be refused as well.
        if (writes.size() == failAt)
            return -1;
        writes.append(len);
        return len;
    }
};

class PendingMediaStoreTest : public ::testing::Test {
protected:
    // Members are initialised in declaration order: the folder must exist before storeDir is built
    // from it, and storeDir before the store.
    QTemporaryDir tmp;
    // The fixture does not create this nested folder; the store has to make it.
    QString storeDir = tmp.filePath(QStringLiteral("support/pending_media"));
    zuno::_IoPendingStore store{storeDir};
    testsupport::ScopedManualClock clock;

    // Hidden and system files are listed so that a leftover temporary with a dot name would show
    // up. Folders are not listed.
    QStringList storedNames() const { return QDir(storeDir).entryList(QDir::Files | QDir::Hidden | QDir::System); }
};

TEST_F(PendingMediaStoreTest, CopiesAPickedFileUnderKeyAndBaseName) {
    const QString source = tmp.filePath(QStringLiteral("picked.jpg"));
    const QByteArray bytes = pattern(700'000);
    writeFile(source, bytes);
    const QDateTime sourceTime = QFileInfo(source).lastModified();

    // The stored name comes from the name passed in, not from picked.jpg, and a Windows path is
    // cut to its last part on any platform.
    const auto stored = runTask(store.persist(PendingMediaFile::fromPath(source), kUuid,
                                              QStringLiteral("C:\\Users\\me\\Pictures\\cat.jpg")));

    EXPECT_EQ(stored.handle, storeDir + u'/' + kUuid + QStringLiteral("-cat.jpg"));
    EXPECT_EQ(stored.size, bytes.size());
    EXPECT_EQ(readFile(stored.handle), bytes);
    EXPECT_EQ(readFile(source), bytes);
    EXPECT_EQ(QFileInfo(source).lastModified(), sourceTime);
    // The copy is stamped with the clock's time instead of inheriting the source's modification
    // time.
    EXPECT_EQ(QFileInfo(stored.handle).lastModified().toUTC(), clock->now());
    EXPECT_EQ(storedNames(), QStringList{kUuid + QStringLiteral("-cat.jpg")}); // no temporary left behind
}

TEST_F(PendingMediaStoreTest, FileNamesKeepSafeKeysAndHashTheRest) {
    // Keys made of letters, digits, _ and - are kept, and others, including the empty key, become
    // 64 hex digits. An empty expected value means only that shape is checked. The key ending in a
    // newline matters because $ in a regular expression also matches just before a final newline.
    const struct {
        QString key, name, expected;
    } cases[] = {
        {kUuid, QStringLiteral("/home/me/cat.jpg"), kUuid + QStringLiteral("-cat.jpg")},
        {QStringLiteral("Ab_9-"), QStringLiteral("dir\\sub/mixed\\b.txt"), QStringLiteral("Ab_9--b.txt")},
        {QStringLiteral("k"), QStringLiteral("plain.txt"), QStringLiteral("k-plain.txt")},
        {QStringLiteral("a b"), QStringLiteral("x.png"),
         QStringLiteral("c8687a08aa5d6ed2044328fa6a697ab8e96dc34291e8c2034ae8c38e6fcc6d65-x.png")},
        {QStringLiteral("../../etc"), QStringLiteral("x"), QString()},
        {QStringLiteral("a.b"), QStringLiteral("x"), QString()},
        {QString(), QStringLiteral("x"), QString()},
        {QStringLiteral("abc\n"), QStringLiteral("x"), QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key.toStdString());
        const QString name = zuno::pendingMediaFileName(c.key, c.name);
        if (!c.expected.isEmpty()) {
            EXPECT_EQ(name, c.expected);
        } else {
            EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{64}-x$")).match(name).hasMatch()) << name.toStdString();
        }
    }
}

TEST_F(PendingMediaStoreTest, BytesInMemoryAreWrittenInQuarterMebibyteChunks) {
    RecordingDevice device;
    EXPECT_TRUE(zuno::writeInChunks(device, pattern(600'000)));
    // 600000 bytes split into two full chunks of 262144 and a remainder of 75712, which is written
    // at its own length without padding.
    EXPECT_EQ(device.writes, (QList<qint64>{262'144, 262'144, 75'712}));

    const QByteArray bytes = pattern(600'000);
    const auto stored = runTask(store.persist(PendingMediaFile::fromBytes(bytes), kUuid, QStringLiteral("voice.ogg")));
    EXPECT_EQ(stored.size, 600'000);
    EXPECT_EQ(readFile(stored.handle), bytes);
}

TEST_F(PendingMediaStoreTest, AFailedChunkStopsTheWrite) {
    RecordingDevice device;
    // Index 1 refuses the second write, so only the first full chunk is recorded.
    device.failAt = 1;
    EXPECT_FALSE(zuno::writeInChunks(device, pattern(600'000)));
    EXPECT_EQ(device.writes, QList<qint64>{262'144});
}

TEST_F(PendingMediaStoreTest, AFailedPersistLeavesNothingBehind) {
    // The target name is taken by a folder, so the rename into place must fail.
    ASSERT_TRUE(QDir().mkpath(storeDir + u'/' + kUuid + QStringLiteral("-a.bin")));
    EXPECT_THROW(runTask(store.persist(PendingMediaFile::fromBytes(pattern(300'000)), kUuid, QStringLiteral("a.bin"))),
                 zuno::Error);
    // The blocking folder is not counted since storedNames lists files only; an empty list
    // therefore means the temporary was cleaned up.
    EXPECT_TRUE(storedNames().isEmpty());

    EXPECT_THROW(runTask(store.persist(PendingMediaFile::fromPath(tmp.filePath(QStringLiteral("gone.jpg"))), kUuid,
                                       QStringLiteral("gone.jpg"))),
                 zuno::Error);
    EXPECT_TRUE(storedNames().isEmpty());

    // A store folder that cannot be made: its parent is a file.
    writeFile(tmp.filePath(QStringLiteral("blocker")), "x");
    zuno::_IoPendingStore blocked(tmp.filePath(QStringLiteral("blocker/pending_media")));
    EXPECT_THROW(runTask(blocked.persist(PendingMediaFile::fromBytes("x"), kUuid, QStringLiteral("a"))), zuno::Error);
}

TEST_F(PendingMediaStoreTest, PersistingTheSameKeyAgainReplacesTheFile) {
    runTask(store.persist(PendingMediaFile::fromBytes(pattern(1000)), kUuid, QStringLiteral("a.bin")));
    // The second content is shorter on purpose: overwriting in place without truncating would
    // leave 995 old bytes behind the new five.
    const auto again = runTask(store.persist(PendingMediaFile::fromBytes("short"), kUuid, QStringLiteral("a.bin")));
    EXPECT_EQ(readFile(again.handle), QByteArray("short"));
    EXPECT_EQ(again.size, 5);
}

TEST_F(PendingMediaStoreTest, ReadAfterDeleteRaisesMissingMedia) {
    const auto stored = runTask(store.persist(PendingMediaFile::fromBytes("hello"), kUuid, QStringLiteral("h.txt")));
    EXPECT_EQ(runTask(store.read(stored.handle)), QByteArray("hello"));
    runTask(store.remove(stored.handle));
    runTask(store.remove(stored.handle)); // a missing file is fine
    // Caught by hand rather than with EXPECT_THROW because the path and message carried by the
    // exception are checked too.
    try {
        runTask(store.read(stored.handle));
        FAIL() << "expected MissingPendingMediaException";
    } catch (const MissingPendingMediaException& e) {
        EXPECT_EQ(e.localPath(), stored.handle);
        EXPECT_EQ(e.text(), QStringLiteral("pending-вложение не найдено: ") + stored.handle);
    }
}

TEST_F(PendingMediaStoreTest, RemoveNeverTouchesFilesOutsideTheStore) {
    const QString outside = tmp.filePath(QStringLiteral("keep.txt"));
    writeFile(outside, "mine");
    runTask(store.persist(PendingMediaFile::fromBytes("x"), kUuid, QStringLiteral("x.bin")));
    runTask(store.remove(outside));
    // This path begins with the store folder yet resolves to keep.txt outside it, so comparing
    // prefixes without resolving the dots would not be enough. The persist above makes sure the
    // folder exists for the dots to pass through.
    runTask(store.remove(storeDir + QStringLiteral("/../../keep.txt")));
    EXPECT_EQ(readFile(outside), QByteArray("mine"));
}

TEST_F(PendingMediaStoreTest, PlainChunksStreamTheStoredFile) {
    const QByteArray bytes = pattern(600'000);
    const auto stored = runTask(store.persist(PendingMediaFile::fromBytes(bytes), kUuid, QStringLiteral("v.mp4")));
    QList<qsizetype> sizes;
    EXPECT_EQ(drain(stored.handle, &sizes), bytes);
    // Exact chunk sizes are left open; what counts is that the file arrives in several pieces,
    // none above the write chunk size.
    EXPECT_GT(sizes.size(), 1);
    for (const qsizetype s : sizes)
        EXPECT_LE(s, zuno::kPendingWriteChunk);

    // The file is deleted behind the store's back, and streaming must report that in the same way
    // as read does.
    QFile::remove(stored.handle);
    EXPECT_THROW(drain(stored.handle), MissingPendingMediaException);
}

TEST_F(PendingMediaStoreTest, TheStoreFacadeGoesThroughItsBackend) {
    zuno::PendingMediaStore::setBackend(std::make_unique<zuno::_IoPendingStore>(storeDir));
    const auto stored =
        runTask(zuno::PendingMediaStore::persist(PendingMediaFile::fromBytes("abc"), kUuid, QStringLiteral("n.bin")));
    EXPECT_TRUE(stored.handle.startsWith(storeDir));
    EXPECT_EQ(runTask(zuno::PendingMediaStore::read(stored.handle)), QByteArray("abc"));
    runTask(zuno::PendingMediaStore::remove(stored.handle));
    EXPECT_THROW(runTask(zuno::PendingMediaStore::read(stored.handle)), MissingPendingMediaException);
    // The backend is set through a static call and outlasts the test, so it is taken out before
    // the fixture deletes the folder it points to.
    zuno::PendingMediaStore::setBackend(nullptr);
}

} // namespace
