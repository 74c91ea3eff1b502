#pragma once

#include "core/errors.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QLoggingCategory>
#include <QString>

#include <sqlite3.h>

#include <concepts>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>


namespace zuno {

// A failed SQLite call: the result code and SQLite's own sentence.
class DatabaseError : public Error {
public:
    DatabaseError(int code, const QString& text) : Error(text), _code(code) {}
    int code() const { return _code; }

private:
    int _code;
};

struct SqliteCloser {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
// The one owner of an open connection; destroying it closes the file.
using DbHandle = std::unique_ptr<sqlite3, SqliteCloser>;

[[noreturn]] void throwDatabaseError(sqlite3* db, int rc, const char* what);

// Runs one or more statements that take no parameters; throws DatabaseError.
void execSql(sqlite3* db, const char* sql);

// One prepared statement, finalised on destruction. Parameters are bound by
// position, never spliced into the text.
class Statement {
public:
    // `kept` tells SQLite the statement lives long (a cache's), so it does not
    // take the memory from the connection's small reserve.
    enum class Persistence { oneShot, kept };
    Statement(sqlite3* db, const char* sql, Persistence persistence = Persistence::oneShot);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    template <std::integral T>
    void bind(int index, T value) {
        if constexpr (std::is_same_v<T, bool>)
            _bindInt64(index, value ? 1 : 0);
        else
            _bindInt64(index, qint64(value));
    }
    void bind(int index, std::string_view utf8);
    // No copy: the bytes must stay alive and unchanged until reset().
    void bindStatic(int index, std::string_view utf8);
    void bindStatic(int index, const std::optional<std::string>& utf8);
    void bind(int index, const std::string& utf8) { bind(index, std::string_view(utf8)); }
    void bind(int index, const char* utf8) { bind(index, std::string_view(utf8)); }
    void bind(int index, const QString& text);
    void bind(int index, std::nullopt_t);
    template <typename T>
    void bind(int index, const std::optional<T>& value) {
        if (value)
            bind(index, *value);
        else
            bind(index, std::nullopt);
    }
    void bindBlob(int index, const QByteArray& bytes);

    // Binds the values to parameters 1, 2, … in order.
    template <typename... Values>
    Statement& bindAll(const Values&... values) {
        int index = 0;
        (bind(++index, values), ...);
        return *this;
    }

    // True while a row is ready; throws on any failure.
    bool step();
    // Steps to the end, for statements without rows.
    void run();
    void reset();

    bool isNull(int column) const;
    qint64 int64(int column) const;
    std::optional<qint64> optionalInt64(int column) const;
    // Valid until the next step.
    std::string_view text(int column) const;
    QString qtext(int column) const;
    QByteArray blob(int column) const;
    int columnCount() const;
    QString columnName(int column) const;
    int columnType(int column) const;
    double real(int column) const;

    sqlite3_stmt* get() const { return _stmt; }

private:
    void _bindInt64(int index, qint64 value);
    void _checkBind(int rc);

    sqlite3* _db;
    sqlite3_stmt* _stmt = nullptr;
};

// Opens (creating when missing) and keys the file, then sets the busy time-out and
// WAL. The work, including any re-key, runs off the event loop, and so does `prepare`
// (a schema to create), given the open file before anyone reads it. A key of 32 bytes
// in hex is SQLCipher's raw key (no key derivation); any other text a passphrase.
// Throws DatabaseError; a wrong key or a file that is no database fails here, and
// so does a `prepare` that throws one (the file is closed then).
QCoro::Task<DbHandle> openPlatformDatabase(QString path, QString key, std::optional<QString> rekeyTo,
                                           std::function<void(sqlite3*)> prepare = {});

// The same, on the calling thread.
DbHandle openPlatformDatabaseBlocking(const QString& path, const QString& key, const std::optional<QString>& rekeyTo);

} // namespace zuno
