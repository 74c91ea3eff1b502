/*
 * Runs LocalDb against real encrypted files, with a temporary directory per test. A typical test
 * opens the database, writes through LocalDb's own methods and compares what load() or a search
 * gives back; where the stored form matters, a second keyed connection (Raw) reads or plants rows
 * in the same file. Because the fixture's path is fixed for the test, a second open() means the
 * same file again, so the earlier connection usually has to be gone first. Failures are provoked
 * with triggers, a page limit or a held lock, and the checks then cover the surviving rows, the
 * exceptions and the captured log lines. Page tests group several writers into one transaction
 * that commit() must end.
 */
#include "store/local_db.h"
#include "store/local_db_meta.h"
#include "store/local_db_path_io.h"

#include "support/log_capture.h"
#include "support/run_task.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <google/protobuf/util/message_differencer.h>
#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using testsupport::runTask;
using zuno::LocalDb;
namespace v1 = zuno::v1;

// Sixty-four hex digits, that is 32 bytes, which LocalDb hands to SQLCipher as a raw key. The
// length and alphabet matter: a key text of another shape is treated as a passphrase.
const QString kKey = QStringLiteral("0f1e2d3c4b5a69788796a5b4c3d2e1f00f1e2d3c4b5a69788796a5b4c3d2e1f0");
// The dashes and shorter length keep this text from being 32 bytes in hex, so a file opened with
// it is keyed through SQLCipher's derivation. The re-key test therefore goes from a passphrase to
// a raw key.
const QString kUuidKey = QStringLiteral("6b0e4c52-1f7a-4d3e-9b8c-0a1b2c3d4e5f");

// Compares field by field, including whether a submessage is present and the order of repeated
// fields. A field that load() loses or invents therefore counts as a difference.
bool same(const google::protobuf::Message& a, const google::protobuf::Message& b) {
    return google::protobuf::util::MessageDifferencer::Equals(a, b);
}

using testsupport::LogCapture;

// A second connection to the same file, for looking behind LocalDb's back.
struct Raw {
    // Opens and keys the file but creates no tables. That is why a test can use it on a missing
    // file to lay out an older schema before LocalDb sees it. The handle closes with the struct,
    // which also ends a lock it still holds.
    zuno::DbHandle db;
    Raw(const QString& path, const QString& key) : db(zuno::openPlatformDatabaseBlocking(path, key, std::nullopt)) {}
    void exec(const char* sql) { zuno::execSql(db.get(), sql); }
    // Reads the first column of each row as text, so a count comes back as "1". NULL turns into
    // "<null>" to stay distinct from an empty string.
    QStringList column(const char* sql) {
        QStringList out;
        zuno::Statement st(db.get(), sql);
        while (st.step())
            out << (st.isNull(0) ? QStringLiteral("<null>") : st.qtext(0));
        return out;
    }
};

// Splits the millisecond time into the two parts of a protobuf timestamp: 1'000'059 becomes 1000
// seconds and 59'000'000 nanoseconds. Pass a time of zero or more, since a negative remainder
// would give negative nanoseconds. The client id depends on seq alone, so equal seqs in two chats
// share it.
v1::Message textMessage(qint64 chatId, qint64 seq, const std::string& text, qint64 createdMs = 1'700'000'000'000) {
    v1::Message m;
    m.set_chat_id(chatId);
    m.set_seq(seq);
    m.set_sender_id(9);
    m.set_client_msg_id("c-" + std::to_string(seq));
    m.set_kind(v1::MESSAGE_KIND_TEXT);
    m.set_text(text);
    m.mutable_created_at()->set_seconds(createdMs / 1000);
    m.mutable_created_at()->set_nanos(int(createdMs % 1000) * 1'000'000);
    return m;
}

// The chat searches order by last_seq, so tests that look at the order must pass lastSeq; the
// default of 0 makes such chats tie.
v1::Chat chat(qint64 id, const std::string& title, qint64 lastSeq = 0) {
    v1::Chat c;
    c.set_id(id);
    c.set_type(v1::CHAT_TYPE_GROUP);
    c.set_title(title);
    c.set_last_seq(lastSeq);
    return c;
}

class LocalDbTest : public ::testing::Test {
protected:
    // Declared before path, whose initialiser reads it. Locals of a test body, open databases
    // among them, are destroyed before the fixture, so the directory is removed after their files
    // are closed.
    QTemporaryDir dir;
    QString path = zuno::localDbFileNameIn(dir.path(), zuno::StoreScope::of(1, QStringLiteral("wss://zuno.test")));

    // Waits up to 30 seconds for the opening task and rethrows its error here, which is what the
    // EXPECT_THROW checks rely on. The caller owns the result: in open()->load() the database
    // lives until the end of the full expression, so the next statement can open the same file
    // again.
    std::unique_ptr<LocalDb> open(const QString& key = kKey, std::optional<QString> rekeyTo = std::nullopt) {
        return runTask(LocalDb::open(path, key, rekeyTo), std::chrono::seconds(30));
    }
    // A file that is missing or can't be opened gives an empty array. The disk search below counts
    // on this for a "-wal" file that may be gone, so a check that needs real content must test the
    // size itself.
    QByteArray fileBytes(const QString& p) {
        QFile f(p);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

// ---- Files and opening ----

TEST_F(LocalDbTest, FileNamesFollowTheAccountAndItsServer) {
    const QString data = QStringLiteral("/data");
    const auto atA = zuno::StoreScope::of(42, QStringLiteral("wss://a.zuno.test"));
    const auto atB = zuno::StoreScope::of(42, QStringLiteral("wss://b.zuno.test"));
    // The name comes from the scope's tag, which depends on both account and server: 42 on two
    // servers gives two files, and so do 42 and 43 on one server.
    EXPECT_EQ(zuno::localDbFileNameIn(data, atA), QStringLiteral("/data/zuno-") + atA.tag() + QStringLiteral(".db"));
    EXPECT_NE(zuno::localDbFileNameIn(data, atA), zuno::localDbFileNameIn(data, atB));
    EXPECT_NE(zuno::localDbFileNameIn(data, zuno::StoreScope::of(43, QStringLiteral("wss://a.zuno.test"))),
              zuno::localDbFileNameIn(data, atA));
    // The old layout knew the account number alone, so its name cannot tell two servers apart. The
    // two layouts must give different names for the same account, or an old file would be taken
    // for a new one.
    EXPECT_EQ(zuno::oldLayoutDbFileNameIn(data, 0), QStringLiteral("/data/zuno-0.db"));
    EXPECT_EQ(zuno::oldLayoutDbFileNameIn(data, 42), QStringLiteral("/data/zuno-42.db"));
    EXPECT_NE(zuno::localDbFileNameIn(data, atA), zuno::oldLayoutDbFileNameIn(data, 42));
    const QString real = runTask(zuno::localDbFileName(atA));
    EXPECT_TRUE(real.endsWith(QStringLiteral("/zuno-") + atA.tag() + QStringLiteral(".db")));
    EXPECT_TRUE(QFileInfo(QFileInfo(real).path()).isDir()); // the folder exists before SQLite needs it
}

TEST_F(LocalDbTest, ANewFileGetsTheWholeSchemaAndReopensCleanly) {
    const QMap<QString, QStringList> expected = {
        {"chats", {"id", "type", "title", "last_seq", "pinned_seq", "username", "description", "discussion_chat_id",
                   "member_count", "avatar_file_id"}},
        {"messages", {"chat_id", "seq", "sender_id", "client_msg_id", "kind", "text", "reply_to_seq", "created_ms",
                      "edited", "deleted", "attachment", "post_meta", "entities", "keyboard"}},
        {"read_states", {"chat_id", "account_id", "delivered_seq", "read_seq"}},
        {"reactions", {"chat_id", "seq", "emoji", "account_id"}},
        {"peers", {"chat_id", "account_id", "username", "display_name", "avatar_file_id", "account_type"}},
        {"meta", {"key", "value"}},
        {"composer_drafts", {"chat_id", "revision", "version", "dirty", "content"}},
        {"hidden_chats", {"id"}},
    };
    // Round 0 creates the file and round 1 opens the existing one. Both store chat 1, so the final
    // count of 1 also shows that the second write updated the row instead of adding another.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        auto db = open();
        db->upsertChat(chat(1, "one"));
        db->dispose();
        Raw raw(path, kKey);
        QStringList tables = raw.column("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
        QStringList want = expected.keys();
        want.sort();
        EXPECT_EQ(tables, want);
        for (auto it = expected.begin(); it != expected.end(); ++it) {
            const QByteArray sql = "SELECT name FROM pragma_table_info('" + it.key().toUtf8() + "')";
            EXPECT_EQ(raw.column(sql.constData()), it.value()) << it.key().toStdString();
        }
        // SQLite makes its own sqlite_autoindex entries for primary keys such as (chat_id, seq).
        // Those are filtered out, so the check covers indexes created by an explicit statement.
        EXPECT_TRUE(raw.column("SELECT name FROM sqlite_master WHERE type = 'index' AND name NOT LIKE 'sqlite_autoindex%'")
                        .isEmpty());
        EXPECT_EQ(raw.column("SELECT count(*) FROM chats"), QStringList{"1"});
    }
}

// Which threads ran a CREATE statement on any connection opened while it is installed.
class SchemaThreads {
public:
    // The list is static because SQLite calls the hook without any pointer to this object.
    // Clearing it here keeps an earlier use from leaking into this one, and it also means two
    // instances must not overlap.
    SchemaThreads() {
        const std::lock_guard lock(_mutex);
        _seen.clear();
        // Registers _watch for connections opened anywhere in the process from now on, including
        // the one LocalDb opens inside its task. The cast is needed because the API declares a
        // function without parameters but calls it with three.
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(&SchemaThreads::_watch));
    }
    // Cancelling affects later connections; one that was opened meanwhile keeps its trace callback
    // until it closes. The static list and mutex stay valid for such a late call.
    ~SchemaThreads() { sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&SchemaThreads::_watch)); }
    std::vector<std::thread::id> seen() const {
        const std::lock_guard lock(_mutex);
        return _seen;
    }

