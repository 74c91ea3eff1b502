#pragma once

#include "core/completer.h"
#include "core/life_token.h"

#include "zuno/v1/sync.pb.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <map>
#include <memory>
#include <optional>

namespace zuno {

class AccountScope;
class ConnectionProvider;
class LocalCache;
class Notifier;
class PrefsZunoStore;
class ReadModel;
class UpdateApplier;
class ZunoConnection;

// Brings the read model up to date: catch-up pages from the stored cursor, the
// only thing that moves the cursor.
class CatchUp {
public:
    CatchUp(ConnectionProvider& connection, AccountScope& scope, Notifier& notifier, ReadModel& model,
            LocalCache& cache, PrefsZunoStore& store, UpdateApplier& applier);

    // One catch-up per connection at a time; a second call joins the running one.
    // Fails with the sync request's error, "Sync page did not advance", or with
    // LocalStoreRefused when a page or the cursor could not be stored (the cursor
    // then stays where it was).
    QCoro::Task<> run(ZunoConnection* connection);
    bool running(ZunoConnection* connection) const { return _running.contains(connection); }

    // Applies what applies of a batch after `cursor`; returns how many updates were applied.
    int applyUpdates(const v1::UpdateBatch& batch, qint64 cursor);
    // The same for a batch its caller gives up: the messages move into the model.
    int applyUpdates(v1::UpdateBatch&& batch, qint64 cursor);
    // Nothing but read states: each that moves notifies by itself, and the echo of
    // my own acknowledged mark, which moves nothing, tells nobody.
    static bool onlyReadStates(const v1::UpdateBatch& batch);

private:
    QCoro::Task<> _readPages(QPointer<ZunoConnection> connection);
    // `askedAt`: the presence pushes counted when the page was asked for. True when
    // the page named any: the listeners are to hear of it.
    bool _applyPresence(const v1::UpdateBatch& page, quint64 askedAt);
    // Applies the page and stores it in one transaction, with `cursorAfter` as the
    // database's cursor when given; throws when they did not all reach the database.
    // A held page's transaction stays open for the next page (LocalDb::Page::hold).
    // The page's messages move into the model. Sets `untold` when the listeners are
    // to hear of the page; telling them is the caller's.
    void _storePage(v1::UpdateBatch& page, qint64 pageCursor, std::optional<qint64> cursorAfter, bool hold,
                    bool& untold);
    // Whether the listeners hear now of the pages applied since they last did.
    bool _tellDue(bool morePages, int untoldPages) const;
    // Held pages that did not reach the database take the cursor back to before them.
    void _forgetHeldPages(qint64 pageCursor);
    // Whether this page's cursor also goes to the preferences: the last page of
    // a catch-up, every page without a database, else about once a second.
    bool _preferencesCursorDue(bool morePages) const;

    static constexpr qint64 kPreferencesCursorEveryMs = 1000;
    // Pages per commit: each commit encrypts and writes every page of the file the
    // rows touched (bench/catch_up_bench).
    static constexpr int kPagesPerCommit = 8;
    // Pages told together while the next one is on its way: every notification has
    // the listeners re-read and repaint what they show, which cost more than a page
    // did (scripts/large_signin). The time bound keeps a slow catch-up told of each page.
    static constexpr int kPagesPerNotification = 8;
    static constexpr qint64 kTellEveryMs = 100;

    ConnectionProvider& _connection;
    AccountScope& _scope;
    Notifier& _notifier;
    ReadModel& _model;
    LocalCache& _cache;
    PrefsZunoStore& _store;
    UpdateApplier& _applier;
    core::LifeToken _life;
    std::map<ZunoConnection*, std::shared_ptr<core::Completer<bool>>> _running;
    std::optional<qint64> _preferencesCursorAt;
    qint64 _toldAtMs = 0;
    int _heldPages = 0;
    qint64 _heldFrom = 0; // the cursor before the first held page
};

} // namespace zuno
