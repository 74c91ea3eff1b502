#pragma once

#include "core/clock.h"
#include "store/local_db_opener_io.h"
#include "store/statement_cache.h"

#include "zuno/v1/contacts.pb.h"
#include "zuno/v1/drafts.pb.h"
#include "zuno/v1/model.pb.h"
#include "zuno/v1/sync.pb.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <utility>

namespace zuno {

class WalCheckpointer;

// What `LocalDb::load` reads back at start-up.
struct LoadedModel {
    QHash<qint64, v1::Chat> chats;
    QHash<qint64, QMap<qint64, v1::Message>> messages;          // chat id → seq → message
    QHash<qint64, QHash<qint64, v1::ReadState>> readStates;     // chat id → account id → state
    QHash<qint64, qint64> pinnedSeqs;                           // chat id → pinned seq
    QHash<qint64, QMap<qint64, v1::MessageReactions>> reactions; // chat id → seq → reactions
    QHash<qint64, v1::Account> peers;                           // chat id → the other party
    QSet<qint64> hiddenChats;
    // `loadChatRows` only: chat id → messages past my read mark, neither mine nor
    // deleted (chats with none left out).
    std::optional<QHash<qint64, int>> unread;
    bool complete = false; // every table read through; false when a read failed part-way
};

struct SearchHit {
    qint64 chatId = 0;
    qint64 seq = 0;
    QString text;
    QDateTime createdAt; // local time
    qint64 senderId = 0;
};

struct ChatSearchHit {
    qint64 chatId = 0;
    QString title;
};

struct ComposerDraftRow {
    qint64 chatId = 0;
    qint64 revision = 0;
    qint64 version = 0;
    bool dirty = false;
    std::optional<QByteArray> content; // a serialised ComposerDraft
};

// The signed-in account's offline store: one SQLCipher file, one connection, every
// statement synchronous on the event loop. A lock another program holds is waited
// for only kBusyWaitMs: the write is refused then, and the listener hears of it.
//
// Writers marked "silent" log and swallow every failure (also a disposed database);
// the ones that raise say so. Writers of several statements run in one transaction,
// so a failure leaves the previous state whole.
class LocalDb {
public:
    // A catch-up page: every write while it is open lands in one transaction, and a
    // failing writer, silent or not, fails the whole page instead of losing its rows
    // quietly. Not committed means rolled back. Pages do not nest.
    //
    // A page may also be held: its transaction stays open for the next page, so a
    // run of pages costs one commit (most of a page's price is its commit). Held
    // pages reach the file together, whole, with the next commit: a page's, the
    // first write that is not a page's, `commitHeld`, `dispose`, or kHoldMs after
    // the hold. Until then a crash loses them all, and their cursor with them.
    class Page {
    public:
        // Raises when the write lock cannot be had (another connection holds it past
        // the busy time-out), the database is closed, or held pages before it were
        // lost since (once).
        explicit Page(LocalDb& db);
        ~Page();
        Page(const Page&) = delete;
        Page& operator=(const Page&) = delete;
        // Raises the first failure inside the page, or the commit's own, after rolling
        // back; held pages before it are rolled back with it.
        void commit();
        // Ends the page, its transaction left open; raises as `commit` does.
        void hold();

    private:
        void _end(bool keep);

        LocalDb& _db;
        bool _open = true;
        bool _joined = false; // went on a transaction that held pages before it
    };
    static constexpr qint64 kHoldMs = 200;
    // Queued read states written in one transaction by the timer: a few milliseconds' worth.
    static constexpr size_t kFlushSlice = 64;
    // Far below a frame: the event loop never stalls on somebody else's lock.
    static constexpr int kBusyWaitMs = 5;

    // Keys (and re-keys) the file, then creates or widens the schema. Throws
    // DatabaseError for a file that cannot be opened, a wrong key or a failed schema.
    static QCoro::Task<std::unique_ptr<LocalDb>> open(QString path, QString key,
                                                      std::optional<QString> rekeyTo = std::nullopt);
    ~LocalDb();
    LocalDb(const LocalDb&) = delete;
    LocalDb& operator=(const LocalDb&) = delete;

    // Commits what held pages and queued read states there are first.
    void dispose();
    bool isOpen() const { return bool(_d); }
    bool holdsPages() const { return _held; }
    // Commits held pages now; false when held pages were lost instead (rolled back,
    // now or since the last page), which the next page then no longer reports.
    bool commitHeld();
    // Pages in the log after the last commit (0 before the first); the log restarts
    // from its start once a checkpoint has copied all of it back.
    int walPages() const { return _walPages; }
    // Past this many pages in the log a checkpoint is asked of the worker; past
    // kWalBoundFactor times as many, or with no worker, this connection runs one
    // itself. Tests and benches lower it.
    void setCheckpointPages(int pages) { _checkpointPages = pages; }
    // Checkpoints the worker has run through to the end, for diagnostics.
    int workerCheckpoints() const;
    static constexpr int kCheckpointPages = 4000;
    static constexpr int kWalBoundFactor = 4;
    // The SQLite connection itself, for diagnostics and fault injection; null once disposed.
    sqlite3* nativeHandle() const { return _d.get(); }
    // Told the SQLite result code of every write the file refused that a silent
    // writer swallowed or held pages lost; it must not touch the database itself.
    void setRefusalListener(std::function<void(int code)> listener) { _refused = std::move(listener); }