private:
    // Runs inside the opening of a connection, before the opener gets to use it, so no schema
    // statement can slip past. A result other than SQLITE_OK would make the open itself fail.
    static int _watch(sqlite3* db, const char**, const sqlite3_api_routines*) {
        sqlite3_trace_v2(db, SQLITE_TRACE_STMT, &SchemaThreads::_traced, nullptr);
        return SQLITE_OK;
    }
    // SQLite calls this as a statement starts to run, on the thread that runs it, so the current
    // thread id is the one wanted. The search is case-sensitive: a schema written in lower case
    // would leave the list empty, which the test below treats as a failure.
    static int _traced(unsigned, void*, void* statement, void*) {
        const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(statement));
        if (sql && std::string_view(sql).find("CREATE") != std::string_view::npos) {
            const std::lock_guard lock(_mutex);
            _seen.push_back(std::this_thread::get_id());
        }
        return 0;
    }
    // Needed because the callback can run on the opening job's thread while the list belongs to
    // the test's thread.
    static inline std::mutex _mutex;
    static inline std::vector<std::thread::id> _seen;
};

// Creating a fresh file's schema takes longer than a frame: the opening job does it,
// off the thread that waits for the open (the event loop's, in the app).
TEST_F(LocalDbTest, ANewFilesSchemaIsCreatedOffTheWaitingThread) {
    std::vector<std::thread::id> created;
    {
        // Has to exist before open(), since connections opened earlier are not traced. The write
        // that follows is traced too, so a schema put off until the first write would show up on
        // the waiting thread.
        const SchemaThreads watch;
        auto db = open();
        db->upsertChat(chat(1, "one"));
        db->dispose();
        created = watch.seen();
    }
    // Without this check an empty list would skip the loop, and the test would pass without having
    // seen any schema statement.
    ASSERT_FALSE(created.empty());
    for (const std::thread::id on : created)
        EXPECT_NE(on, std::this_thread::get_id());
}

TEST_F(LocalDbTest, AnOlderFileGainsTheMissingColumnsAndKeepsItsRows) {
    {
        Raw old(path, kKey);
        // Compared with the present schema, chats stops at last_seq, messages has no post_meta,
        // entities or keyboard, and peers has no avatar_file_id or account_type. The other tables
        // are absent altogether. Opening has to add all of this around the three rows inserted
        // here.
        old.exec("CREATE TABLE chats (id INTEGER PRIMARY KEY, type INTEGER NOT NULL, title TEXT NOT NULL DEFAULT '', "
                 "last_seq INTEGER NOT NULL DEFAULT 0);"
                 "CREATE TABLE messages (chat_id INTEGER NOT NULL, seq INTEGER NOT NULL, sender_id INTEGER NOT NULL, "
                 "client_msg_id TEXT NOT NULL DEFAULT '', kind INTEGER NOT NULL DEFAULT 1, text TEXT NOT NULL DEFAULT '', "
                 "reply_to_seq INTEGER, created_ms INTEGER NOT NULL, edited INTEGER NOT NULL DEFAULT 0, "
                 "deleted INTEGER NOT NULL DEFAULT 0, attachment TEXT, PRIMARY KEY (chat_id, seq));"
                 "CREATE TABLE peers (chat_id INTEGER PRIMARY KEY, account_id INTEGER NOT NULL, "
                 "username TEXT NOT NULL DEFAULT '', display_name TEXT NOT NULL DEFAULT '');"
                 "INSERT INTO chats (id, type, title, last_seq) VALUES (5, 3, 'Канал', 77);"
                 "INSERT INTO messages (chat_id, seq, sender_id, text, created_ms) VALUES (5, 1, 2, 'старое', 1000);"
                 "INSERT INTO peers (chat_id, account_id, username) VALUES (5, 8, 'bob');");
    }
    // The block above has closed the old connection by now, so the upgrade does not compete with
    // it for the file.
    auto db = open();
    const auto model = db->load();
    ASSERT_TRUE(model.chats.contains(5));
    EXPECT_EQ(model.chats[5].title(), "Канал");
    EXPECT_EQ(model.chats[5].last_seq(), 77);
    EXPECT_EQ(model.chats[5].member_count(), 0);
    EXPECT_EQ(model.chats[5].username(), "");
    // A row that predates the column must come out as having no pin, not as a pin at 0.
    EXPECT_FALSE(model.pinnedSeqs.contains(5));
    EXPECT_EQ(model.messages[5][1].text(), "старое");
    EXPECT_FALSE(model.messages[5][1].has_post_meta());
    EXPECT_EQ(model.peers[5].username(), "bob");
    EXPECT_EQ(model.peers[5].type(), v1::ACCOUNT_TYPE_UNSPECIFIED);
    // Writes to a column the upgrade has just added, which shows it is usable and not merely
    // tolerated by load().
    db->setPinned(5, 3);
    EXPECT_EQ(db->load().pinnedSeqs.value(5), 3);
}

TEST_F(LocalDbTest, AWrongKeyFailsTheOpen) {
    open()->upsertMessage(textMessage(1, 1, "hello"));
    try {
        // Still 64 hex digits, so it takes the same raw-key route as kKey and differs in value
        // alone. The failure therefore comes from the key not fitting the file, not from its
        // shape.
        open(QStringLiteral("ffff") + kKey.mid(4));
        FAIL() << "expected a database error";
    } catch (const zuno::DatabaseError& e) {
        // The low byte holds SQLite's primary result code. Masking keeps the comparison true when
        // an extended code is reported.
        EXPECT_EQ(e.code() & 0xff, SQLITE_NOTADB);
        EXPECT_TRUE(e.text().contains(QStringLiteral("file is not a database"))) << e.text().toStdString();
    }
    EXPECT_THROW(open(QString()), zuno::DatabaseError); // nor can it be read as plain SQLite
    // The refused opens must not have changed the file: the right key still reads the row.
    EXPECT_EQ(open()->load().messages[1][1].text(), "hello");
}

TEST_F(LocalDbTest, DamagedOrForeignFilesFailTheOpen) {
    {
        auto db = open();
        std::vector<v1::Message> many;
        // Two thousand rows of 200 characters make the file many pages long, so the cuts at half
        // its size fall well inside the data.
        for (int i = 1; i <= 2000; ++i)
            many.push_back(textMessage(1, i, std::string(200, 'x')));
        db->upsertMessages(many);
    }
    // Read after the database is closed, and the size check confirms that the rows are in the main
    // file and not just in its log. With 4096-byte pages and a size of 499'712, the middle cut is
    // at 250'856, inside a page, and the boundary cut at 249'856, exactly 61 pages.
    const QByteArray good = fileBytes(path);
    ASSERT_GT(good.size(), 100'000);
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"cut inside the first page", good.left(100)},
        {"cut in the middle of a page", good.left(good.size() / 2 + 1000)},
        {"cut at a page boundary", good.left(good.size() / 2 / 4096 * 4096)},
        {"a text file", QByteArray("just some notes\n")},
        {"random bytes", QByteArray(300'000, '\x5a')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString damaged = dir.filePath(QStringLiteral("damaged.db"));
        QFile::remove(damaged);
        QFile f(damaged);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.bytes);
        f.close();
        EXPECT_THROW(runTask(LocalDb::open(damaged, kKey)), zuno::DatabaseError);
        // The failed open must not repair, truncate or initialise the file. Comparing the bytes
        // would catch an open that wrote a schema into a text file before noticing what it was.
        EXPECT_EQ(fileBytes(damaged), c.bytes); // left as found
    }
}

