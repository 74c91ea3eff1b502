#include "store/local_db.h"
#include "store/local_db_path_io.h"

#include "support/run_task.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zuno {
namespace {

using testsupport::runTask;

const QString kKey = QStringLiteral("5a69788796a5b4c3d2e1f00f1e2d3c4b5a69788796a5b4c3d2e1f00f1e2d3c4b");
const QString kWal = QStringLiteral("-wal");

// Taking over an older version's database file: its log goes with it (the
// newest rows live there until a checkpoint), and a move that stopped half-way
// is finished by the next start.
TEST(AdoptDbFiles, TheOldFileMovesWithItsLogAndAnInterruptedMoveIsFinished) {
    struct Case {
        const char* name;
        bool logMovedAlready; // the previous start stopped right after moving the log
    };
    const Case cases[] = {{"nothing moved yet", false}, {"stopped after the log", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir live, dir;
        const QString from = oldLayoutDbFileNameIn(dir.path(), 1001);
        const QString to = localDbFileNameIn(dir.path(), StoreScope::of(1001, QStringLiteral("wss://a.example/ws")));
        {
            // The image a running older version leaves on disk: the chat only in the log.
            const QString running = live.filePath(QStringLiteral("zuno-1001.db"));
            auto db = runTask(LocalDb::open(running, kKey), std::chrono::seconds(30));
            v1::Chat chat;
            chat.set_id(5);
            chat.set_type(v1::CHAT_TYPE_GROUP);
            chat.set_title("Kept");
            db->upsertChat(chat);
            ASSERT_TRUE(QFile::exists(running + kWal));
            ASSERT_TRUE(QFile::copy(running, from));
            ASSERT_TRUE(QFile::copy(running + kWal, c.logMovedAlready ? to + kWal : from + kWal));
        }

        adoptDbFiles(from, to);
        EXPECT_FALSE(QFile::exists(from));
        EXPECT_FALSE(QFile::exists(from + kWal));
        ASSERT_TRUE(QFile::exists(to));
        auto adopted = runTask(LocalDb::open(to, kKey), std::chrono::seconds(30));
        EXPECT_TRUE(adopted->load().chats.contains(5));
    }
}

TEST(AdoptDbFiles, ADatabaseAtTheNewNameIsNeverReplaced) {
    QTemporaryDir dir;
    const QString from = oldLayoutDbFileNameIn(dir.path(), 1001);
    const QString to = localDbFileNameIn(dir.path(), StoreScope::of(1001, QStringLiteral("wss://a.example/ws")));
    for (const QString& path : {from, to}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(path.toUtf8());
    }
    adoptDbFiles(from, to);
    QFile kept(to);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), to.toUtf8());
    EXPECT_TRUE(QFile::exists(from)) << "left where it is";
}

} // namespace
} // namespace zuno
