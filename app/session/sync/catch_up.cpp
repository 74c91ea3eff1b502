#include "session/sync/catch_up.h"

#include "core/clock.h"
#include "core/errors.h"
#include "core/logging.h"
#include "domain/sync_rules.h"
#include "protocol/connection.h"
#include "session/local_cache.h"
#include "session/read_model.h"
#include "session/session_errors.h"
#include "session/session_context.h"
#include "session/sync/update_applier.h"
#include "store/attachment_json.h"
#include "store/local_db.h"
#include "store/prefs_store.h"

#include <QScopeGuard>

#include <algorithm>
#include <limits>
#include <optional>
#include <utility>

namespace zuno {

CatchUp::CatchUp(ConnectionProvider& connection, AccountScope& scope, Notifier& notifier, ReadModel& model,
                 LocalCache& cache, PrefsZunoStore& store, UpdateApplier& applier)
    : _connection(connection), _scope(scope), _notifier(notifier), _model(model), _cache(cache), _store(store),
      _applier(applier) {}

QCoro::Task<> CatchUp::run(ZunoConnection* connection) {
    if (auto it = _running.find(connection); it != _running.end()) {
        auto running = it->second;
        auto joined = running->wait();
        co_await std::move(joined);
        co_return;
    }
    auto done = std::make_shared<core::Completer<bool>>();
    _running[connection] = done;
    const auto alive = _life.watch();
    std::exception_ptr failure;
    try {
        auto paging = _readPages(QPointer<ZunoConnection>(connection));
        co_await std::move(paging);
    } catch (...) {
        failure = std::current_exception();
    }
    if (alive) {
        if (auto it = _running.find(connection); it != _running.end() && it->second == done)
            _running.erase(it);
    }
    if (failure) {
        done->fail(failure);
        std::rethrow_exception(failure);
    }
    done->complete(true);
}

namespace {

// Applies each update after `cursor` through `apply`; returns how many were applied.
template <typename Updates, typename Apply>
int applyAfter(Updates& updates, qint64 cursor, Apply&& apply) {
    int applied = 0;
    for (auto& update : updates) {
        if (!sync::updateApplies(update.update_id(), cursor))
            continue;
        try {
            apply(update);
        } catch (const std::exception& e) {
            // One bad update or a failing local write never stops the rest.
            qCWarning(lcSession) << "update" << update.update_id() << "of kind" << int(update.kind())
                                 << "not applied:" << e.what();
        }
        ++applied;
    }
    return applied;
}

} // namespace

int CatchUp::applyUpdates(const v1::UpdateBatch& batch, qint64 cursor) {
    return applyAfter(batch.updates(), cursor, [&](const v1::Update& update) { _applier.applyUpdate(update); });
}

int CatchUp::applyUpdates(v1::UpdateBatch&& batch, qint64 cursor) {
    return applyAfter(*batch.mutable_updates(), cursor,
                      [&](v1::Update& update) { _applier.applyUpdate(std::move(update)); });
}

bool CatchUp::onlyReadStates(const v1::UpdateBatch& batch) {
    return std::ranges::all_of(batch.updates(),
                               [](const v1::Update& update) { return update.kind() == v1::UPDATE_KIND_READ_STATE; });
}

bool CatchUp::_applyPresence(const v1::UpdateBatch& page, quint64 askedAt) {
    if (page.presence_size() == 0)
        return false;
    for (const auto& presence : page.presence()) {
        // The server wrote the page when it was asked for; a push since then is newer.
        if (const auto pushed = _model.presencePushedAt.find(presence.account_id());
            pushed != _model.presencePushedAt.end() && pushed->second > askedAt)
            continue;
        if (presence.online())
            _model.onlineAccounts.insert(presence.account_id());
        else
            _model.onlineAccounts.erase(presence.account_id());
    }
    return true;
}

void CatchUp::_forgetHeldPages(qint64 pageCursor) {
    if (_heldPages > 0 && _heldFrom < pageCursor)
        _cache.setCursor(_heldFrom);
    _heldPages = 0;
}

void CatchUp::_storePage(v1::UpdateBatch& page, qint64 pageCursor, std::optional<qint64> cursorAfter, bool hold,
                         bool& untold) {
    // A page that does not reach the database whole ends the catch-up before the
    // cursor moves: the next one fetches it again, and the held ones before it.
    const auto refuse = [&](const std::exception& e) {
        _forgetHeldPages(pageCursor);
        qCWarning(lcSession).noquote() << QStringLiteral("sync page of %1 updates after cursor %2 not stored: %3")
                                              .arg(page.updates_size())
                                              .arg(pageCursor)
                                              .arg(describeJsonFailure(e));
        const auto* refusal = dynamic_cast<const DatabaseError*>(&e);
        throw LocalStoreRefused(QStringLiteral("Could not store the sync page"), refusal ? refusal->code() : 0);
    };
    std::optional<LocalDb::Page> stored;
    // A closed database is none: it stores neither the page nor the cursor, so the
    // next start, which takes the database's cursor, fetches the page again.
    LocalDb* db = _scope.db();
    if (db && db->isOpen()) {
        const bool joins = db->holdsPages(); // else committed meanwhile by another write or the timer
        try {
            stored.emplace(*db);
        } catch (const std::exception& e) {
            refuse(e); // nothing applied yet: the model stays as the database has it
        }
        if (!joins) {
            _heldPages = 0;
            _heldFrom = pageCursor;
        }
    }
    {
        // One notification for the whole page; every row it lists is written, also
        // one the model already holds from a push or an earlier failed page.
        UpdateApplier::Batch batch(_applier, UpdateApplier::Writes::all);
        batch.deferNotification(untold);
        if (page.updates_size() > 0 && !onlyReadStates(page))
            batch.force();
        applyUpdates(std::move(page), pageCursor); // only the messages leave: the counts stay
    }
    if (stored) {
        // Written after the rows in their transaction: both reach the file or neither.
        if (cursorAfter)
            db->saveCursor(*cursorAfter); // silent: a failure fails the page
        try {
            if (hold)
                stored->hold();
            else
                stored->commit();
        } catch (const std::exception& e) {
            refuse(e);
        }
        _heldPages = hold ? _heldPages + 1 : 0;
    }
}

bool CatchUp::_tellDue(bool morePages, int untoldPages) const {
    return !morePages || untoldPages >= kPagesPerNotification ||
           core::Clock::I().monotonicMs() - _toldAtMs >= kTellEveryMs;
}

bool CatchUp::_preferencesCursorDue(bool morePages) const {
    // The database keeps the cursor with every page and wins at the next start;
    // the preferences copy serves only a start without it. Rewriting and syncing
    // that file for every page of a long catch-up cost more than the pages did.
    return !morePages || !_scope.db() || !_preferencesCursorAt ||
           core::Clock::I().monotonicMs() - *_preferencesCursorAt >= kPreferencesCursorEveryMs;
}

QCoro::Task<> CatchUp::_readPages(QPointer<ZunoConnection> connection) {
    const auto alive = _life.watch();
    // The next page, asked for before this one is stored: the server builds it
    // meanwhile. Dropped unread when this page fails.
    std::optional<QCoro::Task<v1::UpdateBatch>> ahead;
    // Pages held when the catch-up ends early reach the database now; lost ones
    // take the cursor back, so the next catch-up fetches them again.
    const auto commitHeld = qScopeGuard([this, alive] {
        if (!alive || _heldPages == 0)
            return;
        LocalDb* db = _scope.db();
        if (!db || !db->commitHeld())
            _forgetHeldPages(std::numeric_limits<qint64>::max());
        _heldPages = 0;
    });
    // What was applied reaches the listeners also when the catch-up ends early.
    bool untold = false;
    int untoldPages = 0;
    const auto tellRest = qScopeGuard([this, alive, &untold] {
        if (alive && untold)
            _notifier.notify();
    });
    _toldAtMs = core::Clock::I().monotonicMs();
    quint64 aheadAskedAt = 0;
    int pages = 0;
    while (_connection.isCurrent(connection.data())) {
        const quint64 askedAt = ahead ? aheadAskedAt : _model.presencePushes;
        auto request = ahead ? std::move(*ahead) : connection->sync(_cache.cursor());
        ahead.reset();
        v1::UpdateBatch page = co_await std::move(request);
        if (!alive || !_connection.isCurrent(connection.data()))
            co_return;
        const qint64 pageCursor = _cache.cursor(); // the cursor before this page
        if (!sync::pageAdvances(page, pageCursor))
            throw StateError(sync::texts::pageDidNotAdvance());
        const auto next = sync::cursorAfter(page, pageCursor);
        if (page.has_more() && next) {
            aheadAskedAt = _model.presencePushes;
            ahead = connection->sync(*next);
        }
        if (_applyPresence(page, askedAt))
            untold = true;
        const auto account = _scope.storeScope();
        // Most pages carry the database's cursor in their own transaction, which
        // spares a commit each. A page whose cursor also goes to the preferences
        // writes the database's after that file: a refused write leaves both behind.
        const bool preferencesDue = next && account && _preferencesCursorDue(page.has_more());
        const bool cursorInPage = next && account && !preferencesDue;
        // A page that ends the catch-up, or whose cursor goes to the preferences, commits.
        const bool hold = cursorInPage && page.has_more() && _heldPages + 1 < kPagesPerCommit;
        _storePage(page, pageCursor, cursorInPage ? next : std::nullopt, hold, untold);
        if (untold && _tellDue(page.has_more(), ++untoldPages)) {
            _notifier.notify();
            untold = false;
            untoldPages = 0;
            _toldAtMs = core::Clock::I().monotonicMs();
        }
        if (next) {
            if (!account)
                co_return;
            if (preferencesDue) {
                // A refused write ends the catch-up: the page is fetched again next time.
                if (!_store.saveCursor(*account, *next))
                    throw LocalStoreRefused(QStringLiteral("Could not persist the sync cursor"), 0);
                _preferencesCursorAt = core::Clock::I().monotonicMs();
            }
            if (!_connection.isCurrent(connection.data()))
                co_return;
            if (auto* db = _scope.db(); db && preferencesDue)
                db->saveCursor(*next);
            _cache.setCursor(*next);
        }
        ++pages;
        if (!page.has_more()) {
            qCInfo(lcSession) << "caught up after" << pages << "sync pages";
            co_return;
        }
    }
}

} // namespace zuno