TEST_F(LocalDbTest, RekeyMovesTheFileToTheNewKey) {
    open(kUuidKey)->upsertMessage(textMessage(1, 1, "before"));
    {
        // Opens with the first key and moves the file to the second within the same open. The row
        // is readable on this connection at once, and after that under the new key alone.
        auto db = open(kUuidKey, kKey);
        EXPECT_EQ(db->load().messages[1][1].text(), "before");
    }
    EXPECT_EQ(open(kKey)->load().messages[1][1].text(), "before");
    EXPECT_THROW(open(kUuidKey), zuno::DatabaseError);
    // An empty re-key target changes nothing.
    EXPECT_EQ(open(kKey, QString())->load().messages[1][1].text(), "before");
}

// A handle keyed with exactly these bytes, as SQLCipher takes them: a passphrase, or x'…' for a raw key.
zuno::DbHandle keyedWith(const QString& path, const QByteArray& key) {
    // Opened without the create flag, so a wrong path does not quietly produce a new file. SQLite
    // normally sets the handle even when opening fails, and DbHandle takes ownership of it either
    // way.
    sqlite3* raw = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    zuno::DbHandle db(raw);
    // SQLITE_OK here means the key was accepted, not that it fits. SQLCipher finds out at the
    // first page read, which is why the tests follow this with reads().
    EXPECT_EQ(sqlite3_key(db.get(), key.constData(), int(key.size())), SQLITE_OK);
    return db;
}

// Reading sqlite_master forces the first page to be decrypted, so a key that doesn't fit fails
// here. A lock that blocks readers would give false as well, so the tests call this after the lock
// holder has rolled back.
bool reads(sqlite3* db) { return sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) == SQLITE_OK; }

TEST_F(LocalDbTest, AFileUnderTheKeyDerivedFromItsTextMovesToTheRawKeyOnce) {
    const QByteArray passphrase = kKey.toLatin1();
    // In the x'…' form SQLCipher uses the 32 bytes directly. The same digits without the wrapper
    // are a passphrase that goes through key derivation, so the two give different keys for one
    // text.
    const QByteArray rawKey = "x'" + passphrase + "'";
    open()->upsertMessage(textMessage(1, 1, "before"));
    {
        // As an older version left it: the same key text, through SQLCipher's key derivation.
        auto db = keyedWith(path, rawKey);
        ASSERT_EQ(sqlite3_rekey(db.get(), passphrase.constData(), int(passphrase.size())), SQLITE_OK);
    }
    // Both checks establish the starting state. If the file still opened with the raw key, the
    // later move would prove nothing.
    ASSERT_TRUE(reads(keyedWith(path, passphrase).get()));
    ASSERT_FALSE(reads(keyedWith(path, rawKey).get()));

    // A re-key that cannot finish (another connection holds the write lock) leaves the file
    // under its old key, readable; the open itself may fail or go on under the old key.
    {
        auto holder = keyedWith(path, passphrase);
        // The open transaction keeps the write lock, so the re-key inside open() cannot write its
        // pages. The inserted row is rolled back afterwards and never becomes part of the file.
        zuno::execSql(holder.get(), "BEGIN EXCLUSIVE; INSERT INTO meta (key, value) VALUES ('held', '1');");
        try {
            EXPECT_EQ(open()->load().messages[1][1].text(), "before");
        } catch (const zuno::DatabaseError&) {
        }
        zuno::execSql(holder.get(), "ROLLBACK;");
    }
    ASSERT_TRUE(reads(keyedWith(path, passphrase).get()));

    // With the lock gone, this open performs the move. The last open in this group then finds the
    // file already under the raw key and must not try to convert it again.
    EXPECT_EQ(open()->load().messages[1][1].text(), "before");
    EXPECT_TRUE(reads(keyedWith(path, rawKey).get()));
    EXPECT_FALSE(reads(keyedWith(path, passphrase).get()));
    EXPECT_EQ(open()->load().messages[1][1].text(), "before");

    // A key that is not 32 bytes in hex stays a passphrase.
    const QString path2 = dir.filePath(QStringLiteral("other.db"));
    runTask(LocalDb::open(path2, kUuidKey))->upsertMessage(textMessage(1, 1, "uuid"));
    EXPECT_TRUE(reads(keyedWith(path2, kUuidKey.toLatin1()).get()));
}

TEST_F(LocalDbTest, KeysNeverBecomeSql) {
    // The quote would end a string literal if the key were pasted into a statement, and the rest
    // would then run as SQL. The row surviving a reopen shows that the text was used as a key and
    // nothing else.
    const QString odd = QStringLiteral("x'; DROP TABLE messages; --");
    open(odd)->upsertMessage(textMessage(1, 1, "kept"));
    EXPECT_EQ(open(odd)->load().messages[1][1].text(), "kept");
    // If the key had been cut at its quote, the bare "x" would open this file as well.
    EXPECT_THROW(open(QStringLiteral("x")), zuno::DatabaseError);
}

TEST_F(LocalDbTest, StoredTextNeverReachesTheDiskInTheClear) {
    // The ASCII tail "7fA9" also appears in the chat title, so one search covers messages and
    // chats and works whatever happens to the Cyrillic part.
    const std::string secret = "секретная фраза 7fA9-unique";
    auto encrypted = open();
    encrypted->upsertMessage(textMessage(1, 1, secret));
    auto chatRow = chat(1, "тайная группа 7fA9");
    encrypted->upsertChat(chatRow);
    const QByteArray needle = QByteArray::fromStdString(secret);
    // Looks in the write-ahead log as well as in the main file, because a fresh row stays in the
    // log until a checkpoint copies it over.
    auto onDisk = [&](const QString& p) {
        return fileBytes(p).contains(needle) || fileBytes(p + "-wal").contains(needle) ||
               fileBytes(p).contains("7fA9") || fileBytes(p + "-wal").contains("7fA9");
    };
    EXPECT_FALSE(onDisk(path)); // while open: file and write-ahead log
    encrypted->dispose();
    EXPECT_FALSE(onDisk(path));
    // An unencrypted SQLite file begins with this text. In an encrypted one even the first bytes
    // must not show it.
    EXPECT_FALSE(fileBytes(path).startsWith("SQLite format 3"));

    // The same rows in a plain file show up, so the check above can see them.
    const QString plainPath = dir.filePath(QStringLiteral("plain.db"));
    auto plain = runTask(LocalDb::open(plainPath, QString()));
    plain->upsertMessage(textMessage(1, 1, secret));
    plain->dispose();
    EXPECT_TRUE(onDisk(plainPath));
    EXPECT_TRUE(fileBytes(plainPath).startsWith("SQLite format 3"));
}

// ---- Messages and their stored forms ----

