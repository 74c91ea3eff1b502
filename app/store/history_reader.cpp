#include "store/history_reader.h"

#include "core/logging.h"
#include "core/secret_wipe.h"

#include <QCoro/QCoroFuture>
#include <QThreadPool>
#include <QtConcurrent>

#include <mutex>

namespace zuno {

namespace {
// One moment of the file for both tables: the main connection may write meanwhile.
constexpr char kBeginRead[] = "BEGIN";
constexpr char kEndRead[] = "COMMIT";
} // namespace

// Filled on the worker pool, read here once each job has ended.
struct HistoryReader::Job {
    std::atomic<bool> abandoned{false};
    DbHandle db;
    int code = SQLITE_OK;
    QString error;
    LoadedModel model;

    void open(const QString& path, QString key) {
        try {
            if (!abandoned)
                db = openPlatformDatabaseBlocking(path, key, std::nullopt);
        } catch (const DatabaseError& e) {
            code = e.code();
            error = e.text();
        }
        core::wipeSecret(key);
    }

    void read() {
        if (db && !abandoned) {
            try {
                execSql(db.get(), kBeginRead);
                model = LocalDb::readHistory(db.get(), &abandoned);
                execSql(db.get(), kEndRead);
            } catch (const DatabaseError& e) {
                code = e.code();
                error = e.text();
            }
        }
        db.reset(); // closed here, off the event loop
    }
};

// The page connection: its reads run one at a time on the worker pool, each in a
// transaction of its own.
struct HistoryReader::PageJob {
    std::atomic<bool> abandoned{false};
    std::mutex lock; // the connection is one worker's at a time
    DbHandle db;

    void open(const QString& path, QString key) {
        const std::lock_guard held(lock);
        try {
            if (!abandoned)
                db = openPlatformDatabaseBlocking(path, key, std::nullopt);
        } catch (const DatabaseError& e) {
            qCWarning(lcLocalDb) << "the page reader did not open:" << e.text();
        }
        core::wipeSecret(key);
    }

    LoadedModel read(qint64 chatId, int rows) {
        const std::lock_guard held(lock);
        if (!db || abandoned)
            return {};
        try {
            execSql(db.get(), kBeginRead);
            LoadedModel page = LocalDb::readChatPage(db.get(), chatId, rows);
            execSql(db.get(), kEndRead);
            return page;
        } catch (const DatabaseError& e) {
            qCWarning(lcLocalDb) << "a chat's page was not read:" << e.text();
            sqlite3_exec(db.get(), "ROLLBACK", nullptr, nullptr, nullptr);
            return {};
        }
    }

    void close() {
        const std::lock_guard held(lock);
        db.reset();
    }
};

HistoryReader::HistoryReader(QString path, QString key)
    : _job(std::make_shared<Job>()), _pages(std::make_shared<PageJob>()) {
    // A copy of its own: each job wipes the one it holds, never a buffer another thread still shares.
    QString pageKey(key.constData(), key.size());
    _pagesOpening = QtConcurrent::run(
        [pages = _pages, path, pageKey = std::move(pageKey)]() mutable { pages->open(path, std::move(pageKey)); });
    _opening = QtConcurrent::run([job = _job, path = std::move(path), key = std::move(key)]() mutable {
        job->open(path, std::move(key));
    });
}

HistoryReader::~HistoryReader() {
    _job->abandoned = true;
    _pages->abandoned = true;
    // Closed on the worker, after any page read under way.
    QThreadPool::globalInstance()->start([pages = _pages] { pages->close(); });
}

QCoro::Task<LoadedModel> HistoryReader::read() {
    // Only locals after the first wait: the reader may be gone by then.
    const std::shared_ptr<Job> job = _job;
    QFuture<void> opening = _opening;
    co_await opening;
    if (!job->db && !job->error.isEmpty())
        throw DatabaseError(job->code, QStringLiteral("open the history reader: ") + job->error);
    // The job is built outside the co_await: GCC 12 destroys lambda temporaries
    // inside an await expression twice.
    QFuture<void> reading = QtConcurrent::run([job] { job->read(); });
    co_await reading;
    if (!job->error.isEmpty())
        throw DatabaseError(job->code, QStringLiteral("read the history: ") + job->error);
    co_return std::move(job->model);
}

QCoro::Task<LoadedModel> HistoryReader::readPage(qint64 chatId, int rows) {
    // Only locals after the first wait: the reader may be gone by then.
    const std::shared_ptr<PageJob> pages = _pages;
    // A page asked for at once would otherwise find the connection not yet open.
    QFuture<void> opening = _pagesOpening;
    co_await opening;
    QFuture<LoadedModel> reading = QtConcurrent::run([pages, chatId, rows] { return pages->read(chatId, rows); });
    co_await reading;
    co_return reading.takeResult();
}

} // namespace zuno
