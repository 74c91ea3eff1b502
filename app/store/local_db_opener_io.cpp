#include "store/local_db_opener_io.h"

#include "core/secret_wipe.h"

#include "core/logging.h"

#include <QCoro/QCoroFuture>
#include <QtConcurrent>

#include <openssl/crypto.h>

#include <algorithm>


namespace zuno {

namespace {
constexpr char kCipherMemorySecurity[] = "PRAGMA cipher_memory_security = ON";
constexpr char kCipherVersion[] = "PRAGMA cipher_version;";
constexpr char kReadSchema[] = "SELECT count(*) FROM sqlite_master;";
constexpr char kBusyTimeout[] = "PRAGMA busy_timeout = 3000;";
constexpr char kJournalWal[] = "PRAGMA journal_mode = WAL;";
// With WAL a commit under NORMAL is atomic and in order, only not yet on disk: a
// power loss may take the last commits, and with them the cursor stored after their
// rows, so the next catch-up fetches them again. Writers of data found nowhere else
// raise it to FULL for their commit.
constexpr char kSyncNormal[] = "PRAGMA synchronous = NORMAL;";
// Each checkpoint syncs the log and the file on the thread that commits. At
// SQLite's 1000 pages a catch-up of 100,000 messages ran about 26, most of them
// copying the same index pages again; at 4000 (a log of up to 16 MB) it runs a
// handful (bench/catch_up_bench).
constexpr char kCheckpointPages[] = "PRAGMA wal_autocheckpoint = 4000;";

// Keys go through SQLCipher's key API, never into SQL text. The bytes are the
// same passphrase that a key pragma would carry, so files stay compatible.
struct KeyBytes {
    QByteArray bytes;
    explicit KeyBytes(const QString& key) : bytes(key.toUtf8()) {}
    explicit KeyBytes(QByteArray raw) : bytes(std::move(raw)) {}
    ~KeyBytes() { core::wipeSecret(bytes); }
};

// Our keys are 32 random bytes in hex. Given as SQLCipher's raw key (x'…') they
// skip its PBKDF2, which costs ~80 ms at every start and adds nothing to a key
// that is random already. Any other text stays a passphrase.
std::optional<KeyBytes> rawKeyOf(const QString& key) {
    static constexpr qsizetype kRawHexChars = 64;
    if (key.size() != kRawHexChars)
        return std::nullopt;
    const auto hex = [](char16_t c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); };
    if (!std::all_of(key.begin(), key.end(), [&](QChar c) { return hex(c.unicode()); }))
        return std::nullopt;
    return KeyBytes("x'" + key.toLatin1() + "'");
}

bool notADatabase(const DatabaseError& e) { return (e.code() & 0xff) == SQLITE_NOTADB; }

bool hasCipher(sqlite3* db) {
    Statement probe(db, kCipherVersion);
    return probe.step() && !probe.isNull(0);
}

// Filled by the opening job. The handle never sits in the future's result store,
// so nothing but its owner keeps the file open; if the waiting coroutine is gone,
// the job's reference closes it.
struct OpenSlot {
    DbHandle db;
    int code = SQLITE_OK;
    QString error;
};
} // namespace

void throwDatabaseError(sqlite3* db, int rc, const char* what) {
    QString text = QString::fromUtf8(what) + QStringLiteral(": ") +
                   QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)) +
                   QStringLiteral(" (%1)").arg(rc);
    throw DatabaseError(rc, text);
}

void execSql(sqlite3* db, const char* sql) {
    char* message = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        const QString text = QString::fromUtf8(message ? message : sqlite3_errstr(rc)) + QStringLiteral(" (%1)").arg(rc);
        sqlite3_free(message);
        throw DatabaseError(rc, text);
    }
}

Statement::Statement(sqlite3* db, const char* sql, Persistence persistence) : _db(db) {
    if (!db)
        throw DatabaseError(SQLITE_MISUSE, QStringLiteral("the local database is closed"));
    const unsigned flags = persistence == Persistence::kept ? SQLITE_PREPARE_PERSISTENT : 0;
    const int rc = sqlite3_prepare_v3(db, sql, -1, flags, &_stmt, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(_stmt);
        _stmt = nullptr;
        throwDatabaseError(db, rc, "prepare");
    }
}

Statement::~Statement() { sqlite3_finalize(_stmt); }

void Statement::_checkBind(int rc) {
    if (rc != SQLITE_OK)
        throwDatabaseError(_db, rc, "bind");
}

void Statement::_bindInt64(int index, qint64 value) { _checkBind(sqlite3_bind_int64(_stmt, index, value)); }

void Statement::bind(int index, std::string_view utf8) {
    _checkBind(sqlite3_bind_text64(_stmt, index, utf8.data(), sqlite3_uint64(utf8.size()), SQLITE_TRANSIENT, SQLITE_UTF8));
}

void Statement::bindStatic(int index, std::string_view utf8) {
    // A null pointer would bind SQL null; an empty text stays a text.
    const char* bytes = utf8.data() ? utf8.data() : "";
    _checkBind(sqlite3_bind_text64(_stmt, index, bytes, sqlite3_uint64(utf8.size()), SQLITE_STATIC, SQLITE_UTF8));
}

void Statement::bindStatic(int index, const std::optional<std::string>& utf8) {
    if (utf8)
        bindStatic(index, std::string_view(*utf8));
    else
        bind(index, std::nullopt);
}

void Statement::bind(int index, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    bind(index, std::string_view(utf8.constData(), size_t(utf8.size())));
}

void Statement::bind(int index, std::nullopt_t) { _checkBind(sqlite3_bind_null(_stmt, index)); }

void Statement::bindBlob(int index, const QByteArray& bytes) {
    _checkBind(sqlite3_bind_blob64(_stmt, index, bytes.constData(), sqlite3_uint64(bytes.size()), SQLITE_TRANSIENT));
}

