/*
 * Forwards persist, read and remove to one process-wide backend, which _get creates on first use
 * and setBackend can replace.
 */
#include "store/pending_media_store.h"

#include "store/pending_media_store_io.h"

namespace zuno {

namespace {
std::unique_ptr<PendingMediaStoreBackend>& backendSlot() {
    static std::unique_ptr<PendingMediaStoreBackend> backend;
    return backend;
}
} // namespace

QCoro::Task<PendingMediaStoreBackend*> PendingMediaStore::_get() {
    auto& slot = backendSlot();
    // Also reached after setBackend(nullptr): the empty slot makes the next call build the default
    // backend again.
    if (!slot)
        slot = createPendingStoreBackend();
    co_return slot.get();
}

// The assignment destroys the previous backend. Operations hold a plain pointer to it across their
// awaits, so replace it only when none is running.
void PendingMediaStore::setBackend(std::unique_ptr<PendingMediaStoreBackend> backend) {
    backendSlot() = std::move(backend);
}

QCoro::Task<PersistedMedia> PendingMediaStore::persist(PendingMediaFile file, QString key, QString name) {
    PendingMediaStoreBackend* backend = co_await _get();
    co_return co_await backend->persist(std::move(file), std::move(key), std::move(name));
}

QCoro::Task<QByteArray> PendingMediaStore::read(QString handle) {
    PendingMediaStoreBackend* backend = co_await _get();
    co_return co_await backend->read(std::move(handle));
}

QCoro::Task<> PendingMediaStore::remove(QString handle) {
    // Awaiting inside the try block also catches failures raised after a suspension, and those of
    // creating the backend.
    try {
        PendingMediaStoreBackend* backend = co_await _get();
        co_await backend->remove(std::move(handle));
    } catch (...) {
        // Deleting is tidying up; nothing the caller could do about a failure.
    }
}

} // namespace zuno
