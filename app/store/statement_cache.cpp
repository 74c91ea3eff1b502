/*
 * Hands out prepared statements by SQL text, preparing a text on first use and lending the stored
 * statement through a lease that gives it back on destruction.
 */
#include "store/statement_cache.h"

namespace zuno {

StatementCache::Lease::Lease(Statement* st, bool* busy, std::unique_ptr<Statement> own)
    : _st(st), _busy(busy), _own(std::move(own)) {
    if (_busy)
        *_busy = true;
}

// The moved-from lease keeps a null `_st`, so its destructor neither resets the statement nor
// clears the busy flag early.
StatementCache::Lease::Lease(Lease&& other) noexcept
    : _st(std::exchange(other._st, nullptr)), _busy(std::exchange(other._busy, nullptr)), _own(std::move(other._own)) {}

StatementCache::Lease::~Lease() {
    if (!_st)
        return;
    _st->reset();
    if (_busy)
        *_busy = false;
}

StatementCache::Lease StatementCache::take(std::string_view sql) {
    auto it = _byText.find(sql);
    if (it == _byText.end()) {
        auto statement = std::make_unique<Statement>(_db, std::string(sql).c_str(), Statement::Persistence::kept);
        // Map elements stay put on a rehash, so leases may keep pointers into an entry while other
        // texts are added.
        it = _byText.emplace(std::string(sql), Entry{std::move(statement), false}).first;
    }
    Entry& entry = it->second;
    if (entry.busy) {
        // Rare (a writer calling another with the same text): a one-off keeps both steps apart.
        auto own = std::make_unique<Statement>(_db, std::string(sql).c_str());
        Statement* raw = own.get();
        return Lease(raw, nullptr, std::move(own));
    }
    return Lease(entry.statement.get(), &entry.busy, nullptr);
}

} // namespace zuno
