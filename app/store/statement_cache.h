#pragma once

#include "store/local_db_opener_io.h"

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

namespace zuno {

// The prepared statements of one connection, kept for its whole life. With
// SQLCipher's memory security every allocation is locked and wiped, which makes
// preparing many times dearer than running, so each text is prepared once.
class StatementCache {
public:
    // A statement in use; it is reset and its bindings are cleared when the lease
    // ends, also on a throw, so bound bytes are never read after their owner is gone.
    class Lease {
    public:
        // `busy` is the cached statement's flag, null for a one-off owned by `own`.
        Lease(Statement* st, bool* busy, std::unique_ptr<Statement> own);
        Lease(Lease&& other) noexcept;
        Lease& operator=(Lease&&) = delete;
        Lease(const Lease&) = delete;
        ~Lease();
        Statement& operator*() const { return *_st; }
        Statement* operator->() const { return _st; }

    private:
        Statement* _st;
        bool* _busy;
        std::unique_ptr<Statement> _own; // a second use of a text already leased
    };

    explicit StatementCache(sqlite3* db) : _db(db) {}
    StatementCache(const StatementCache&) = delete;
    StatementCache& operator=(const StatementCache&) = delete;

    // Throws DatabaseError when the text does not prepare.
    Lease take(std::string_view sql);
    // Finalises everything; the connection can then close at once.
    void clear() { _byText.clear(); }
    size_t size() const { return _byText.size(); }

private:
    struct Entry {
        std::unique_ptr<Statement> statement;
        bool busy = false;
    };
    struct TextHash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };

    sqlite3* _db;
    std::unordered_map<std::string, Entry, TextHash, std::equal_to<>> _byText;
};

} // namespace zuno