v1::Message richMessage() {
    // Fills nearly every kind of field a message row can hold, plus some that the row can't, so
    // the round-trip test can name each loss. It belongs to chat 3 with seq 10, and the tests look
    // it up under those numbers.
    v1::Message m = textMessage(3, 10, "Жирный текст", 0);
    m.mutable_created_at()->set_seconds(1'700'000'000);
    m.mutable_created_at()->set_nanos(999'999'999); // stored as whole ms, rounded down
    m.set_kind(v1::MESSAGE_KIND_PHOTO);
    m.set_reply_to_seq(4);
    *m.mutable_edited_at() = m.created_at();
    // Deliberately different from the creation time. The table has just an edited flag, so this
    // moment is lost and load() puts the creation time in its place.
    m.mutable_edited_at()->set_seconds(1'800'000'000);
    auto* e = m.add_entities();
    e->set_type("bold");
    e->set_offset(0);
    e->set_length(6);
    e->set_value("");
    auto* link = m.add_entities();
    link->set_type("text_link");
    link->set_offset(7);
    link->set_length(5);
    link->set_value("https://пример.рф");
    auto* button = m.mutable_keyboard()->mutable_inline_()->add_rows()->add_buttons();
    button->set_text("Да");
    button->set_callback_data("yes");
    // These two repeat the message's own chat and seq. The stored JSON leaves them out, and
    // loading fills them in again from the row.
    m.mutable_post_meta()->set_chat_id(3);
    m.mutable_post_meta()->set_seq(10);
    m.mutable_post_meta()->set_thread_chat_id(70);
    m.mutable_post_meta()->set_thread_seq(80);
    m.mutable_post_meta()->set_comments_count(9);
    auto* a = m.mutable_attachment();
    a->set_file_id("file-1");
    a->set_name("кот.jpg");
    a->set_mime("image/jpeg");
    a->set_size(1234);
    a->set_width(640);
    a->set_height(480);
    // An explicit zero, which is still written out as "durationMs":0 in the stored attachment.
    a->set_duration_ms(0);
    a->set_key("S2V5");
    // Raw bytes, not text: the stored JSON carries them as base64, "AQI=".
    a->set_thumb(std::string("\x01\x02", 2));
    // There is no column for this, so the expected message in the round-trip test has it cleared.
    m.mutable_forwarded_from()->set_from_account_id(5);
    return m;
}

TEST_F(LocalDbTest, AMessageRoundTripsThroughItsStoredForms) {
    auto db = open();
    const v1::Message m = richMessage();
    db->upsertMessage(m);

    Raw raw(path, kKey);
    // 1'700'000'000 seconds and 999'999'999 nanoseconds become 1700000000999 ms: the rest of the
    // last millisecond is dropped, not rounded up. The next two numbers are the edited and deleted
    // flags, the last is the kind.
    EXPECT_EQ(raw.column("SELECT created_ms || ',' || edited || ',' || deleted || ',' || kind FROM messages"),
              QStringList{"1700000000999,1,0,2"});
    // The leading "j" marks the JSON form and tells it apart from the older bar-separated text in
    // the same column. Entities and keyboard carry the mark too, while post_meta does not. The
    // exact text is checked because files already on disk have to stay readable.
    EXPECT_EQ(raw.column("SELECT attachment FROM messages"),
              QStringList{R"(j{"fileId":"file-1","name":"кот.jpg","mime":"image/jpeg","size":1234,"width":640,)"
                          R"("height":480,"durationMs":0,"key":"S2V5","thumb":"AQI="})"});
    EXPECT_EQ(raw.column("SELECT entities FROM messages"),
              QStringList{R"(j[{"type":"bold","offset":0,"length":6,"value":""},)"
                          R"({"type":"text_link","offset":7,"length":5,"value":"https://пример.рф"}])"});
    EXPECT_EQ(raw.column("SELECT keyboard FROM messages"),
              QStringList{R"(j{"inline":{"rows":[{"buttons":[{"text":"Да","callbackData":"yes"}]}]}})"});
    EXPECT_EQ(raw.column("SELECT post_meta FROM messages"), QStringList{R"({"threadChatId":70,"threadSeq":80,"comments":9})"});

    // Starts from the original and applies the known losses one by one, so any other difference
    // makes the comparison fail.
    v1::Message expected = m;
    expected.mutable_created_at()->set_nanos(999'000'000);
    *expected.mutable_edited_at() = expected.created_at(); // only "edited" is kept
    expected.clear_forwarded_from();
    const auto model = db->load();
    const v1::Message& loaded = model.messages[3][10];
    EXPECT_TRUE(same(loaded, expected)) << loaded.DebugString();
}

TEST_F(LocalDbTest, AMessageWrittenAgainWithoutExtrasLosesThem) {
    auto db = open();
    db->upsertMessage(richMessage());
    // Same chat and seq as the rich message, so this overwrites its row. Fields absent from the
    // new message must clear their columns; an update that skipped them would leave the old
    // attachment or keyboard on a plain text.
    v1::Message bare = textMessage(3, 10, "bare");
    db->upsertMessage(bare);
    const auto loaded = db->load().messages[3][10];
    EXPECT_FALSE(loaded.has_attachment());
    EXPECT_FALSE(loaded.has_keyboard());
    EXPECT_FALSE(loaded.has_post_meta());
    EXPECT_EQ(loaded.entities_size(), 0);
    EXPECT_FALSE(loaded.has_reply_to_seq());
    EXPECT_FALSE(loaded.has_edited_at());
    EXPECT_FALSE(loaded.deleted());
}

TEST_F(LocalDbTest, TheOlderBarAttachmentFormStillReads) {
    // The old order is id, name, mime, size, width, height, duration, key, and missing trailing
    // parts read as empty or 0. Numbers must be whole integers: in the third case "12x" and "4.5"
    // give 0, while "-3" is taken as it stands.
    const struct {
        const char* stored;
        const char *fileId, *name, *mime;
        qint64 size;
        int width, height, duration;
        const char* key;
    } cases[] = {
        {"abc|photo.jpg", "abc", "photo.jpg", "", 0, 0, 0, 0, ""},
        {"f|n.png|image/png|12|640|480|1500|a2V5", "f", "n.png", "image/png", 12, 640, 480, 1500, "a2V5"},
        {"f|n|m|12x|-3|4.5", "f", "n", "m", 0, -3, 0, 0, ""},
        {"only-id", "only-id", "", "", 0, 0, 0, 0, ""},
    };
    auto db = open();
    Raw raw(path, kKey);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        // Writes the column directly because LocalDb now stores the JSON form. Replacing the same
        // row each time leaves one message for the next load.
        zuno::Statement st(raw.db.get(),
                           "INSERT OR REPLACE INTO messages (chat_id, seq, sender_id, created_ms, attachment) "
                           "VALUES (1, 1, 2, 0, ?)");
        st.bindAll(c.stored);
        st.run();
        const auto a = db->load().messages[1][1].attachment();
        EXPECT_EQ(a.file_id(), c.fileId);
        EXPECT_EQ(a.name(), c.name);
        EXPECT_EQ(a.mime(), c.mime);
        EXPECT_EQ(a.size(), c.size);
        EXPECT_EQ(a.width(), c.width);
        EXPECT_EQ(a.height(), c.height);
        EXPECT_EQ(a.duration_ms(), c.duration);
        EXPECT_EQ(a.key(), c.key);
    }
}

TEST_F(LocalDbTest, ADamagedJsonColumnCostsOnlyThatColumn) {
    // The damage is of two kinds: JSON cut short, and complete JSON of the wrong shape, such as a
    // number where a string belongs. Both must cost one column and one log line.
    const struct {
        const char* column;
        const char* stored;
        const char* line;
    } cases[] = {
        {"attachment", R"(j{"fileId":"f","key":"SECRET-KEY-1)", "zuno.LocalDb: аттачмент не читается: "},
        {"attachment", R"(j{"fileId":7})", "zuno.LocalDb: аттачмент не читается: "},
        {"post_meta", R"({"threadChatId":)", "zuno.LocalDb: post_meta не читается: "},
        {"entities", R"(j[{"type":"bold","offset":0,"length":2},{"type":5}])", "zuno.LocalDb: entities не читаются: "},
        {"keyboard", R"(j{"rows":[]})", "zuno.LocalDb: клавиатура не читается: "},
    };
    auto db = open();
    Raw raw(path, kKey);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.column);
        // Restores the whole row in each round, so a single column is damaged at a time. The
        // neighbouring message shows that loading goes on past the bad row.
        db->upsertMessage(richMessage());
        db->upsertMessage(textMessage(3, 11, "next row"));
        zuno::Statement st(raw.db.get(),
                           (std::string("UPDATE messages SET ") + c.column + " = ? WHERE seq = 10").c_str());
        st.bindAll(c.stored);
        st.run();

        // Installed after the writes, so the single expected line comes from load().
        LogCapture log;
        const auto model = db->load();
        ASSERT_EQ(LogCapture::lines().size(), 1);
        EXPECT_TRUE(LogCapture::lines()[0].startsWith(QString::fromUtf8(c.line))) << LogCapture::lines()[0].toStdString();
        // The attachment column holds the file's key, and the damaged text contains one. The
        // parser's message may be logged, but not the stored value.
        EXPECT_FALSE(LogCapture::lines()[0].contains(QStringLiteral("SECRET")));

        const v1::Message& m = model.messages[3][10];
        EXPECT_EQ(m.text(), "Жирный текст");
        EXPECT_EQ(m.has_attachment(), std::string(c.column) != "attachment");
        EXPECT_EQ(m.has_post_meta(), std::string(c.column) != "post_meta");
        EXPECT_EQ(m.has_keyboard(), std::string(c.column) != "keyboard");
        // Entities read before the damaged element stay.
        EXPECT_EQ(m.entities_size(), std::string(c.column) == "entities" ? 1 : 2);
        EXPECT_EQ(model.messages[3][11].text(), "next row");
    }
}

TEST_F(LocalDbTest, UnknownEnumNumbersFallBack) {
    auto db = open();
    Raw raw(path, kKey);
    // 4294967298 = 2^32 + 2: cut to an int it would pass for a known value.
    raw.exec("INSERT INTO chats (id, type) VALUES (1, 99), (2, -1), (3, 3), (4, 4294967298);"
             "INSERT INTO messages (chat_id, seq, sender_id, created_ms, kind) VALUES (1, 1, 1, 0, 42), (1, 2, 1, 0, -5), "
             "(1, 3, 1, 0, 11), (1, 4, 1, 0, 4294967298);"
             "INSERT INTO peers (chat_id, account_id, account_type) VALUES (1, 5, 17), (3, 6, 2), (4, 7, 4294967298);");
    // Unknown numbers become private chats, text messages and unspecified accounts, while 3, 11
    // and 2 are known values and must survive. The check has to be made on the full 64-bit number
    // before it is narrowed.
    const auto model = db->load();
    EXPECT_EQ(model.chats[1].type(), v1::CHAT_TYPE_PRIVATE);
    EXPECT_EQ(model.chats[2].type(), v1::CHAT_TYPE_PRIVATE);
    EXPECT_EQ(model.chats[3].type(), v1::CHAT_TYPE_CHANNEL);
    EXPECT_EQ(model.chats[4].type(), v1::CHAT_TYPE_PRIVATE);
    EXPECT_EQ(model.messages[1][1].kind(), v1::MESSAGE_KIND_TEXT);
    EXPECT_EQ(model.messages[1][2].kind(), v1::MESSAGE_KIND_TEXT);
    EXPECT_EQ(model.messages[1][3].kind(), v1::MESSAGE_KIND_LOCATION);
    EXPECT_EQ(model.messages[1][4].kind(), v1::MESSAGE_KIND_TEXT);
    EXPECT_EQ(model.peers[1].type(), v1::ACCOUNT_TYPE_UNSPECIFIED);
    EXPECT_EQ(model.peers[3].type(), v1::ACCOUNT_TYPE_BOT);
    EXPECT_EQ(model.peers[4].type(), v1::ACCOUNT_TYPE_UNSPECIFIED);
}

// ---- Chats, pins, peers, read states, reactions ----

TEST_F(LocalDbTest, OnlySetPinnedWritesThePin) {
    auto db = open();
    db->upsertChat(chat(1, "a"));
    db->setPinned(1, 15);
    auto renamed = chat(1, "renamed", 20);
    renamed.set_member_count(3);
    // Updates an existing row whose pin was set separately. Replacing the whole row would drop the
    // pin, because a Chat written this way doesn't carry it.
    db->upsertChat(renamed);
    auto model = db->load();
    EXPECT_EQ(model.pinnedSeqs.value(1), 15);
    EXPECT_EQ(model.chats[1].title(), "renamed");
    EXPECT_EQ(model.chats[1].member_count(), 3);

    // An empty optional removes the pin, so the chat leaves pinnedSeqs altogether instead of
    // staying there with 0.
    db->setPinned(1, std::nullopt);
    db->setPinned(2, 5); // no row is made for an unknown chat
    model = db->load();
    EXPECT_FALSE(model.pinnedSeqs.contains(1));
    EXPECT_FALSE(model.chats.contains(2));
}

TEST_F(LocalDbTest, PeersReadStatesAndHiddenChatsRoundTrip) {
    auto db = open();
    v1::Account peer;
    peer.set_id(8);
    peer.set_type(v1::ACCOUNT_TYPE_BOT);
    peer.set_username("helper_bot");
    peer.set_display_name("Помощник");
    peer.set_avatar_file_id("av");
    // Peers are filed under the chat, not the account: account 8 is later found as peers[4].
    db->upsertPeer(4, peer);
    v1::ReadState rs;
    rs.set_chat_id(4);
    rs.set_account_id(8);
    rs.set_delivered_seq(10);
    rs.set_read_seq(9);
    db->upsertReadState(rs);
    db->hideChat(4);
    db->hideChat(5);
    db->unhideChat(5);

    auto model = db->load();
    EXPECT_TRUE(same(model.peers[4], peer));
    EXPECT_TRUE(same(model.readStates[4][8], rs));
    EXPECT_EQ(model.hiddenChats, QSet<qint64>{4});
    // The separate reader must agree with the full load. Chat 5, hidden and then shown again, is
    // in neither.
    EXPECT_EQ(db->loadHiddenChats(), QSet<qint64>{4});

    // Removes the chat's last read state. The outer map must then be empty, without an entry for
    // chat 4 that holds nothing.
    db->deleteReadState(4, 8);
    EXPECT_TRUE(db->load().readStates.isEmpty());
}

TEST_F(LocalDbTest, ReactionsGroupByEmojiInAscendingOrder) {
    auto db = open();
    v1::MessageReactions r;
    r.set_chat_id(1);
    r.set_seq(2);
    auto* thumbs = r.add_groups();
    thumbs->set_emoji("👍");
    thumbs->add_account_ids(7);
    thumbs->add_account_ids(5);
    auto* heart = r.add_groups();
    heart->set_emoji("❤");
    heart->add_account_ids(3);
    // The heart goes in second but comes out first: its UTF-8 bytes begin with E2 and those of the
    // thumb with F0, so ascending order puts it ahead.
    db->replaceReactions(r);

    const auto loaded = db->load().reactions[1][2];
    EXPECT_EQ(loaded.chat_id(), 1);
    EXPECT_EQ(loaded.seq(), 2);
    ASSERT_EQ(loaded.groups_size(), 2);
    EXPECT_EQ(loaded.groups(0).emoji(), "❤");
    EXPECT_EQ(std::vector<qint64>(loaded.groups(0).account_ids().begin(), loaded.groups(0).account_ids().end()),
              std::vector<qint64>{3});
    EXPECT_EQ(loaded.groups(1).emoji(), "👍");
    auto ids = std::vector<qint64>(loaded.groups(1).account_ids().begin(), loaded.groups(1).account_ids().end());
    // The order of accounts within a group isn't part of what is tested, so the ids are sorted
    // before comparing.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<qint64>{5, 7}));

    // A message without groups means that no reactions are left. The call must delete the old rows
    // and add none, and load() must not keep an empty entry.
    v1::MessageReactions none;
    none.set_chat_id(1);
    none.set_seq(2);
    db->replaceReactions(none);
    EXPECT_TRUE(db->load().reactions.isEmpty());
}

// ---- Search ----

TEST_F(LocalDbTest, SearchTreatsLikeCharactersLiterally) {
    auto db = open();
    // The titles come with near misses. If % and _ worked as wildcards, "50%" would also find "500
    // club" and "50 cent", and "a_b" would find "axb team".
    const char* titles[] = {"Cost 50% off", "500 club", "50 cent", "a_b team", "axb team", R"(back\slash)", "backslash",
                            "ABC caps"};
    qint64 id = 0;
    for (const char* t : titles) {
        ++id;
        db->upsertChat(chat(id, t, id));
        // Time grows with the id just as last_seq does, so both searches must return their hits in
        // the same order and one expected list serves for both. For "50" the ids are 3, 2, 1.
        db->upsertMessage(textMessage(100, id, t, 1000 * id));
    }
    const struct {
        QString query;
        QStringList titles; // by last_seq, highest first
    } cases[] = {
        {QStringLiteral("50%"), {"Cost 50% off"}},
        {QStringLiteral("a_b"), {"a_b team"}},
        {QStringLiteral("\\"), {R"(back\slash)"}},
        {QStringLiteral("k\\s"), {R"(back\slash)"}},
        {QStringLiteral("abc"), {"ABC caps"}},
        {QStringLiteral("%"), {"Cost 50% off"}},
        {QStringLiteral("_"), {"a_b team"}},
        {QStringLiteral("50"), {"50 cent", "500 club", "Cost 50% off"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query.toStdString());
        QStringList chats, texts;
        for (const auto& hit : db->searchChats(c.query))
            chats << hit.title;
        for (const auto& hit : db->searchMessages(c.query))
            texts << hit.text;
        EXPECT_EQ(chats, c.titles);
        EXPECT_EQ(texts, c.titles); // created_ms follows the same order
    }
}

TEST_F(LocalDbTest, SearchKeepsTheBestTwentyChatsAndFiftyNewestMessages) {
    auto db = open();
    std::vector<v1::Message> messages;
    // The counter serves as chat id, last_seq and time offset at once, so the expected cut-offs
    // can be read straight from the ids.
    for (int i = 1; i <= 60; ++i) {
        db->upsertChat(chat(i, "match " + std::to_string(i), i));
        messages.push_back(textMessage(1, i, "match " + std::to_string(i), 1'000'000 + i));
    }
    // Index 59 is the message with seq 60. It must not take up one of the fifty places: the hits
    // run from 59 down to 10, not from 59 to 11.
    messages[59].set_deleted(true); // the newest is deleted
    db->upsertMessages(messages);

    // The upper-case query must match lower-case titles. Of 60 matching chats, the twenty with the
    // highest last_seq remain, 60 down to 41.
    const auto chats = db->searchChats(QStringLiteral("MATCH"));
    ASSERT_EQ(chats.size(), 20);
    EXPECT_EQ(chats.front().chatId, 60);
    EXPECT_EQ(chats.back().chatId, 41);

    const auto hits = db->searchMessages(QStringLiteral("match"));
    ASSERT_EQ(hits.size(), 50);
    EXPECT_EQ(hits.front().seq, 59);
    EXPECT_EQ(hits.back().seq, 10);
    EXPECT_EQ(hits.front().chatId, 1);
    // Message 59 was created at 1'000'000 + 59 ms, and the search hit gives that moment as a local
    // time.
    EXPECT_EQ(hits.front().createdAt, QDateTime::fromMSecsSinceEpoch(1'000'059));
    EXPECT_EQ(hits.front().createdAt.timeSpec(), Qt::LocalTime);
}

// ---- Meta, contacts, drafts ----

TEST_F(LocalDbTest, MetaFactsRoundTrip) {
    auto db = open();
    // A fresh file answers with no value, which callers can tell from a stored 0 or an empty list.
    EXPECT_EQ(db->loadCursor(), std::nullopt);
    EXPECT_EQ(db->loadServerEpoch(), std::nullopt);
    EXPECT_EQ(db->loadContacts(), std::nullopt);

    // This is 2^53 + 1, the first whole number a double can't hold. Passing through one anywhere
    // on the way would return a value one lower.
    db->saveCursor(9'007'199'254'740'993);
    db->saveServerEpoch(QStringLiteral("epoch-2"));
    EXPECT_EQ(db->loadCursor(), 9'007'199'254'740'993);
    EXPECT_EQ(db->loadServerEpoch(), QStringLiteral("epoch-2"));

    // Text with trailing letters counts as no cursor at all. Reading the leading digits would
    // yield a cursor of 12 that nobody stored.
    db->executeMeta(QStringLiteral("cursor"), QStringLiteral("12abc"));
    EXPECT_EQ(db->loadCursor(), std::nullopt);
    db->saveServerEpoch(QString());
    EXPECT_EQ(db->loadServerEpoch(), std::nullopt);

    db->executeMeta(QStringLiteral("muted_chats"), QStringLiteral("1,2,x,3"));
    const auto rows = db->queryMeta(QStringLiteral("SELECT value FROM meta WHERE key = 'muted_chats'"));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].value(QStringLiteral("value")).toString(), QStringLiteral("1,2,x,3"));
}

TEST_F(LocalDbTest, QueryMetaRefusesStatementsThatWrite) {
    auto db = open();
    db->saveCursor(5);
    // The second text starts with a harmless SELECT, so looking at the first statement alone would
    // not be enough. The last one contains no statement, and that is refused too.
    for (const char* sql : {"DELETE FROM meta", "SELECT value FROM meta; DELETE FROM meta", "DROP TABLE meta",
                            "INSERT INTO meta VALUES ('a', 'b')", ""}) {
        SCOPED_TRACE(sql);
        EXPECT_THROW(db->queryMeta(QString::fromUtf8(sql)), zuno::Error);
    }
    EXPECT_THROW(db->queryMeta(QStringLiteral("SELECT nonsense FROM nowhere")), zuno::DatabaseError);
    // The refusals must come before anything runs: the cursor, itself a meta row, is still there.
    EXPECT_EQ(db->loadCursor(), 5);
}

TEST_F(LocalDbTest, AMetaValueIsReadByItsKeyAsAValueNeverAsSql) {
    auto db = open();
    EXPECT_EQ(readMetaValue(*db, QStringLiteral("live_locations_started:1")), std::nullopt);
    db->executeMeta(QStringLiteral("live_locations_started:1"), QStringLiteral("10:77"));
    // The key contains a quote, which works when it is bound as a parameter but would break a
    // query built by joining text.
    db->executeMeta(QStringLiteral("it's"), QStringLiteral("quoted"));
    EXPECT_EQ(readMetaValue(*db, QStringLiteral("live_locations_started:1")), QStringLiteral("10:77"));
    EXPECT_EQ(readMetaValue(*db, QStringLiteral("it's")), QStringLiteral("quoted"));
    // A key that would widen a formatted query matches no row.
    EXPECT_EQ(readMetaValue(*db, QStringLiteral("x' OR key LIKE 'live%")), std::nullopt);
}

TEST_F(LocalDbTest, ContactsRoundTripAndDamageIsLogged) {
    auto db = open();
    QList<v1::Account> accounts;
    for (int i = 1; i <= 3; ++i) {
        v1::Account a;
        a.set_id(i);
        a.set_username("user" + std::to_string(i));
        a.set_display_name("Имя " + std::to_string(i));
        accounts.append(a);
    }
    db->saveContacts(accounts);
    const auto loaded = db->loadContacts();
    ASSERT_TRUE(loaded);
    ASSERT_EQ(loaded->size(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(same((*loaded)[i], accounts[i]));
    // Saving an empty list is remembered as an empty list. It reads back as a value of size 0,
    // unlike the missing value of a file where contacts were never saved.
    db->saveContacts({});
    EXPECT_EQ(db->loadContacts()->size(), 0);

    // For either unreadable value the whole list is given up: loadContacts() returns no value and
    // logs one line instead of raising.
    for (const char* stored : {"***", "AAEC"}) {
        SCOPED_TRACE(stored);
        db->executeMeta(QStringLiteral("contacts"), QString::fromLatin1(stored));
        LogCapture log;
        EXPECT_EQ(db->loadContacts(), std::nullopt);
        ASSERT_EQ(LogCapture::lines().size(), 1);
        EXPECT_TRUE(LogCapture::lines()[0].startsWith(QStringLiteral("zuno.LocalDb: load contacts: ")));
    }
}

TEST_F(LocalDbTest, ComposerDraftRowsRoundTrip) {
    auto db = open();
    v1::ComposerDraft draft;
    draft.set_text("черновик");
    draft.set_reply_to_seq(3);
    db->saveComposerDraft(1, 4, 2, true, draft);
    // No content is not the same as an empty draft: it must come back as a missing value, while
    // the revision and version are kept.
    db->saveComposerDraft(2, 1, 1, false, std::nullopt);

    auto rows = db->loadComposerDrafts();
    // The order of the rows isn't part of what is tested, so they are sorted by chat before being
    // compared by index.
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.chatId < b.chatId; });
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].revision, 4);
    EXPECT_EQ(rows[0].version, 2);
    EXPECT_TRUE(rows[0].dirty);
    ASSERT_TRUE(rows[0].content);
    v1::ComposerDraft back;
    // The content column holds the serialised protobuf message, which the reader returns as bytes
    // for the caller to parse.
    ASSERT_TRUE(back.ParseFromArray(rows[0].content->constData(), int(rows[0].content->size())));
    EXPECT_TRUE(same(back, draft));
    EXPECT_FALSE(rows[1].dirty);
    EXPECT_EQ(rows[1].content, std::nullopt);
}