    // Readers
    LoadedModel load();
    // The start in two steps, `load` split: first what the chat list shows (the
    // chats, each one's newest message, read states, peers, hidden chats, pins and,
    // given my account, the unread counts), then the rest of the history (every
    // message and the reactions).
    LoadedModel loadChatRows(std::optional<qint64> me);
    LoadedModel loadHistory();
    // What `loadHistory` reads, over any connection to such a file, on any thread
    // (HistoryReader's). Once `stop` is set it ends at the next rows, incomplete.
    static LoadedModel readHistory(sqlite3* connection, const std::atomic<bool>* stop = nullptr);
    // A chat's newest `rows` messages and their reactions, over any such
    // connection, on any thread; complete only when both reads went through.
    static LoadedModel readChatPage(sqlite3* connection, qint64 chatId, int rows);
    QSet<qint64> loadHiddenChats();
    std::optional<qint64> loadCursor();
    std::optional<QString> loadServerEpoch();
    std::optional<QList<v1::Account>> loadContacts();
    QList<ComposerDraftRow> loadComposerDrafts(); // raises
    // One read-only statement without parameters; rows by column name. Raises, and
    // refuses statements that would write.
    QList<QVariantMap> queryMeta(const QString& sql);
    QList<ChatSearchHit> searchChats(const QString& query);
    QList<SearchHit> searchMessages(const QString& query);

    // Writers
    void upsertChat(const v1::Chat& chat);                         // silent
    void setPinned(qint64 chatId, std::optional<qint64> seq);      // silent
    void upsertMessage(const v1::Message& message);                // silent
    // Many messages in one transaction (catch-up pages); all or none, the last copy of
    // a (chat, seq) winning. Silent. Written in a few multi-row statements: each
    // step of a statement costs allocations that memory security makes dear
    // (bench/page_write_bench).
    void upsertMessages(std::span<const v1::Message> messages);
    void upsertReadState(const v1::ReadState& state);              // silent
    // A read state that need not reach the file at once (an acknowledged read mark):
    // inside a page the page's own write; elsewhere gathered, and written with the
    // next commit or kHoldMs later. A later write or removal of the same state, its
    // chat's removal and clearAll overtake it; `load` already sees it. Silent.
    void queueReadState(const v1::ReadState& state);
    void deleteReadState(qint64 chatId, qint64 accountId);         // raises (and fails an open page)
    void replaceReactions(const v1::MessageReactions& reactions);  // silent
    void upsertPeer(qint64 chatId, const v1::Account& account);    // silent
    void hideChat(qint64 chatId);                                  // silent
    void unhideChat(qint64 chatId);                                // silent
    void deleteChat(qint64 chatId);                                // silent
    void saveCursor(qint64 cursor);                                // silent
    void saveServerEpoch(const QString& epoch);                    // silent
    void saveContacts(const QList<v1::Account>& accounts);         // silent, logs failures
    void executeMeta(const QString& key, const QString& value);    // raises
    void saveComposerDraft(qint64 chatId, qint64 revision, qint64 version, bool dirty,
                           const std::optional<v1::ComposerDraft>& draft); // raises
    void clearAll();                                               // silent

    static void _log(const QString& what, const QString& error);

private:
    explicit LocalDb(DbHandle d);
    sqlite3* _db() const; // throws when disposed
    // A cached statement of this connection; throws when disposed.
    StatementCache::Lease _take(std::string_view sql);
    void _run(std::string_view sql) { _take(sql)->run(); }
    // Ends an open transaction; SQLite may already have rolled back on its own (a full disk does that).
    void _rollbackQuietly() noexcept;
    // The read states still queued and the hidden chats, into a loaded model.
    void _readRest(LoadedModel& model);
    // Runs `body` between BEGIN IMMEDIATE and COMMIT; any failure rolls back and rethrows.
    // Inside a page the page's transaction is the one.
    template <typename Body>
    void _transaction(Body&& body);
    // `what` names the writer in the log line, never a value.
    template <typename Body>
    void _silently(const char* what, Body&& body) noexcept;
    void _noteFailure(const char* what, const std::exception& e);
    void _tellRefused(const std::exception& e) noexcept;
    // Writes the queued read states (the first `most` of them), then commits the open transaction; on a failure
    // rolls back and keeps the read states queued for the next commit.
    void _commitWithQueued(size_t most = std::numeric_limits<size_t>::max());
    void _writeReadStates(const std::map<std::pair<qint64, qint64>, v1::ReadState>& states);
    void _releaseHeld() noexcept;
    void _flushQueued(size_t most = std::numeric_limits<size_t>::max()) noexcept;
    void _armFlush(qint64 ms = kHoldMs);
    static int _walCommitted(void* self, sqlite3* db, const char* name, int pages);

    DbHandle _d;
    std::unique_ptr<StatementCache> _statements; // finalised before the handle closes
    bool _inPage = false;
    std::optional<QString> _pageFailure;
    bool _held = false;                 // a transaction with held pages is open
    std::optional<QString> _heldLoss;   // held pages rolled back since the last page
    std::map<std::pair<qint64, qint64>, v1::ReadState> _queuedReadStates; // (chat, account) →
    core::TimerHandle _flushTimer;
    std::function<void(int code)> _refused;
    // Closed before the handle: its connection and job end first.
    std::unique_ptr<WalCheckpointer> _checkpointer;
    int _walPages = 0;
    int _checkpointPages = kCheckpointPages;
    bool _boundLogged = false;
};

} // namespace zuno
