#pragma once

#include "core/life_token.h"
#include "store/store_scope.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>

namespace zuno {

class HistoryReader;
class LocalDb;
class PrefsZunoStore;
class ReadModel;
class SecureVault;

// The signed-in account's local database and its sync cursor. Without a
// database the client still works, only nothing survives a restart.
class LocalCache {
public:
    LocalCache(PrefsZunoStore& store, SecureVault& vault);
    ~LocalCache();

    LocalDb* db() const { return _db.get(); }
    qint64 cursor() const { return _cursor; }
    void setCursor(qint64 cursor) { _cursor = cursor; }

    // Opens the account's database at its server under the vault's key
    // (re-keying a file that still has an older key). The file an older version
    // kept under the id alone is taken over first when this scope owns it.
    // `wanted` is asked after each wait; a database nobody wants any more is
    // closed again. Failures leave none open. `historyReader`: a second
    // connection starts opening beside it, for `loadHistoryInto` to read on.
    QCoro::Task<> open(StoreScope scope, std::function<bool()> wanted, bool historyReader = false);
    void close();
    // A database opened elsewhere becomes the account's.
    void adopt(std::unique_ptr<LocalDb> db);
    // Told of each write an account's database refuses (LocalDb::setRefusalListener).
    void setRefusalListener(std::function<void(int code)> listener) { _refused = std::move(listener); }

    // The cursor the database holds; a database without one starts at 0.
    void adoptStoredCursor();
    // The stored server epoch, or `fallback` when it has none.
    QString storedEpochOr(const QString& fallback) const;
    // Everything the database holds, into `model`.
    void loadInto(ReadModel& model) const;
    // The same in two steps: first what the chat list shows, with my unread
    // counts (LocalDb::loadChatRows), then the rest of the history, which leaves
    // what the model holds by then as it is.
    void loadChatRowsInto(ReadModel& model, std::optional<qint64> me);
    // The rest is read off the event loop (over the history reader when the
    // database was opened with one, else here at once) and goes into the model in
    // slices, one per turn of the loop, each at most kHistorySliceRows rows and
    // told to `sliceApplied`. `wanted` is asked after each wait. False when the
    // database closed or nobody wanted the rest any more: the slices stop there.
    static constexpr int kHistorySliceRows = 2'000;
    // `openChat` names the chat on screen at each slice: its rows go first.
    QCoro::Task<bool> loadHistoryInto(ReadModel& model, std::function<bool()> wanted,
                                      std::function<void()> sliceApplied,
                                      std::function<std::optional<qint64>()> openChat = {});

    // A chat opened while the whole read is still under way (its result not in
    // yet): the chat's newest kOpenPageRows rows and their reactions are read
    // beside it, over the history reader, and go into the model as soon as they
    // are in (StoredHistorySlices::adoptPage), told to `applied`; the slices
    // later leave that page to it. Without a reader, or once the whole read is
    // in, nothing: the slices bring the open chat first. Each chat once per
    // database; `wanted` is asked after the wait.
    static constexpr int kOpenPageRows = 100;
    QCoro::Task<> loadOpenPageInto(ReadModel& model, qint64 chatId, std::function<bool()> wanted,
                                   std::function<void()> applied);

    // The server's data epoch as the hello reply gave it: a changed one wipes
    // the local copy. True when it did; failing writes are logged, never thrown.
    bool applyServerEpoch(const QString& previous, const QString& epoch);

private:
    void _endPages();

    PrefsZunoStore& _store;
    SecureVault& _vault;
    std::function<void(int code)> _refused;
    std::unique_ptr<LocalDb> _db;
    // After the database, so it goes first: its connection is never the file's last.
    std::unique_ptr<HistoryReader> _historyReader;
    quint64 _opened = 0; // counts the databases opened, adopted and closed
    qint64 _cursor = 0;
    bool _chatRowsComplete = false;
    std::set<qint64> _chatRowIds; // the chats the chat rows step loaded
    // While the whole read is under way: the chats whose page was asked for, and
    // those whose page went in, each by its lowest seq.
    bool _pagesWanted = false;
    std::set<qint64> _pagesAsked;
    std::map<qint64, qint64> _pagesFrom;
    core::LifeToken _life;
};

} // namespace zuno
