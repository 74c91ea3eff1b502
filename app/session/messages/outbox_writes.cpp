/*
 * Chains the writes per account: a call puts its own completer into the map, waits for the one it
 * replaced, and completes its own even when its write threw, so later writes still run.
 */
#include "session/messages/outbox_writes.h"

namespace zuno {

QCoro::Task<> OutboxWrites::ordered(qint64 accountId, std::function<QCoro::Task<>()> write) {
    const auto alive = _life.watch();
    auto previous = _last[accountId];
    auto mine = std::make_shared<core::Completer<bool>>();
    _last[accountId] = mine;
    if (previous)
        co_await previous->wait(); // never fails: every link completes with true
    std::exception_ptr failure;
    try {
        co_await write();
    } catch (...) {
        failure = std::current_exception();
    }
    mine->complete(true);
    // This object may have gone during the awaits, so _last is off limits here.
    if (!alive) {
        if (failure)
            std::rethrow_exception(failure);
        co_return;
    }
    // A later call may have put its own link here; erasing that would break the order.
    if (auto it = _last.find(accountId); it != _last.end() && it->second == mine)
        _last.erase(it);
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace zuno
