/*
 * Stores chats, messages, read marks, reactions, peers, contacts and drafts in SQLite and rebuilds
 * them into a LoadedModel. A write runs alone, in a small transaction, or in a Page, which commits
 * or rolls back whole. A finished page may be held: its transaction stays open for the next page
 * to join, until a timer or another write commits it. Read marks may wait in a map and go out with
 * a later commit. Many writers log a failure instead of throwing it; inside a page the first such
 * failure makes the page's commit throw.
 */
#include "store/local_db.h"

#include "store/wal_checkpointer.h"

#include "core/logging.h"
#include "domain/wire_time.h"
#include "store/attachment_json.h"
#include "store/local_db_columns.h"
#include "store/message_rows.h"

#include <QByteArray>
#include <QScopeGuard>

#include <algorithm>
#include <charconv>
#include <limits>

namespace zuno {

namespace {
// The tables as first created. Several columns that the statements below use come from
// kMigrations, which runs right after this on a fresh file too, so both are needed for a complete
// schema.
constexpr char kSchema[] =
    "CREATE TABLE IF NOT EXISTS chats (id INTEGER PRIMARY KEY, type INTEGER NOT NULL, title TEXT NOT NULL DEFAULT '', "
    "last_seq INTEGER NOT NULL DEFAULT 0, pinned_seq INTEGER);"
    "CREATE TABLE IF NOT EXISTS messages (chat_id INTEGER NOT NULL, seq INTEGER NOT NULL, sender_id INTEGER NOT NULL, "
    "client_msg_id TEXT NOT NULL DEFAULT '', kind INTEGER NOT NULL DEFAULT 1, text TEXT NOT NULL DEFAULT '', "
    "reply_to_seq INTEGER, created_ms INTEGER NOT NULL, edited INTEGER NOT NULL DEFAULT 0, "
    "deleted INTEGER NOT NULL DEFAULT 0, attachment TEXT, PRIMARY KEY (chat_id, seq));"
    "CREATE TABLE IF NOT EXISTS read_states (chat_id INTEGER NOT NULL, account_id INTEGER NOT NULL, "
    "delivered_seq INTEGER NOT NULL DEFAULT 0, read_seq INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (chat_id, account_id));"
    "CREATE TABLE IF NOT EXISTS reactions (chat_id INTEGER NOT NULL, seq INTEGER NOT NULL, emoji TEXT NOT NULL, "
    "account_id INTEGER NOT NULL, PRIMARY KEY (chat_id, seq, emoji, account_id));"
    "CREATE TABLE IF NOT EXISTS peers (chat_id INTEGER PRIMARY KEY, account_id INTEGER NOT NULL, "
    "username TEXT NOT NULL DEFAULT '', display_name TEXT NOT NULL DEFAULT '');"
    "CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value TEXT NOT NULL);"
    "CREATE TABLE IF NOT EXISTS composer_drafts (chat_id INTEGER PRIMARY KEY, revision INTEGER NOT NULL, "
    "version INTEGER NOT NULL, dirty INTEGER NOT NULL, content BLOB);"
    "CREATE TABLE IF NOT EXISTS hidden_chats (id INTEGER PRIMARY KEY);";

// Additive only: on every opening after the first each of these fails on its
// existing column, and that failure is the expected outcome.
constexpr const char* kMigrations[] = {
    "ALTER TABLE chats ADD COLUMN pinned_seq INTEGER",
    "ALTER TABLE chats ADD COLUMN username TEXT NOT NULL DEFAULT ''",
    "ALTER TABLE chats ADD COLUMN description TEXT NOT NULL DEFAULT ''",
    "ALTER TABLE chats ADD COLUMN discussion_chat_id INTEGER NOT NULL DEFAULT 0",
    "ALTER TABLE chats ADD COLUMN member_count INTEGER NOT NULL DEFAULT 0",
    "ALTER TABLE chats ADD COLUMN avatar_file_id TEXT NOT NULL DEFAULT ''",
    "ALTER TABLE peers ADD COLUMN avatar_file_id TEXT NOT NULL DEFAULT ''",
    "ALTER TABLE peers ADD COLUMN account_type INTEGER NOT NULL DEFAULT 0",
    "ALTER TABLE messages ADD COLUMN post_meta TEXT",
    "ALTER TABLE messages ADD COLUMN entities TEXT",
    "ALTER TABLE messages ADD COLUMN keyboard TEXT",
};

// readChats takes the columns by position, so a new one goes at the end of this list.
constexpr char kSelectChats[] =
    "SELECT id, type, title, last_seq, pinned_seq, username, description, discussion_chat_id, member_count, "
    "avatar_file_id FROM chats";
// In the table's own (rowid) order: the loader keys rows by chat and seq itself,
// and walking the primary-key index instead decrypts every page many times over.
constexpr char kSelectMessages[] =
    "SELECT chat_id, seq, sender_id, client_msg_id, kind, text, reply_to_seq, created_ms, edited, deleted, attachment, "
    "post_meta, entities, keyboard FROM messages";
// Each chat's newest message, two look-ups in the key's index per chat; columns as
// kSelectMessages. CROSS JOIN keeps the chats outside: the planner would otherwise
// walk every message of the index and look up its chat's newest for each.
constexpr char kSelectNewestMessages[] =
    "SELECT m.chat_id, m.seq, m.sender_id, m.client_msg_id, m.kind, m.text, m.reply_to_seq, m.created_ms, m.edited, "
    "m.deleted, m.attachment, m.post_meta, m.entities, m.keyboard FROM chats c CROSS JOIN messages m ON m.chat_id = c.id "
    "AND m.seq = (SELECT MAX(seq) FROM messages WHERE chat_id = c.id)";
// Per chat, the messages past my read mark that are not mine and not deleted: the
// rows after the mark only, through the key's index.
constexpr char kCountUnread[] =
    "SELECT c.id, (SELECT COUNT(*) FROM messages m WHERE m.chat_id = c.id AND m.seq > COALESCE((SELECT r.read_seq "
    "FROM read_states r WHERE r.chat_id = c.id AND r.account_id = ?1), 0) AND m.deleted = 0 AND m.sender_id != ?1) "
    "FROM chats c";
// A chat's newest `?2` rows, through the key's index; columns as kSelectMessages.
constexpr char kSelectChatPage[] =
    "SELECT chat_id, seq, sender_id, client_msg_id, kind, text, reply_to_seq, created_ms, edited, deleted, attachment, "
    "post_meta, entities, keyboard FROM messages WHERE chat_id = ?1 ORDER BY seq DESC LIMIT ?2";
// The second parameter is the oldest seq of the page, which bounds the reactions to the messages
// that were read.
constexpr char kSelectChatPageReactions[] =
    "SELECT chat_id, seq, emoji, account_id FROM reactions WHERE chat_id = ?1 AND seq >= ?2 ORDER BY seq, emoji";
constexpr char kSelectReadStates[] = "SELECT chat_id, account_id, delivered_seq, read_seq FROM read_states";
// The order by emoji fixes the order of the groups within a message, since readReactions adds a
// group when it first meets its emoji.
constexpr char kSelectReactions[] = "SELECT chat_id, seq, emoji, account_id FROM reactions ORDER BY chat_id, seq, emoji";
constexpr char kSelectPeers[] =
    "SELECT chat_id, account_id, username, display_name, avatar_file_id, account_type FROM peers";
constexpr char kSelectHidden[] = "SELECT id FROM hidden_chats";
constexpr char kSelectCursor[] = "SELECT value FROM meta WHERE key = 'cursor'";
constexpr char kSelectEpoch[] = "SELECT value FROM meta WHERE key = 'server_epoch'";
constexpr char kSelectContacts[] = "SELECT value FROM meta WHERE key = 'contacts'";
constexpr char kSelectDrafts[] = "SELECT chat_id, revision, version, dirty, content FROM composer_drafts";
constexpr char kSearchChats[] = "SELECT id, title FROM chats WHERE title LIKE ? ESCAPE '\\' ORDER BY last_seq DESC LIMIT ?";
constexpr char kSearchMessages[] =
    "SELECT chat_id, seq, text, created_ms, sender_id FROM messages WHERE deleted = 0 AND text LIKE ? ESCAPE '\\' "
    "ORDER BY created_ms DESC LIMIT ?";

// Eleven parameters for ten columns: the last is the pin used when the chat already exists. Null
// there keeps the stored pin, while the other columns are overwritten.
constexpr char kUpsertChat[] =
    "INSERT INTO chats (id, type, title, last_seq, pinned_seq, username, description, discussion_chat_id, "
    "member_count, avatar_file_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT(id) DO UPDATE SET "
    "type=excluded.type, title=excluded.title, last_seq=excluded.last_seq, pinned_seq=COALESCE(?, pinned_seq), "
    "username=excluded.username, description=excluded.description, discussion_chat_id=excluded.discussion_chat_id, "
    "member_count=excluded.member_count, avatar_file_id=excluded.avatar_file_id";
constexpr char kSetPinned[] = "UPDATE chats SET pinned_seq = ? WHERE id = ?";
constexpr char kUpsertReadState[] =
    "INSERT OR REPLACE INTO read_states (chat_id, account_id, delivered_seq, read_seq) VALUES (?, ?, ?, ?)";
constexpr char kDeleteReadState[] = "DELETE FROM read_states WHERE chat_id = ? AND account_id = ?";
constexpr char kDeleteReactions[] = "DELETE FROM reactions WHERE chat_id = ? AND seq = ?";
constexpr char kInsertReaction[] = "INSERT OR REPLACE INTO reactions (chat_id, seq, emoji, account_id) VALUES (?, ?, ?, ?)";
constexpr char kUpsertPeer[] =
    "INSERT OR REPLACE INTO peers (chat_id, account_id, username, display_name, avatar_file_id, account_type) "
    "VALUES (?, ?, ?, ?, ?, ?)";
constexpr char kHideChat[] = "INSERT OR REPLACE INTO hidden_chats (id) VALUES (?)";
constexpr char kUnhideChat[] = "DELETE FROM hidden_chats WHERE id = ?";
// Each statement takes the chat's id as its one parameter, which lets deleteChat run them in a
// loop. A new table with rows per chat needs a line here and one in kClearAll.
constexpr const char* kDeleteChat[] = {
    "DELETE FROM composer_drafts WHERE chat_id = ?", "DELETE FROM chats WHERE id = ?",
    "DELETE FROM messages WHERE chat_id = ?",        "DELETE FROM read_states WHERE chat_id = ?",
    "DELETE FROM reactions WHERE chat_id = ?",       "DELETE FROM peers WHERE chat_id = ?",
    "DELETE FROM hidden_chats WHERE id = ?",
};
constexpr char kPutMeta[] = "INSERT OR REPLACE INTO meta (key, value) VALUES (?, ?)";
constexpr char kSaveDraft[] =
    "INSERT OR REPLACE INTO composer_drafts (chat_id, revision, version, dirty, content) VALUES (?, ?, ?, ?, ?)";
constexpr const char* kClearAll[] = {
    "DELETE FROM chats",     "DELETE FROM messages", "DELETE FROM read_states",     "DELETE FROM reactions",
    "DELETE FROM peers",     "DELETE FROM meta",     "DELETE FROM composer_drafts", "DELETE FROM hidden_chats",
};

// Takes the write lock at the start, so a busy file fails here, before any row was written, and
// not halfway through the body.
constexpr char kBegin[] = "BEGIN IMMEDIATE";
constexpr char kCommit[] = "COMMIT";
constexpr char kRollback[] = "ROLLBACK";
// In WAL mode FULL syncs the log at each commit, while NORMAL leaves that to checkpoints: a power
// cut may then lose the latest commits but does not damage the file.
constexpr char kSyncFull[] = "PRAGMA synchronous = FULL";
constexpr char kSyncNormal[] = "PRAGMA synchronous = NORMAL";

constexpr int kChatSearchLimit = 20;
constexpr int kMessageSearchLimit = 50;

// A view into the string, not a copy: the message it belongs to must outlive the use of the view.
std::string_view bytesOf(const std::string& s) { return s; }

// LIKE treats "%", "_" and the escape itself as plain characters once escaped.
QString likePattern(const QString& query) {
    QString escaped = query;
    // The backslash goes first; done last, it would double the backslashes that the other two
    // replacements insert. The query 50% becomes %50\%%, where only the outer signs are wildcards.
    escaped.replace(u'\\', QStringLiteral("\\\\"));
    escaped.replace(u'_', QStringLiteral("\\_"));
    escaped.replace(u'%', QStringLiteral("\\%"));
    return u'%' + escaped + u'%';
}

// A stored enum number, when it names a value of the enum; numbers beyond int are never one.
template <typename IsValid>
bool isEnumValue(qint64 number, IsValid isValid) {
    // The range is checked before the cast: 4294967297 cut down to int would be 1 and could pass
    // as a valid value.
    return number >= 0 && number <= std::numeric_limits<int>::max() && isValid(int(number));
}

// Copies the bytes, because a view into a statement's column ends with the next step.
void setUtf8(std::string* field, std::string_view value) { field->assign(value.data(), value.size()); }

// Prints one of the per-column lines; the row itself still loads.
template <typename Read>
void guardedColumn(const char* what, Read&& read) {
    // Where the body assigns a decoded value, the right side is evaluated first, so a column that
    // does not decode leaves its field unset.
    try {
        read();
    } catch (const std::exception& e) {
        LocalDb::_log(QString::fromUtf8(what), describeJsonFailure(e));
    }
}

// Decodes the current row by column position. It serves the whole read, the newest-message read
// and the page read, so their SELECT lists must keep the same fourteen columns in the same order.
v1::Message readMessage(const Statement& st) {
    v1::Message m;
    m.set_chat_id(st.int64(0));
    m.set_seq(st.int64(1));
    m.set_sender_id(st.int64(2));
    setUtf8(m.mutable_client_msg_id(), st.text(3));
    const qint64 kind = st.int64(4);
    // A number this build does not know becomes a text message, so the row still loads with its
    // text.
    m.set_kind(isEnumValue(kind, v1::MessageKind_IsValid) ? v1::MessageKind(kind) : v1::MESSAGE_KIND_TEXT);
    setUtf8(m.mutable_text(), st.text(5));
    const qint64 created = st.int64(7);
    *m.mutable_created_at() = timestampFromMs(created);
    if (!st.isNull(6))
        m.set_reply_to_seq(st.int64(6));
    // The table holds only a flag for edits, not their time; the creation time stands in, which
    // makes the field present but not a true edit time.
    if (st.int64(8) == 1)
        *m.mutable_edited_at() = m.created_at();
    if (st.int64(9) == 1)
        m.set_deleted(true);
    if (!st.isNull(11))
        guardedColumn("post_meta не читается",
                      [&] { *m.mutable_post_meta() = columns::readPostMeta(st.text(11), m.chat_id(), m.seq()); });
    if (!st.isNull(10))
        guardedColumn("аттачмент не читается", [&] { *m.mutable_attachment() = columns::readAttachment(st.text(10)); });
    // A value counts only with a leading j, which is cut off before decoding; an empty or
    // otherwise marked one leaves the message without entities. The keyboard column below follows
    // the same rule.
    if (const std::string_view entities = st.text(12); entities.starts_with('j'))
        guardedColumn("entities не читаются", [&] { columns::readEntities(entities.substr(1), m); });
    if (const std::string_view keyboard = st.text(13); keyboard.starts_with('j'))
        guardedColumn("клавиатура не читается", [&] { *m.mutable_keyboard() = columns::readKeyboard(keyboard.substr(1)); });
    return m;
}

std::optional<qint64> parseDecimal(std::string_view s) {
    qint64 value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    // The whole text must be one number: an empty text, "12a", "+5" and a number beyond 64 bits
    // give none, while "-5" is accepted.
    if (ec != std::errc() || end != s.data() + s.size() || s.empty())
        return std::nullopt;
    return value;
}

// On the opening job's thread, before the connection is anyone else's.
void createSchema(sqlite3* db) {
    // Tables first, as the migrations alter them. A failure here raises, whereas the result of
    // each migration is ignored.
    execSql(db, kSchema);
    for (const char* migration : kMigrations)
        sqlite3_exec(db, migration, nullptr, nullptr, nullptr);
}
} // namespace

LocalDb::LocalDb(DbHandle d) : _d(std::move(d)), _statements(std::make_unique<StatementCache>(_d.get())) {
    // The opening job waited longer, off the event loop; from here on every statement runs on it.
    sqlite3_busy_timeout(_d.get(), kBusyWaitMs);
    // Replaces the automatic checkpoint: its sync of the file would run here, on the event loop.
    sqlite3_wal_hook(_d.get(), &LocalDb::_walCommitted, this);
}

int LocalDb::workerCheckpoints() const { return _checkpointer ? _checkpointer->finished() : 0; }

// SQLite calls this after a commit, with the number of pages now in the log. Each path returns
// SQLITE_OK: an error code would make the committing statement report a failure although its data
// is already stored.
int LocalDb::_walCommitted(void* self, sqlite3* db, const char* name, int pages) {
    auto* local = static_cast<LocalDb*>(self);
    local->_walPages = pages;
    if (pages < local->_checkpointPages)
        return SQLITE_OK;
    // Past the threshold the worker is asked first. With a threshold of 1000 pages and a factor of
    // 4, a log of 1000 to 3999 pages is left to it; from 4000 on, or when the request is not
    // taken, this connection checkpoints as well.
    const bool worker = local->_checkpointer && local->_checkpointer->request();
    if (worker && pages < local->_checkpointPages * kWalBoundFactor)
        return SQLITE_OK;
    if (worker && !std::exchange(local->_boundLogged, true))
        qCWarning(lcLocalDb).noquote() << QStringLiteral("the log outgrew its checkpoints (%1 pages); the main connection checkpoints too").arg(pages);
    // What SQLite's own hook does: passive, so a busy log is left for the next commit.
    sqlite3_wal_checkpoint_v2(db, name, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    return SQLITE_OK;
}

LocalDb::~LocalDb() { dispose(); }

QCoro::Task<std::unique_ptr<LocalDb>> LocalDb::open(QString path, QString key, std::optional<QString> rekeyTo) {
    // The file is under the new key once open.
    QString finalKey = rekeyTo && !rekeyTo->isEmpty() ? *rekeyTo : key;
    // The schema with the file: creating a fresh one takes longer than a frame.
    DbHandle handle = co_await openPlatformDatabase(path, std::move(key), std::move(rekeyTo), &createSchema);
    // The commit hook holds this object's address, so the object must not move: it lives on the
    // heap and only the pointer is passed on.
    std::unique_ptr<LocalDb> db(new LocalDb(std::move(handle)));
    db->_checkpointer = std::make_unique<WalCheckpointer>(std::move(path), std::move(finalKey));
    co_return db;
}

// Stores what is still waiting, then tears down in order. With a page open nothing is stored, as
// its transaction is unfinished. A second call, such as the destructor's after an explicit one,
// finds no connection and has nothing left to do.
void LocalDb::dispose() {
    if (_d && !_inPage) {
        _releaseHeld();
        _flushQueued();
    }
    // The timer's callback holds this object's address, so the timer goes before the parts it
    // would use.
    _flushTimer.reset();
    _queuedReadStates.clear();
    _checkpointer.reset();
    // Prepared statements must go before their connection: SQLite does not fully close one that
    // still has statements.
    _statements.reset();
    _d.reset();
}

// Commits the held pages now. False also reports a loss from an earlier release, for instance one
// started by the timer; the loss is cleared as it is reported, so the next call starts afresh.
bool LocalDb::commitHeld() {
    _releaseHeld();
    return !std::exchange(_heldLoss, std::nullopt); // the caller takes the loss in hand
}

// Raises after dispose(). Callers that wrap their work in a catch thereby turn a closed database
// into an empty result or a logged failure.
sqlite3* LocalDb::_db() const {
    if (!_d)
        throw DatabaseError(SQLITE_MISUSE, QStringLiteral("the local database is closed"));
    return _d.get();
}

StatementCache::Lease LocalDb::_take(std::string_view sql) {
    _db();
    // Prepared before the check below, because the compiled statement is what tells whether it
    // writes. A SELECT leaves the held pages open and sees their rows; an upsert outside a page
    // commits them first.
    auto lease = _statements->take(sql);
    // Whatever else writes comes after the held pages, never inside their transaction;
    // readers see them as they are.
    if (_held && !_inPage && !sqlite3_stmt_readonly(lease->get()))
        _releaseHeld();
    return lease;
}

void LocalDb::_rollbackQuietly() noexcept {
    // In autocommit mode no transaction is open: SQLite ends one by itself after some errors, such
    // as a full disk, and a further ROLLBACK would only fail.
    if (!_d || sqlite3_get_autocommit(_d.get()))
        return;
    try {
        _run(kRollback);
    } catch (...) {
        // The plain call needs no cached statement and raises nothing, which this noexcept
        // function relies on.
        sqlite3_exec(_d.get(), kRollback, nullptr, nullptr, nullptr);
    }
}

void LocalDb::_log(const QString& what, const QString& error) {
    qCDebug(lcLocalDb).noquote() << what + QStringLiteral(": ") + error;
}

template <typename Body>
void LocalDb::_transaction(Body&& body) {
    sqlite3* db = _db();
    // SQLite does not nest BEGIN, so inside a page the body joins the page's transaction. An
    // exception then passes on without a rollback here; undoing is the page's task.
    if (_inPage) {
        body(db);
        return;
    }
    _releaseHeld(); // BEGIN counts as read-only
    _run(kBegin);
    try {
        body(db);
        _run(kCommit);
    } catch (...) {
        // The original exception is passed on unchanged, as the rollback itself raises nothing.
        _rollbackQuietly();
        throw;
    }
}

template <typename Body>
void LocalDb::_silently(const char* what, Body&& body) noexcept {
    // A failed page is rolled back whole; what follows in it is lost with it anyway
    // (and SQLite may already have ended the transaction, so it would not be atomic).
    if (_inPage && _pageFailure)
        return;
    try {
        body();
    } catch (const std::exception& e) {
        _noteFailure(what, e);
    } catch (...) {
        _noteFailure(what, Error(QStringLiteral("unknown failure")));
    }
}

void LocalDb::_noteFailure(const char* what, const std::exception& e) {
    const QString reason = describeJsonFailure(e);
    qCWarning(lcLocalDb).noquote() << QString::fromUtf8(what) + QStringLiteral(" not stored: ") + reason;
    // Keeps the first failure only. It turns later writes of the page into no-ops and is the text
    // that the page's commit throws.
    if (_inPage && !_pageFailure)
        _pageFailure = QString::fromUtf8(what) + QStringLiteral(": ") + reason;
    _tellRefused(e);
}

// Passes SQLite's code to the registered callback; failures of other kinds are not reported there.
// What the callback throws is swallowed, because noexcept functions call this and an escaping
// exception would end the process.
void LocalDb::_tellRefused(const std::exception& e) noexcept {
    const auto* refusal = dynamic_cast<const DatabaseError*>(&e);
    if (!refusal || !_refused)
        return;
    try {
        _refused(refusal->code());
    } catch (...) {
    }
}

// Opens the one page that may exist at a time, either with a transaction of its own or by taking
// over the held one.
LocalDb::Page::Page(LocalDb& db) : _db(db) {
    if (db._inPage)
        throw StateError(QStringLiteral("a page is already open"));
    // Raised before BEGIN, so there is nothing to undo. The loss is cleared at the same time: this
    // page is refused, and the next attempt can go ahead.
    if (auto lost = std::exchange(db._heldLoss, std::nullopt))
        throw DatabaseError(SQLITE_ABORT, QStringLiteral("earlier held pages: ") + *lost);
    if (db._held) {
        db._db();
        db._held = false; // the open transaction is this page's now
        _joined = true;
    } else {
        db._run(kBegin);
    }
    // Set only once the transaction is open. If BEGIN throws, no destructor runs for this page,
    // and a flag set earlier would block later pages.
    db._inPage = true;
    db._pageFailure.reset();
}

LocalDb::Page::~Page() {
    // A page that went through commit or hold has nothing left to do here, even if that call
    // threw.
    if (!_open)
        return;
    _db._inPage = false;
    _db._rollbackQuietly();
    // The joined transaction also carried earlier pages whose callers took them as accepted. Their
    // loss is noted, so that the next page or commitHeld() reports it.
    if (_joined)
        _db._heldLoss = QStringLiteral("rolled back with a page that was not finished");
}

void LocalDb::Page::commit() { _end(false); }

void LocalDb::Page::hold() { _end(true); }

// Finishes the page for commit and hold alike. The flags are cleared first, so the destructor does
// not roll back again and later writes are no longer taken for the page's.
void LocalDb::Page::_end(bool keep) {
    _open = false;
    _db._inPage = false;
    // Some writer in the page failed quietly. The whole transaction is undone, including held
    // pages this one had joined, and the caller learns of it here.
    if (auto failure = std::exchange(_db._pageFailure, std::nullopt)) {
        _db._rollbackQuietly();
        throw DatabaseError(SQLITE_ABORT, *failure);
    }
    // Leaves the transaction open without a commit, so the rows are not on disk yet; the timer
    // sets the limit on how long that lasts.
    if (keep) {
        _db._held = true;
        _db._armFlush();
        return;
    }
    _db._commitWithQueued();
}

// Ends an open transaction, adding at most the given number of queued read marks to it. The caller
// must have begun that transaction.
void LocalDb::_commitWithQueued(size_t most) {
    std::map<std::pair<qint64, qint64>, v1::ReadState> queued;
    if (_queuedReadStates.size() <= most)
        queued = std::exchange(_queuedReadStates, {});
    else
        while (queued.size() < most)
            queued.insert(_queuedReadStates.extract(_queuedReadStates.begin()));
    try {
        _writeReadStates(queued);
        _run(kCommit);
    } catch (...) {
        _rollbackQuietly();
        // They refer to rows stored before; the next commit takes them. Nothing newer
        // was queued meanwhile (this runs without a turn of the event loop).
        for (auto& [key, state] : queued)
            _queuedReadStates.try_emplace(key, std::move(state));
        throw;
    }
}

void LocalDb::_writeReadStates(const std::map<std::pair<qint64, qint64>, v1::ReadState>& states) {
    if (states.empty())
        return;
    // One statement serves the whole batch. The reset after each run is needed, as SQLite refuses
    // to bind values to a statement that has been stepped and not reset.
    auto st = _take(kUpsertReadState);
    for (const auto& [key, s] : states) {
        st->bindAll(s.chat_id(), s.account_id(), s.delivered_seq(), s.read_seq());
        st->run();
        st->reset();
    }
}

// Commits the held transaction. A failure is not thrown, since writers and the timer call this for
// pages that are not theirs; it is kept in _heldLoss for the next page or commitHeld().
void LocalDb::_releaseHeld() noexcept {
    if (!_held)
        return;
    // Cleared before the commit: writing the queued marks goes through _take, which would
    // otherwise see held pages and call this function again.
    _held = false;
    try {
        _commitWithQueued();
    } catch (const std::exception& e) {
        _heldLoss = describeJsonFailure(e);
        qCWarning(lcLocalDb).noquote() << QStringLiteral("held sync pages not stored: ") + *_heldLoss;
        _tellRefused(e);
    }
}

// Writes queued marks in a transaction of their own, so none may be open: callers release held
// pages first. If BEGIN fails, nothing has left the queue yet.
void LocalDb::_flushQueued(size_t most) noexcept {
    if (_queuedReadStates.empty() || !_d)
        return;
    _silently("read states", [&] {
        _run(kBegin);
        _commitWithQueued(most);
    });
}

void LocalDb::_armFlush(qint64 ms) {
    // A running timer is left alone, so a steady stream of marks cannot keep pushing the write
    // back.
    if (_flushTimer && _flushTimer->isActive())
        return;
    _flushTimer = core::Clock::I().singleShot(ms, [this] {
        // Dropped first, so that a re-arm from within this callback is not taken for a timer still
        // running.
        _flushTimer.reset();
        if (_inPage)
            return; // the page's own commit takes them
        if (_held) {
            _releaseHeld();
            return;
        }
        // Ten thousand chats' acknowledged marks, written in one go, held the
        // window for 90 ms: a slice a turn, the rest on the next.
        _flushQueued(kFlushSlice);
        if (!_queuedReadStates.empty())
            _armFlush(0);
    });
}

// ---- Readers ----

namespace {

// The tables `load` reads, one reader each; a failing step raises.
void readChats(sqlite3* db, LoadedModel& model) {
    Statement st(db, kSelectChats);
    while (st.step()) {
        v1::Chat chat;
        chat.set_id(st.int64(0));
        const qint64 type = st.int64(1);
        // An unknown type falls back to a private chat, so the row is kept.
        chat.set_type(isEnumValue(type, v1::ChatType_IsValid) ? v1::ChatType(type) : v1::CHAT_TYPE_PRIVATE);
        setUtf8(chat.mutable_title(), st.text(2));
        chat.set_last_seq(st.int64(3));
        setUtf8(chat.mutable_username(), st.text(5));
        setUtf8(chat.mutable_description(), st.text(6));
        chat.set_discussion_chat_id(st.int64(7));
        chat.set_member_count(st.int64(8));
        setUtf8(chat.mutable_avatar_file_id(), st.text(9));
        // The pin goes into a map of its own beside the chats; a null column leaves no entry
        // there.
        if (!st.isNull(4))
            model.pinnedSeqs.insert(chat.id(), st.int64(4));
        model.chats.insert(chat.id(), std::move(chat));
    }
}

// Set by another thread: a read that nobody waits for any more.
class Abandoned : public std::exception {};

// Looked at every few rows only: the flag is another thread's.
void checkStop(const std::atomic<bool>* stop, qint64 row) {
    // Rows count from 1, so the first look is at row 256 and a shorter read runs to its end.
    // Relaxed order is enough, because the flag carries no other data between the threads.
    if (stop && row % 256 == 0 && stop->load(std::memory_order_relaxed))
        throw Abandoned();
}

// `st` selects kSelectMessages' columns.
void readMessages(Statement& st, LoadedModel& model, const std::atomic<bool>* stop = nullptr) {
    for (qint64 row = 1; st.step(); ++row) {
        checkStop(stop, row);
        v1::Message m = readMessage(st);
        // Taken out before the message is moved into the map, which uses both as keys.
        const qint64 chatId = m.chat_id();
        const qint64 seq = m.seq();
        model.messages[chatId][seq] = std::move(m);
    }
}

void readMessages(sqlite3* db, const char* sql, LoadedModel& model, const std::atomic<bool>* stop = nullptr) {
    Statement st(db, sql);
    readMessages(st, model, stop);
}

void readReadStates(sqlite3* db, LoadedModel& model) {
    Statement st(db, kSelectReadStates);
    while (st.step()) {
        v1::ReadState rs;
        rs.set_chat_id(st.int64(0));
        rs.set_account_id(st.int64(1));
        rs.set_delivered_seq(st.int64(2));
        rs.set_read_seq(st.int64(3));
        // Read marks are kept per chat and then per account, the same pair that forms the table's
        // key.
        model.readStates[rs.chat_id()].insert(rs.account_id(), std::move(rs));
    }
}

// `st` selects kSelectReactions' columns, ordered by chat, seq and emoji.
void readReactions(Statement& st, LoadedModel& model, const std::atomic<bool>* stop = nullptr) {
    for (qint64 row = 1; st.step(); ++row) {
        checkStop(stop, row);
        const qint64 chatId = st.int64(0);
        const qint64 seq = st.int64(1);
        const std::string_view emoji = st.text(2);
        auto& bySeq = model.reactions[chatId];
        auto it = bySeq.find(seq);
        // The message's entry is made at its first reaction, so a message without any has none.
        if (it == bySeq.end()) {
            v1::MessageReactions fresh;
            fresh.set_chat_id(chatId);
            fresh.set_seq(seq);
            it = bySeq.insert(seq, std::move(fresh));
        }
        v1::ReactionGroup* group = nullptr;
        // Rows of one emoji end up in one group: a from accounts 1 and 2, then b from account 3,
        // gives two groups, with accounts 1, 2 and 3. A message has few groups, so a plain search
        // does.
        for (auto& g : *it->mutable_groups()) {
            if (g.emoji() == emoji) {
                group = &g;
                break;
            }
        }
        if (!group) {
            group = it->add_groups();
            setUtf8(group->mutable_emoji(), emoji);
        }
        group->add_account_ids(st.int64(3));
    }
}

void readReactions(sqlite3* db, LoadedModel& model, const std::atomic<bool>* stop = nullptr) {
    Statement st(db, kSelectReactions);
    readReactions(st, model, stop);
}

void readPeers(sqlite3* db, LoadedModel& model) {
    Statement st(db, kSelectPeers);
    while (st.step()) {
        v1::Account a;
        a.set_id(st.int64(1));
        setUtf8(a.mutable_username(), st.text(2));
        setUtf8(a.mutable_display_name(), st.text(3));
        setUtf8(a.mutable_avatar_file_id(), st.text(4));
        const qint64 type = st.int64(5);
        a.set_type(isEnumValue(type, v1::AccountType_IsValid) ? v1::AccountType(type)
                                                               : v1::ACCOUNT_TYPE_UNSPECIFIED);
        // Keyed by the chat's id from column 0, not by the account's id, which is column 1 and
        // goes into the value.
        model.peers.insert(st.int64(0), std::move(a));
    }
}

} // namespace

// Reads everything at once on this connection. The tables fill the model one after another; an
// exception ends the reading but keeps what is there, and complete stays unset to tell the caller.
LoadedModel LocalDb::load() {
    LoadedModel model;
    try {
        sqlite3* db = _db();
        readChats(db, model);
        readMessages(db, kSelectMessages, model);
        readReadStates(db, model);
        readReactions(db, model);
        readPeers(db, model);
        _readRest(model);
        model.complete = true;
    } catch (...) {
        // Whatever loaded so far is still worth having.
    }
    return model;
}

// A lighter load for the chat list: of each chat's messages only the newest is read, and reactions
// are left to the history read. Unread counts need to know whose marks to compare with, hence the
// account id.
LoadedModel LocalDb::loadChatRows(std::optional<qint64> me) {
    LoadedModel model;
    try {
        sqlite3* db = _db();
        readChats(db, model);
        readMessages(db, kSelectNewestMessages, model);
        readReadStates(db, model);
        readPeers(db, model);
        // A read mark not yet written would move the counts: then none are given.
        if (me && _queuedReadStates.empty()) {
            Statement st(db, kCountUnread);
            st.bind(1, *me);
            // Collected apart and moved in at the end, so a failure halfway leaves the counts
            // absent and not too few. Chats with nothing unread get no entry.
            QHash<qint64, int> unread;
            while (st.step())
                if (const qint64 count = st.int64(1); count > 0)
                    unread.insert(st.int64(0), int(count));
            model.unread = std::move(unread);
        }
        _readRest(model);
        model.complete = true;
    } catch (...) {
        // Whatever loaded so far is still worth having.
    }
    return model;
}

LoadedModel LocalDb::loadHistory() {
    if (!_d)
        return {};
    // Runs on this connection, so rows of held pages are included, though no other connection can
    // see them yet.
    return readHistory(_d.get());
}

// Uses only the connection it is given and no member, which lets a worker thread run it on a
// connection of its own. A raised stop flag ends it through Abandoned, caught here, so the model
// comes back without the complete mark.
LoadedModel LocalDb::readHistory(sqlite3* connection, const std::atomic<bool>* stop) {
    LoadedModel model;
    try {
        readMessages(connection, kSelectMessages, model, stop);
        readReactions(connection, model, stop);
        model.complete = true;
    } catch (...) {
        // Whatever loaded so far is still worth having.
    }
    return model;
}

LoadedModel LocalDb::readChatPage(sqlite3* connection, qint64 chatId, int rows) {
    LoadedModel model;
    try {
        Statement messages(connection, kSelectChatPage);
        // At least one row: SQLite takes a negative LIMIT as no limit and would return the whole
        // chat.
        messages.bindAll(chatId, qint64(std::max(rows, 1)));
        readMessages(messages, model);
        if (const auto page = model.messages.constFind(chatId); page != model.messages.cend() && !page->isEmpty()) {
            Statement reactions(connection, kSelectChatPageReactions);
            // The rows arrived newest first, but the map is ordered by seq, so its first key is
            // the oldest message of the page. For messages 81 to 100 the reactions start at seq
            // 81.
            reactions.bindAll(chatId, page->firstKey());
            readReactions(reactions, model);
        }
        model.complete = true;
    } catch (...) {
        // Incomplete: the caller leaves it to the whole read.
    }
    return model;
}

void LocalDb::_readRest(LoadedModel& model) {
    // Queued marks are newer than the table, so they replace the rows read before; this has to run
    // after readReadStates.
    for (const auto& [key, rs] : _queuedReadStates)
        model.readStates[key.first].insert(key.second, rs);
    model.hiddenChats = loadHiddenChats();
}

QSet<qint64> LocalDb::loadHiddenChats() {
    QSet<qint64> ids;
    try {
        auto st = _take(kSelectHidden);
        while (st->step())
            ids.insert(st->int64(0));
    } catch (...) {
        // A failed read gives an empty set, not the part read so far.
        return {};
    }
    return ids;
}

// None when no cursor is stored, when it is null or not a plain number, and when the read fails;
// the caller cannot tell these apart.
std::optional<qint64> LocalDb::loadCursor() {
    try {
        auto st = _take(kSelectCursor);
        if (!st->step() || st->isNull(0))
            return std::nullopt;
        return parseDecimal(st->text(0));
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<QString> LocalDb::loadServerEpoch() {
    try {
        auto st = _take(kSelectEpoch);
        // An empty epoch counts as not stored.
        if (!st->step() || st->isNull(0) || st->text(0).empty())
            return std::nullopt;
        return st->qtext(0);
    } catch (...) {
        return std::nullopt;
    }
}

// None means that nothing usable is stored. An empty list is different: a saved list without
// contacts decodes to zero accounts.
std::optional<QList<v1::Account>> LocalDb::loadContacts() {
    if (!_d)
        return std::nullopt;
    try {
        auto st = _take(kSelectContacts);
        if (!st->step())
            return std::nullopt;
        const std::string_view stored = st->text(0);
        // Strict decoding: the default would skip foreign characters and hand damaged bytes to the
        // parser.
        const auto decoded = QByteArray::fromBase64Encoding(QByteArray(stored.data(), qsizetype(stored.size())),
                                                            QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            throw DecodeError(QStringLiteral("the stored contact list is not base64"));
        v1::ContactList list;
        if (!list.ParseFromArray(decoded.decoded.constData(), int(decoded.decoded.size())))
            throw DecodeError(QStringLiteral("the stored contact list does not parse"));
        return QList<v1::Account>(list.contacts().begin(), list.contacts().end());
    } catch (const std::exception& e) {
        _log(QStringLiteral("load contacts"), describeJsonFailure(e));
        return std::nullopt;
    }
}

// Unlike the loaders above, this one lets a failure through to its caller, so an unreadable table
// is not mistaken for having no drafts.
QList<ComposerDraftRow> LocalDb::loadComposerDrafts() {
    QList<ComposerDraftRow> rows;
    auto st = _take(kSelectDrafts);
    while (st->step()) {
        ComposerDraftRow row;
        row.chatId = st->int64(0);
        row.revision = st->int64(1);
        row.version = st->int64(2);
        row.dirty = st->int64(3) != 0;
        // A null column leaves the content unset, which is distinct from a draft whose stored
        // bytes are empty.
        if (!st->isNull(4))
            row.content = st->blob(4);
        rows.append(std::move(row));
    }
    return rows;
}

QList<QVariantMap> LocalDb::queryMeta(const QString& sql) {
    sqlite3* db = _db();
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    const int rc = sqlite3_prepare_v2(db, text.constData(), int(text.size()), &raw, &tail);
    // Owns the statement from here on, so it is finalized on the throwing paths as well;
    // finalizing null does nothing.
    std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> stmt(raw, sqlite3_finalize);
    if (rc != SQLITE_OK)
        throwDatabaseError(db, rc, "queryMeta");
    // One statement that only reads: a query text can never change the database.
    const bool trailing = tail && QByteArray(tail).trimmed() != QByteArray() && QByteArray(tail).trimmed() != ";";
    if (!stmt || trailing || !sqlite3_stmt_readonly(stmt.get()))
        throw ArgumentError(QStringLiteral("queryMeta takes one read-only statement"));
    QList<QVariantMap> rows;
    while (true) {
        const int step = sqlite3_step(stmt.get());
        if (step == SQLITE_DONE)
            break;
        if (step != SQLITE_ROW)
            throwDatabaseError(db, step, "queryMeta");
        QVariantMap row;
        for (int c = 0; c < sqlite3_column_count(stmt.get()); ++c) {
            // The map is keyed by column name, so of two columns with the same name the later one
            // wins; an alias in the query keeps both.
            const QString name = QString::fromUtf8(sqlite3_column_name(stmt.get(), c));
            switch (sqlite3_column_type(stmt.get(), c)) {
            case SQLITE_INTEGER:
                row.insert(name, qint64(sqlite3_column_int64(stmt.get(), c)));
                break;
            case SQLITE_FLOAT:
                row.insert(name, sqlite3_column_double(stmt.get(), c));
                break;
            case SQLITE_BLOB:
                row.insert(name, QByteArray(static_cast<const char*>(sqlite3_column_blob(stmt.get(), c)),
                                            sqlite3_column_bytes(stmt.get(), c)));
                break;
            case SQLITE_NULL:
                row.insert(name, QVariant());
                break;
            default:
                // The length comes from SQLite, so a text with a zero byte inside is not cut
                // short.
                row.insert(name, QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt.get(), c)),
                                                   sqlite3_column_bytes(stmt.get(), c)));
            }
        }
        rows.append(std::move(row));
    }
    return rows;
}

QList<ChatSearchHit> LocalDb::searchChats(const QString& query) {
    QList<ChatSearchHit> hits;
    try {
        auto st = _take(kSearchChats);
        // An empty query becomes %% and matches each title, up to the limit.
        st->bindAll(likePattern(query), kChatSearchLimit);
        while (st->step())
            hits.append({st->int64(0), st->qtext(1)});
    } catch (...) {
    }
    return hits;
}

// Deleted messages are left out and the newest by creation time come first. A failure is
// swallowed, and the hits found before it are returned.
QList<SearchHit> LocalDb::searchMessages(const QString& query) {
    QList<SearchHit> hits;
    try {
        auto st = _take(kSearchMessages);
        st->bindAll(likePattern(query), kMessageSearchLimit);
        while (st->step())
            hits.append({st->int64(0), st->int64(1), st->qtext(2), QDateTime::fromMSecsSinceEpoch(st->int64(3)),
                         st->int64(4)});
    } catch (...) {
    }
    return hits;
}

// ---- Writers ----

void LocalDb::upsertChat(const v1::Chat& c) {
    _silently("chat", [&] {
        auto st = _take(kUpsertChat);
        // The fifth and the last value are the pin, both null: a new chat starts without one and a
        // known chat keeps its own. Pins are written by setPinned.
        st->bindAll(c.id(), qint64(c.type()), bytesOf(c.title()), c.last_seq(), std::nullopt, bytesOf(c.username()),
                   bytesOf(c.description()), c.discussion_chat_id(), c.member_count(), bytesOf(c.avatar_file_id()),
                   std::nullopt);
        st->run();
    });
}

void LocalDb::setPinned(qint64 chatId, std::optional<qint64> seq) {
    _silently("pinned message", [&] {
        auto st = _take(kSetPinned);
        // No seq clears the pin. This is a plain update, so for a chat that has no row yet it
        // changes nothing and is no error.
        st->bindAll(seq, chatId);
        st->run();
    });
}

void LocalDb::upsertMessage(const v1::Message& m) {
    _silently("message", [&] {
        const message_rows::Row row(m);
        auto st = _take(message_rows::replaceOneSql());
        message_rows::bindRow(*st, 0, row);
        st->run();
    });
}

// Stores many messages at once: in chunks, in one transaction, so either the whole span is stored
// or none of it. Inside a page it joins the page's transaction.
void LocalDb::upsertMessages(std::span<const v1::Message> messages) {
    if (messages.empty())
        return;
    _silently("message page", [&] {
        // Encoded before the transaction begins, so a message that does not encode fails without
        // touching the file, and the write lock is held for less time.
        const std::vector<message_rows::Row> rows = message_rows::rowsOf(messages);
        _transaction([&](sqlite3* db) {
            std::span<const message_rows::Row> rest(rows);
            // Splits the rows into sizes this connection can bind in one statement; each pass
            // takes its chunk from the front of what is left.
            for (const int size : message_rows::chunkSizes(rows.size(), message_rows::largestChunk(db))) {
                const auto chunk = rest.first(size_t(size));
                rest = rest.subspan(size_t(size));
                if (size == 1) {
                    auto one = _take(message_rows::replaceOneSql());
                    message_rows::bindRow(*one, 0, chunk.front());
                    one->run();
                    continue;
                }
                {
                    auto fresh = _take(message_rows::insertNewRowsSql(size));
                    message_rows::bindRows(*fresh, chunk);
                    fresh->run();
                }
                // The count belongs to the statement just run and must be read before another
                // write changes it. If 50 rows were offered and 47 went in, 3 keys were already
                // stored, so the whole chunk is deleted and inserted again.
                if (sqlite3_changes64(db) == size)
                    continue;
                auto del = _take(message_rows::deleteKeysSql(size));
                message_rows::bindKeys(*del, chunk);
                del->run();
                auto ins = _take(message_rows::insertRowsSql(size));
                message_rows::bindRows(*ins, chunk);
                ins->run();
            }
        });
    });
}

void LocalDb::upsertReadState(const v1::ReadState& s) {
    _queuedReadStates.erase({s.chat_id(), s.account_id()}); // this write is the later one
    _silently("read state", [&] {
        auto st = _take(kUpsertReadState);
        st->bindAll(s.chat_id(), s.account_id(), s.delivered_seq(), s.read_seq());
        st->run();
    });
}

void LocalDb::queueReadState(const v1::ReadState& s) {
    if (_inPage || !_d) {
        upsertReadState(s); // a page's: it stands or falls with the page
        return;
    }
    // A later mark for the same chat and account replaces the waiting one, so many
    // acknowledgements in a row cost one written row.
    _queuedReadStates[{s.chat_id(), s.account_id()}] = s;
    _armFlush();
}

void LocalDb::deleteReadState(qint64 chatId, qint64 accountId) {
    // Removed from the queue first, or a later flush would bring the deleted row back.
    _queuedReadStates.erase({chatId, accountId});
    if (_inPage && _pageFailure)
        return; // rolled back with the rest of the page
    try {
        auto st = _take(kDeleteReadState);
        st->bindAll(chatId, accountId);
        st->run();
    } catch (const std::exception& e) {
        // The exception reaches the caller, but the page is marked as failed as well: even if the
        // caller carries on, its commit is refused.
        if (_inPage && !_pageFailure)
            _pageFailure = QStringLiteral("read state removal: ") + describeJsonFailure(e);
        throw;
    }
}

void LocalDb::replaceReactions(const v1::MessageReactions& r) {
    _silently("reactions", [&] {
        // The message given holds the full new set, so the old rows go first; with no groups this
        // just removes them. One transaction keeps a failed insert from leaving the message
        // without its old reactions.
        _transaction([&](sqlite3* db) {
            auto del = _take(kDeleteReactions);
            del->bindAll(r.chat_id(), r.seq());
            del->run();
            auto ins = _take(kInsertReaction);
            for (const v1::ReactionGroup& g : r.groups()) {
                for (const qint64 accountId : g.account_ids()) {
                    ins->bindAll(r.chat_id(), r.seq(), bytesOf(g.emoji()), accountId);
                    ins->run();
                    ins->reset();
                }
            }
        });
    });
}

void LocalDb::upsertPeer(qint64 chatId, const v1::Account& a) {
    _silently("peer", [&] {
        auto st = _take(kUpsertPeer);
        // One peer per chat: the chat id is the table's key, so another account for the same chat
        // replaces the row.
        st->bindAll(chatId, a.id(), bytesOf(a.username()), bytesOf(a.display_name()), bytesOf(a.avatar_file_id()),
                   qint64(a.type()));
        st->run();
    });
}

void LocalDb::hideChat(qint64 chatId) {
    _silently("hidden chat", [&] {
        auto st = _take(kHideChat);
        // Only the id is noted; the chat and its messages stay stored. Hiding it twice leaves one
        // row.
        st->bindAll(chatId);
        st->run();
    });
}

void LocalDb::unhideChat(qint64 chatId) {
    _silently("unhidden chat", [&] {
        auto st = _take(kUnhideChat);
        st->bindAll(chatId);
        st->run();
    });
}

void LocalDb::deleteChat(qint64 chatId) {
    // A read state acknowledged before the removal must not bring the chat's row back.
    std::erase_if(_queuedReadStates, [chatId](const auto& entry) { return entry.first.first == chatId; });
    _silently("chat removal", [&] {
        // Rows go from seven tables together, so a failure does not leave messages without their
        // chat.
        _transaction([&](sqlite3* db) {
            for (const char* sql : kDeleteChat) {
                auto st = _take(sql);
                st->bindAll(chatId);
                st->run();
            }
        });
    });
}

void LocalDb::saveCursor(qint64 cursor) {
    // Called inside a page, the cursor is stored or rolled back together with the page's rows, so
    // it cannot get ahead of them on disk.
    _silently("cursor", [&] { executeMeta(QStringLiteral("cursor"), QString::number(cursor)); });
}

void LocalDb::saveServerEpoch(const QString& epoch) {
    _silently("server epoch", [&] { executeMeta(QStringLiteral("server_epoch"), epoch); });
}

void LocalDb::saveContacts(const QList<v1::Account>& accounts) {
    try {
        v1::ContactList list;
        for (const v1::Account& a : accounts)
            *list.add_contacts() = a;
        std::string bytes;
        if (!list.SerializeToString(&bytes))
            throw DecodeError(QStringLiteral("the contact list does not serialise"));
        // The meta table holds text, so the serialized bytes are stored as base64; loadContacts
        // reverses both steps.
        executeMeta(QStringLiteral("contacts"), QString::fromLatin1(QByteArray::fromStdString(bytes).toBase64()));
    } catch (const std::exception& e) {
        _log(QStringLiteral("save contacts"), describeJsonFailure(e));
    }
}

// Raises on failure and leaves the handling to its callers: the cursor and the epoch are wrapped
// in _silently, the contacts have a catch of their own.
void LocalDb::executeMeta(const QString& key, const QString& value) {
    auto st = _take(kPutMeta);
    st->bindAll(key, value);
    st->run();
}

void LocalDb::saveComposerDraft(qint64 chatId, qint64 revision, qint64 version, bool dirty,
                                const std::optional<v1::ComposerDraft>& draft) {
    // Everything else the server can send again (a lost tail of the log comes back
    // with the cursor stored beside it); an unsent draft exists only here, so its
    // commit waits for the disk. (An open transaction keeps its level.)
    if (_held && !_inPage)
        _releaseHeld(); // never inside held pages' transaction: it must not wait for them
    // Autocommit means that no transaction is open and this write commits by itself. SQLite does
    // not allow the synchronous level to change inside a transaction, so within a page both
    // switches are left out.
    const bool own = sqlite3_get_autocommit(_db());
    if (own)
        _run(kSyncFull);
    // Made before the statement lease and so destroyed after it: the lease is given back first,
    // then the level is restored, also when the write throws.
    const auto back = qScopeGuard([this, own] {
        try {
            if (own)
                _run(kSyncNormal);
        } catch (...) {
        }
    });
    auto st = _take(kSaveDraft);
    st->bindAll(chatId, revision, version, dirty);
    // Without a draft the content becomes null while the row keeps its revision, version and dirty
    // flag. Index 5 is the content column, counted from 1.
    if (draft)
        st->bindBlob(5, QByteArray::fromStdString(draft->SerializeAsString()));
    else
        st->bind(5, std::nullopt);
    // Not wrapped in _silently: a refused draft is thrown to the caller.
    st->run();
}

void LocalDb::clearAll() {
    // Dropped first, since a later flush would write these marks back into the emptied table.
    _queuedReadStates.clear();
    _silently("clearing", [&] {
        // Empties the tables together and keeps the schema, so the connection stays usable; if one
        // statement fails, the rows of all of them come back.
        _transaction([&](sqlite3* db) {
            for (const char* sql : kClearAll)
                execSql(db, sql);
        });
    });
}

} // namespace zuno