bool Statement::step() {
    const int rc = sqlite3_step(_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    throwDatabaseError(_db, rc, "step");
}

void Statement::run() {
    while (step()) {
    }
}

void Statement::reset() {
    sqlite3_reset(_stmt);
    sqlite3_clear_bindings(_stmt);
}

bool Statement::isNull(int column) const { return sqlite3_column_type(_stmt, column) == SQLITE_NULL; }

qint64 Statement::int64(int column) const { return sqlite3_column_int64(_stmt, column); }

std::optional<qint64> Statement::optionalInt64(int column) const {
    if (isNull(column))
        return std::nullopt;
    return int64(column);
}

std::string_view Statement::text(int column) const {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(_stmt, column));
    if (!p)
        return {};
    return {p, size_t(sqlite3_column_bytes(_stmt, column))};
}

QString Statement::qtext(int column) const {
    const std::string_view t = text(column);
    return QString::fromUtf8(t.data(), qsizetype(t.size()));
}

QByteArray Statement::blob(int column) const {
    const auto* p = static_cast<const char*>(sqlite3_column_blob(_stmt, column));
    return p ? QByteArray(p, sqlite3_column_bytes(_stmt, column)) : QByteArray();
}

int Statement::columnCount() const { return sqlite3_column_count(_stmt); }

QString Statement::columnName(int column) const { return QString::fromUtf8(sqlite3_column_name(_stmt, column)); }

int Statement::columnType(int column) const { return sqlite3_column_type(_stmt, column); }

double Statement::real(int column) const { return sqlite3_column_double(_stmt, column); }

namespace {

// Opens and keys the file (no key: plain SQLite) and reads its schema, where a wrong key shows.
DbHandle openKeyed(const QString& path, const KeyBytes* key) {
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    // Owned from here on, so every failure below closes the file again.
    DbHandle db(raw);
    if (rc != SQLITE_OK)
        throwDatabaseError(raw, rc, "open the database file");
    if (key) {
        const int krc = sqlite3_key(db.get(), key->bytes.constData(), int(key->bytes.size()));
        if (krc != SQLITE_OK)
            throwDatabaseError(db.get(), krc, "key the database");
        execSql(db.get(), kCipherMemorySecurity);
    }
    execSql(db.get(), kBusyTimeout);
    try {
        Statement probe(db.get(), kReadSchema);
        probe.step();
    } catch (const DatabaseError& e) {
        throw DatabaseError(e.code(), QStringLiteral("read the database file: ") + e.text() +
                                          (notADatabase(e) && key ? QStringLiteral(" — wrong key or not a database")
                                                                  : QString()));
    }
    return db;
}

} // namespace

DbHandle openPlatformDatabaseBlocking(const QString& path, const QString& key, const std::optional<QString>& rekeyTo) {
    DbHandle db;
    // Files written before raw keys are under the key SQLCipher derived from the same text:
    // they open with that once and move to the raw key. SQLCipher re-keys in one transaction,
    // so a crash leaves the file under one key or the other, and either opens next time.
    bool underDerivedKey = false;
    const std::optional<KeyBytes> raw = rawKeyOf(key);
    if (raw) {
        try {
            db = openKeyed(path, &*raw);
        } catch (const DatabaseError& e) {
            if (!notADatabase(e))
                throw;
        }
    }
    if (!db) {
        const std::optional<KeyBytes> passphrase = key.isEmpty() ? std::nullopt : std::optional<KeyBytes>(std::in_place, key);
        db = openKeyed(path, passphrase ? &*passphrase : nullptr);
        underDerivedKey = raw.has_value();
    }

    if (!key.isEmpty()) {
        const bool cipher = hasCipher(db.get());
        if (!cipher) {
            qCWarning(lcLocalDb).noquote()
                << QStringLiteral("SQLCipher НЕ активен — локальная база хранится в открытом виде (сборка sqlite без sqlcipher; FL-03)");
        } else if ((rekeyTo && !rekeyTo->isEmpty()) || underDerivedKey) {
            const QString& target = rekeyTo && !rekeyTo->isEmpty() ? *rekeyTo : key;
            std::optional<KeyBytes> to = rawKeyOf(target);
            if (!to)
                to.emplace(target);
            const int rrc = sqlite3_rekey(db.get(), to->bytes.constData(), int(to->bytes.size()));
            if (rrc != SQLITE_OK)
                throwDatabaseError(db.get(), rrc, "re-key the database");
            if (underDerivedKey && target == key)
                qCInfo(lcLocalDb) << "the offline cache moved to its raw key";
        }
    }

    execSql(db.get(), kJournalWal);
    execSql(db.get(), kSyncNormal);
    execSql(db.get(), kCheckpointPages);
    return db;
}

QCoro::Task<DbHandle> openPlatformDatabase(QString path, QString key, std::optional<QString> rekeyTo,
                                           std::function<void(sqlite3*)> prepare) {
    auto slot = std::make_shared<OpenSlot>();
    // The job is built outside the co_await: GCC 12 destroys lambda temporaries
    // inside an await expression twice.
    QFuture<void> job = QtConcurrent::run([slot, path, key, rekeyTo, prepare = std::move(prepare)] {
        try {
            DbHandle db = openPlatformDatabaseBlocking(path, key, rekeyTo);
            if (prepare)
                prepare(db.get()); // a failure closes the file here
            slot->db = std::move(db);
        } catch (const DatabaseError& e) {
            slot->code = e.code();
            slot->error = e.text();
        }
    });
    co_await job;
    if (!slot->db)
        throw DatabaseError(slot->code, slot->error);
    co_return std::move(slot->db);
}

} // namespace zuno
