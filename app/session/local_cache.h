#pragma once

#include "store/store_scope.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace zuno {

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
    // closed again. Failures leave none open.
    QCoro::Task<> open(StoreScope scope, std::function<bool()> wanted);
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
    void loadHistoryInto(ReadModel& model) const;

    // The server's data epoch as the hello reply gave it: a changed one wipes
    // the local copy. True when it did; failing writes are logged, never thrown.
    bool applyServerEpoch(const QString& previous, const QString& epoch);

private:
    PrefsZunoStore& _store;
    SecureVault& _vault;
    std::function<void(int code)> _refused;
    std::unique_ptr<LocalDb> _db;
    qint64 _cursor = 0;
    bool _chatRowsComplete = false;
};

} // namespace zuno
