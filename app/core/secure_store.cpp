/*
 * Reads, writes and removes secrets, through QtKeychain jobs in one implementation and an
 * in-memory hash in the other. Each keychain call makes a job, awaits it in runJob and then looks
 * at its error: a missing entry is a normal outcome for read and remove, while other errors go to
 * fail, which throws. I() prefers the store given to setInstance over the platform one.
 */
#include "core/secure_store.h"

#include <QCoro/QCoroSignal>
#include <qt6keychain/keychain.h>

#include <memory>

namespace core {

namespace {
SecureStore* g_override = nullptr;

// A job may still be inside a D-Bus call when its coroutine goes away; let the
// event loop delete it.
struct LaterDeleter {
    void operator()(QObject* o) const { o->deleteLater(); }
};
template <typename Job>
using JobPtr = std::unique_ptr<Job, LaterDeleter>;

template <typename Job>
JobPtr<Job> makeJob(const QString& service, const QString& key) {
    JobPtr<Job> job(new Job(service));
    // The error and the text are read after the await, so the job must outlive its finished
    // signal; with auto-delete on, it would schedule its own deletion while JobPtr still holds it.
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->setKey(key);
    return job;
}

// Connects before starting, so a job that finishes at once is not missed.
QCoro::Task<> runJob(QKeychain::Job* job) {
    auto finished = qCoro(job, &QKeychain::Job::finished);
    job->start();
    co_await std::move(finished);
}

[[noreturn]] void fail(const char* what, const QKeychain::Job& job) {
    // Thrown inside a coroutine, so the caller meets it at its co_await. The job's numeric error
    // stands in the parentheses.
    throw SecureStoreError(std::string(what) + ": " + job.errorString().toStdString() + " (" +
                           std::to_string(int(job.error())) + ")");
}
} // namespace

SecureStore& SecureStore::I() {
    if (g_override)
        return *g_override;
    static KeychainSecureStore platform;
    return platform;
}

void SecureStore::setInstance(SecureStore* store) { g_override = store; }

KeychainSecureStore::KeychainSecureStore(QString service) : _service(std::move(service)) {}

// The key is taken by value so that the coroutine frame keeps its own copy while suspended.
QCoro::Task<std::optional<QString>> KeychainSecureStore::read(QString key) {
    auto job = makeJob<QKeychain::ReadPasswordJob>(_service, key);
    co_await runJob(job.get());
    if (job->error() == QKeychain::EntryNotFound)
        co_return std::nullopt;
    if (job->error() != QKeychain::NoError)
        fail("secure store read", *job);
    co_return job->textData();
}

QCoro::Task<> KeychainSecureStore::write(QString key, QString value) {
    auto job = makeJob<QKeychain::WritePasswordJob>(_service, key);
    job->setTextData(value);
    co_await runJob(job.get());
    if (job->error() != QKeychain::NoError)
        fail("secure store write", *job);
}

QCoro::Task<> KeychainSecureStore::remove(QString key) {
    auto job = makeJob<QKeychain::DeletePasswordJob>(_service, key);
    co_await runJob(job.get());
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
        fail("secure store remove", *job);
}

void MemorySecureStore::_check() const {
    if (!_available)
        throw SecureStoreError("secure store unavailable");
}

QCoro::Task<std::optional<QString>> MemorySecureStore::read(QString key) {
    _check();
    const auto it = _entries.constFind(key);
    if (it == _entries.cend())
        co_return std::nullopt;
    co_return *it;
}

QCoro::Task<> MemorySecureStore::write(QString key, QString value) {
    _check();
    // Counts writes that passed the check, including one that stores the same value again.
    ++_writes;
    _entries.insert(key, value);
    co_return;
}

QCoro::Task<> MemorySecureStore::remove(QString key) {
    _check();
    _entries.remove(key);
    co_return;
}

} // namespace core
