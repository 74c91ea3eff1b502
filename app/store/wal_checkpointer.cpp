#include "store/wal_checkpointer.h"

#include "store/local_db_opener_io.h"

#include "core/logging.h"
#include "core/secret_wipe.h"

namespace zuno {

struct WalCheckpointer::Job {
    DbHandle db;
    std::atomic<bool> failed{false};
    std::atomic<bool> queued{false};
    std::atomic<bool> closing{false};
    std::atomic<int> finished{0};

    void open(const QString& path, QString key) {
        try {
            db = openPlatformDatabaseBlocking(path, key, std::nullopt);
            // This connection never writes; its own log hook stays quiet.
            sqlite3_wal_autocheckpoint(db.get(), 0);
        } catch (const DatabaseError& e) {
            qCWarning(lcLocalDb).noquote() << QStringLiteral("the log is checkpointed on the main connection: ") + e.text();
            failed = true;
        }
        core::wipeSecret(key);
    }

    void checkpoint() {
        queued = false;
        if (!db || closing)
            return;
        // Busy means the main connection checkpoints itself or another program
        // does: the next request tries again.
        const int rc = sqlite3_wal_checkpoint_v2(db.get(), nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        if (rc == SQLITE_OK)
            ++finished;
        else if (rc != SQLITE_BUSY) {
            qCWarning(lcLocalDb).noquote() << QStringLiteral("a checkpoint of the log failed: ") +
                                                  QString::fromUtf8(sqlite3_errmsg(db.get()));
            failed = true;
            db.reset();
        }
    }
};

WalCheckpointer::WalCheckpointer(QString path, QString key) : _job(std::make_shared<Job>()) {
    _thread.setMaxThreadCount(1);
    // A thread that stays: each checkpoint would start one again otherwise.
    _thread.setExpiryTimeout(-1);
    _thread.start([job = _job, path = std::move(path), key = std::move(key)]() mutable { job->open(path, std::move(key)); });
}

WalCheckpointer::~WalCheckpointer() {
    _job->closing = true; // a queued checkpoint is skipped, a running one ends first
    _thread.start([job = _job] { job->db.reset(); });
    _thread.waitForDone();
}

bool WalCheckpointer::request() {
    if (_job->failed)
        return false;
    if (!_job->queued.exchange(true))
        _thread.start([job = _job] { job->checkpoint(); });
    return true;
}

bool WalCheckpointer::failed() const { return _job->failed; }

int WalCheckpointer::finished() const { return _job->finished; }

} // namespace zuno