// ---- Deleting, wiping, failures ----

void fillChat(LocalDb& db, qint64 chatId) {
    // Puts a row for the chat into every table except meta. Outside a Page each of these writers
    // is a transaction of its own; inside one they share the page's. The account is 2 in each row
    // that has one, and later cases rely on that.
    db.upsertChat(chat(chatId, "chat"));
    db.upsertMessage(textMessage(chatId, 1, "m"));
    v1::ReadState rs;
    rs.set_chat_id(chatId);
    rs.set_account_id(2);
    db.upsertReadState(rs);
    v1::MessageReactions r;
    r.set_chat_id(chatId);
    r.set_seq(1);
    r.add_groups()->set_emoji("🔥");
    r.mutable_groups(0)->add_account_ids(2);
    db.replaceReactions(r);
    v1::Account peer;
    peer.set_id(2);
    db.upsertPeer(chatId, peer);
    db.hideChat(chatId);
    db.saveComposerDraft(chatId, 1, 1, false, std::nullopt);
}

int rowsOf(const zuno::LoadedModel& m, qint64 chatId) {
    // Counts in how many of six maps and sets the chat appears, from 0 to 6, not how many rows it
    // has. Composer drafts are not part of the loaded model, so the tests check them separately.
    return int(m.chats.contains(chatId)) + int(m.messages.contains(chatId)) + int(m.readStates.contains(chatId)) +
           int(m.reactions.contains(chatId)) + int(m.peers.contains(chatId)) + int(m.hiddenChats.contains(chatId));
}

TEST_F(LocalDbTest, DeleteChatRemovesEveryRowOfThatChatOnly) {
    auto db = open();
    fillChat(*db, 1);
    fillChat(*db, 2);
    db->deleteChat(1);
    const auto model = db->load();
    EXPECT_EQ(rowsOf(model, 1), 0);
    EXPECT_EQ(rowsOf(model, 2), 6);
    const auto drafts = db->loadComposerDrafts();
    ASSERT_EQ(drafts.size(), 1);
    EXPECT_EQ(drafts[0].chatId, 2);
}

TEST_F(LocalDbTest, ClearAllEmptiesEveryTable) {
    auto db = open();
    fillChat(*db, 1);
    // The cursor lives in meta, which fillChat leaves empty. Without this row the test couldn't
    // tell whether clearAll reaches that table.
    db->saveCursor(10);
    db->clearAll();
    const auto model = db->load();
    EXPECT_EQ(rowsOf(model, 1), 0);
    EXPECT_EQ(db->loadCursor(), std::nullopt);
    EXPECT_TRUE(db->loadComposerDrafts().isEmpty());
}

TEST_F(LocalDbTest, AWriterThatFailsPartWayLeavesTheOldStateWhole) {
    auto db = open();
    fillChat(*db, 1);
    // Also gives the clearAll case something to fail on: a BEFORE DELETE trigger fires per deleted
    // row, so with an empty meta table it would never run.
    db->saveCursor(10);
    Raw raw(path, kKey);
    // Each trigger makes one statement in the middle of a writer fail.
    const struct {
        const char* name;
        const char* trigger;
        std::function<void(LocalDb&)> write;
    } cases[] = {
        {"deleteChat", "CREATE TRIGGER boom BEFORE DELETE ON peers BEGIN SELECT RAISE(ABORT, 'disk full'); END",
         [](LocalDb& d) { d.deleteChat(1); }},
        {"clearAll", "CREATE TRIGGER boom BEFORE DELETE ON meta BEGIN SELECT RAISE(ABORT, 'disk full'); END",
         [](LocalDb& d) { d.clearAll(); }},
        {"replaceReactions",
         "CREATE TRIGGER boom BEFORE INSERT ON reactions WHEN NEW.emoji = 'x' BEGIN SELECT RAISE(ABORT, 'disk full'); END",
         [](LocalDb& d) {
             // "ok" is stored before "x" aborts. Without one transaction around the whole
             // replacement, the old reaction would be gone and "ok" left in its place.
             v1::MessageReactions r;
             r.set_chat_id(1);
             r.set_seq(1);
             r.add_groups()->set_emoji("ok");
             r.mutable_groups(0)->add_account_ids(9);
             r.add_groups()->set_emoji("x");
             r.mutable_groups(1)->add_account_ids(9);
             d.replaceReactions(r);
         }},
        {"upsertMessages",
         "CREATE TRIGGER boom BEFORE INSERT ON messages WHEN NEW.seq = 3 BEGIN SELECT RAISE(ABORT, 'disk full'); END",
         [](LocalDb& d) {
             // Seq 2 goes in before seq 3 fails, so the check for a single message shows that the
             // first insert was undone as well.
             const v1::Message batch[] = {textMessage(1, 2, "two"), textMessage(1, 3, "three")};
             d.upsertMessages(batch);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        raw.exec(c.trigger);
        // None of these writers raises: the call returns normally and the failure shows in the
        // unchanged rows. The trigger is dropped before loading because the next case uses the
        // same name.
        c.write(*db);
        raw.exec("DROP TRIGGER boom");
        const auto model = db->load();
        EXPECT_EQ(rowsOf(model, 1), 6);
        EXPECT_EQ(model.messages[1].size(), 1);
        ASSERT_EQ(model.reactions[1][1].groups_size(), 1);
        EXPECT_EQ(model.reactions[1][1].groups(0).emoji(), "🔥");
        EXPECT_EQ(db->loadCursor(), 10);
        EXPECT_EQ(db->loadComposerDrafts().size(), 1);
    }
    db->deleteChat(1); // and with nothing in the way it works
    EXPECT_EQ(rowsOf(db->load(), 1), 0);
}

TEST_F(LocalDbTest, AFullDatabaseLosesNothingAlreadyStored) {
    auto db = open();
    std::vector<v1::Message> first;
    for (int i = 1; i <= 200; ++i)
        first.push_back(textMessage(1, i, std::string(100, 'a')));
    db->upsertMessages(first);

    // The page limit belongs to a connection, not to the file, so it has to be set on LocalDb's
    // own handle; setting it through Raw would have no effect here.
    sqlite3* handle = db->nativeHandle();
    zuno::execSql(handle, "PRAGMA max_page_count = 1"); // clamps to the current size
    std::vector<v1::Message> more;
    // Two hundred texts of 2000 characters are far more than the free space in the existing pages,
    // so the batch must run out of room part-way.
    for (int i = 201; i <= 400; ++i)
        more.push_back(textMessage(1, i, std::string(2000, 'b')));
    db->upsertMessages(more);                              // all or nothing
    db->upsertMessage(textMessage(2, 1, std::string(50'000, 'c'))); // silent
    db->saveCursor(77);
    // Unlike the writers above, executeMeta reports the same condition to its caller as an
    // exception.
    EXPECT_THROW(db->executeMeta(QStringLiteral("default_emoji_index_v1"), QString(60'000, u'x')), zuno::DatabaseError);

    auto model = db->load();
    ASSERT_EQ(model.messages[1].size(), 200);
    EXPECT_EQ(model.messages[1][200].text(), std::string(100, 'a'));
    EXPECT_FALSE(model.messages.contains(2));

    // Lifting the limit is enough: the same batch goes in on the same connection, so the refused
    // transaction can't have stayed open.
    zuno::execSql(handle, "PRAGMA max_page_count = 1073741823");
    db->upsertMessages(more);
    EXPECT_EQ(db->load().messages[1].size(), 400);
}

// ---- Pages ----

TEST_F(LocalDbTest, APageStoresAllItsWritesOrNone) {
    auto db = open();
    fillChat(*db, 1);
    {
        // While the page is alive, the writers called on this database join its transaction
        // instead of starting their own. Nothing is kept until commit() returns.
        LocalDb::Page page(*db);
        fillChat(*db, 2);
        page.commit();
    }
    EXPECT_EQ(rowsOf(db->load(), 2), 6);

    Raw raw(path, kKey);
    // One writer in the middle of the page fails; silent or raising, the page fails.
    const struct {
        const char* name;
        const char* trigger;
        const char* named; // the failing writer, as the error names it
        std::function<void(LocalDb&)> write;
    } cases[] = {
        {"silent", "CREATE TRIGGER boom BEFORE INSERT ON messages WHEN NEW.seq = 3 BEGIN SELECT RAISE(ABORT, 'disk full'); END",
         "message page",
         [](LocalDb& d) {
             const v1::Message rows[] = {textMessage(3, 2, "secret two"), textMessage(3, 3, "secret three")};
             d.upsertMessages(rows);
         }},
        {"raising", "CREATE TRIGGER boom BEFORE DELETE ON read_states BEGIN SELECT RAISE(ABORT, 'disk full'); END",
         "read state removal", [](LocalDb& d) { EXPECT_THROW(d.deleteReadState(1, 2), zuno::DatabaseError); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        raw.exec(c.trigger);
        LogCapture log;
        {
            LocalDb::Page page(*db);
            db->upsertChat(chat(3, "three"));
            // In the raising case the exception is caught inside the write itself. The page must
            // remember the failure anyway, since the code around it carries on as if nothing had
            // happened.
            c.write(*db);
            db->upsertPeer(3, v1::Account()); // after the failure: lost with the page
            try {
                page.commit();
                ADD_FAILURE() << "the page committed";
            } catch (const zuno::DatabaseError& e) {
                // The error names the writer that failed and adds SQLite's reason, although it
                // comes out of commit(), after a later writer has run.
                EXPECT_TRUE(e.text().startsWith(QString::fromUtf8(c.named))) << e.text().toStdString();
                EXPECT_TRUE(e.text().contains(QStringLiteral("disk full")));
            }
        }
        raw.exec("DROP TRIGGER boom");
        const auto model = db->load();
        EXPECT_EQ(rowsOf(model, 3), 0);
        EXPECT_EQ(rowsOf(model, 1), 6);
        EXPECT_FALSE(log.all().contains(QStringLiteral("secret")));
    }

    {
        // Left without commit(), so its destructor has to undo the write and end the transaction.
        // Otherwise the next writer would still be running inside it.
        LocalDb::Page notCommitted(*db);
        db->upsertChat(chat(4, "four"));
    }
    EXPECT_FALSE(db->load().chats.contains(4));
    db->upsertChat(chat(4, "four")); // outside a page each writer is its own transaction again
    EXPECT_TRUE(db->load().chats.contains(4));
}

TEST_F(LocalDbTest, AHeldWriteLockRefusesThePageAndSilentWritersLogWithoutValues) {
    auto db = open();
    // Set on LocalDb's own connection, as the timeout applies to the side that waits and not to
    // the one holding the lock.
    sqlite3_busy_timeout(db->nativeHandle(), 50); // the real wait is three seconds
    Raw raw(path, kKey);
    // With a write-ahead log this keeps other writers out but still lets readers in.
    raw.exec("BEGIN EXCLUSIVE");
    LogCapture log;
    // The page takes the write lock when it is constructed. A refusal therefore comes before any
    // of its writes, and there is no page to commit.
    EXPECT_THROW(LocalDb::Page page(*db), zuno::DatabaseError);
    db->upsertMessage(textMessage(1, 1, "secret words"));
    EXPECT_TRUE(log.all().contains(QStringLiteral("zuno.LocalDb: message not stored: ")));
    EXPECT_TRUE(log.all().contains(QStringLiteral("locked")));
    EXPECT_FALSE(log.all().contains(QStringLiteral("secret")));
    raw.exec("ROLLBACK");

    LocalDb::Page page(*db);
    // A second page on the same database is a misuse and raises StateError, not a database error.
    // The outer page is unharmed: the write after it is stored by the commit.
    EXPECT_THROW(LocalDb::Page nested(*db), zuno::StateError);
    db->upsertMessage(textMessage(1, 1, "secret words"));
    page.commit();
    EXPECT_EQ(db->load().messages[1].size(), 1);
}

// A lock another program holds, or a file that may not grow, refuses a silent
// write at once (it used to wait three seconds on the event loop for the lock);
// the listener hears SQLite's reason, and the same write goes through afterwards.
TEST_F(LocalDbTest, ARefusedWriteReturnsAtOnceAndTellsTheListenerWhy) {
    auto db = open();
    fillChat(*db, 1);
    const struct {
        const char* name;
        int code;
        std::function<std::function<void()>(LocalDb&)> start; // returns what ends it
    } cases[] = {
        // First: the rows freed by the cases after it would give it room.
        {"full", SQLITE_FULL,
         [](LocalDb& d) -> std::function<void()> {
             zuno::execSql(d.nativeHandle(), "PRAGMA max_page_count = 1"); // clamps to the current size
             return [&d] { zuno::execSql(d.nativeHandle(), "PRAGMA max_page_count = 1073741823"); };
         }},
        {"locked", SQLITE_BUSY,
         [this](LocalDb&) -> std::function<void()> {
             // std::function needs a callable that can be copied, hence the shared pointer. It
             // also keeps the connection, and with it the lock, alive until the returned function
             // has run.
             auto raw = std::make_shared<Raw>(path, kKey);
             raw->exec("BEGIN EXCLUSIVE");
             return [raw] { raw->exec("ROLLBACK"); };
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> refusals;
        // The listener captures this round's vector by reference and is replaced in the next
        // round, so no write may be refused between the two.
        db->setRefusalListener([&](int code) { refusals.push_back(code & 0xff); });
        const auto release = c.start(*db);
        QElapsedTimer waited;
        waited.start();
        // Twenty thousand characters need new pages, so the free space in the existing ones cannot
        // let the write through under the page limit.
        db->upsertMessage(textMessage(2, 1, std::string(20'000, 'a')));
        EXPECT_LT(waited.elapsed(), 1000) << "an upper bound only";
        // One refused write gives exactly one report, so a retry or a second notification inside
        // the writer would show here.
        EXPECT_EQ(refusals, std::vector<int>{c.code});
        EXPECT_FALSE(db->load().messages.contains(2));

        release();
        db->upsertMessage(textMessage(2, 1, std::string(20'000, 'a')));
        EXPECT_EQ(db->load().messages[2].size(), 1);
        EXPECT_EQ(refusals.size(), 1u);
        // Clears the way for the next round, which again expects chat 2 to have no messages after
        // its refused write.
        db->deleteChat(2);
    }
}

TEST_F(LocalDbTest, APageWrittenAgainStoresTheSameRows) {
    auto db = open();
    const auto write = [&] {
        LocalDb::Page page(*db);
        // Stores seq 1, and the batch below adds 2 and 3, so three messages must remain after both
        // runs. A writer that added rows instead of updating them would show up in the count or
        // fail on its key.
        fillChat(*db, 1);
        const v1::Message rows[] = {textMessage(1, 2, "two"), textMessage(1, 3, "three")};
        db->upsertMessages(rows);
        page.commit();
    };
    write();
    const auto once = db->load();
    write();
    const auto twice = db->load();
    ASSERT_EQ(twice.messages[1].size(), 3);
    for (const qint64 seq : {1, 2, 3})
        EXPECT_TRUE(same(once.messages[1][seq], twice.messages[1][seq])) << seq;
    EXPECT_TRUE(same(once.reactions[1][1], twice.reactions[1][1]));
    EXPECT_TRUE(same(once.readStates[1][2], twice.readStates[1][2]));
    EXPECT_TRUE(same(once.chats[1], twice.chats[1]));
    EXPECT_TRUE(same(once.peers[1], twice.peers[1]));
    EXPECT_EQ(once.hiddenChats, twice.hiddenChats);
}

TEST_F(LocalDbTest, AfterDisposeWritersDoNothingReadersAreEmptyAndTheRestRaise) {
    auto db = open();
    fillChat(*db, 1);
    db->dispose();
    // A second dispose must do nothing, so callers needn't track whether the first one has
    // happened.
    db->dispose();
    EXPECT_FALSE(db->isOpen());

    db->upsertChat(chat(2, "x"));
    db->upsertMessage(textMessage(2, 1, "x"));
    db->deleteChat(1);
    db->clearAll();
    db->saveCursor(1);
    db->saveContacts({});
    EXPECT_TRUE(db->load().chats.isEmpty());
    EXPECT_TRUE(db->loadHiddenChats().isEmpty());
    EXPECT_EQ(db->loadCursor(), std::nullopt);
    EXPECT_EQ(db->loadServerEpoch(), std::nullopt);
    EXPECT_EQ(db->loadContacts(), std::nullopt);
    EXPECT_TRUE(db->searchChats(QStringLiteral("c")).isEmpty());
    EXPECT_TRUE(db->searchMessages(QStringLiteral("m")).isEmpty());

    // These raise where the calls above stayed quiet. loadComposerDrafts is the one to remember:
    // the other loaders return nothing after dispose, but this one throws.
    const std::function<void()> raising[] = {
        [&] { db->loadComposerDrafts(); },
        [&] { db->queryMeta(QStringLiteral("SELECT value FROM meta WHERE key = 'cursor'")); },
        [&] { db->executeMeta(QStringLiteral("cursor"), QStringLiteral("1")); },
        [&] { db->deleteReadState(1, 2); },
        [&] { db->saveComposerDraft(1, 1, 1, false, std::nullopt); },
    };
    for (const auto& call : raising)
        EXPECT_THROW(call(), zuno::DatabaseError);

    // deleteChat and clearAll were both called on the disposed database. All six kinds of rows
    // being present shows that neither reached the file.
    EXPECT_EQ(rowsOf(open()->load(), 1), 6); // the file itself is untouched
}

} // namespace
