// Restore, resets, logout and the server epoch: what spans several parts.
#include "session/session_private.h"

#include "core/completer.h"
#include "core/errors.h"
#include "core/logging.h"
#include "domain/auth_rules.h"
#include "protocol/connection.h"
#include "store/local_db.h"

#include <QPointer>

#include <chrono>

namespace zuno {

namespace {

// Completes `done` once the revoke request ends, whatever its outcome.
QCoro::Task<> revokeQuietly(QPointer<ZunoConnection> connection, QString sessionId,
                            std::shared_ptr<core::Completer<bool>> done) {
    try {
        if (connection)
            co_await connection->revokeSession(sessionId);
    } catch (...) {
        // Logout completes locally whatever the server says.
    }
    done->complete(true);
}

} // namespace

void ZunoSession::Private::setState(SessionState state, bool notifyNow) {
    sessionState = state;
    if (state == SessionState::authRequired)
        mediaOpens._stopMediaOpenDrain();
    if (notifyNow)
        notify();
}

void ZunoSession::Private::setAccount(std::optional<v1::Account> account) {
    const auto before = myAccountId();
    signIn.setAccount(std::move(account));
    modelState.enterAccountScope(myAccountId());
    if (myAccountId() != before)
        notifications.forgetAccount();
}

// ---- restore ---------------------------------------------------------------

QCoro::Task<> ZunoSession::Private::restore(bool chatListFirst) {
    const auto alive = life.watch();
    const auto saved = co_await store->loadAuth();
    if (!alive)
        co_return;
    // Without its tokens the stored sign-in could only fail at the server; it
    // stays stored as it is, and this start begins signed out.
    if (!saved || (store->outOfReach() && saved->access.isEmpty() && saved->refresh.isEmpty())) {
        sessionState = SessionState::idle;
        co_return;
    }
    endpoints.restore(saved->urls);
    signIn.restore(*saved, endpoints.urls().first());
    modelState.enterAccountScope(myAccountId());
    const StoreScope account = *storeScope();
    const qint64 startedIn = currentGeneration;
    const auto overtaken = [&] { return !alive || currentGeneration != startedIn || storeScope() != account; };

    auto adopting = store->adoptOldLayout(account);
    co_await std::move(adopting);
    if (overtaken())
        co_return;
    cache.setCursor(store->loadCursor(account).value_or(0));
    StoredOutbox lists = co_await store->loadLists(account);
    // A logout or another sign-in while we waited owns the session now.
    if (overtaken())
        co_return;
    co_await openAccountDb(chatListFirst);
    if (overtaken())
        co_return;
    if (!db())
        cache.setCursor(0);
    signIn.setServerEpoch(cache.storedEpochOr(signIn.serverEpoch()));

    clearModel();
    outbox.adoptStored(std::move(lists.queued), std::move(lists.failed), lists.readWhole);
    loadFromLocalDb(chatListFirst);
    // Updates apply over the whole history: the connection waits for the rest of it.
    if (!historyPending)
        start();
    else
        notify(); // the chat rows replaced the model: told now, so the history's slices are told row by row
}

std::optional<StoreScope> ZunoSession::Private::storeScope() const {
    const auto id = myAccountId();
    if (!id)
        return std::nullopt;
    return StoreScope::of(*id, signIn.loginServer());
}

QCoro::Task<> ZunoSession::Private::openAccountDb(bool historyReader) {
    const auto scope = storeScope();
    if (!scope)
        co_return;
    const StoreScope account = *scope;
    const auto alive = life.watch();
    std::function<bool()> wanted = [this, alive, account] { return alive && storeScope() == account; };
    auto opening = cache.open(account, std::move(wanted), historyReader);
    co_await std::move(opening);
    if (!alive || !db())
        co_return;
    cache.adoptStoredCursor();
    notifySettings._restoreMutes();
}

void ZunoSession::Private::loadFromLocalDb(bool chatRowsOnly) {
    modelState.bindAccount(myAccountId());
    if (auto* database = db()) {
        contacts.loadStored(*database);
        if (chatRowsOnly)
            cache.loadChatRowsInto(model(), myAccountId());
        else
            cache.loadInto(model());
        composerDrafts.bind(database);
    }
    historyPending = chatRowsOnly && db();
    model().changes.reset();
}

void ZunoSession::Private::loadStoredHistory() {
    if (!historyPending || historyLoading || isDisposed)
        return;
    historyLoading = true;
    loadStoredHistoryInSlices(); // not awaited: it ends by starting the connection
}

QCoro::Task<> ZunoSession::Private::loadStoredHistoryInSlices() {
    const auto alive = life.watch();
    const quint64 run = historyRun;
    std::function<bool()> wanted = [this, alive, run] { return alive && !isDisposed && historyRun == run; };
    // Each slice is told as any other change is: a chat open meanwhile fills in,
    // and the lists never re-read as a whole.
    std::function<void()> told = [this] { notify(); };
    // A chat opened meanwhile (reopened at once after a start) has its rows first.
    std::function<std::optional<qint64>()> open = [this] { return marks.openChatId(); };
    auto loading = cache.loadHistoryInto(model(), wanted, std::move(told), std::move(open));
    co_await std::move(loading);
    if (!wanted())
        co_return;
    // The connection on the next turn: this one had the last slice.
    QMetaObject::invokeMethod(
        &q,
        [this, run] {
            if (isDisposed || historyRun != run)
                return;
            historyPending = false;
            historyLoading = false;
            start();
        },
        Qt::QueuedConnection);
}

void ZunoSession::Private::loadOpenChatPage(qint64 chatId) {
    if (!historyPending || isDisposed)
        return;
    const auto alive = life.watch();
    const quint64 run = historyRun;
    std::function<bool()> wanted = [this, alive, run] { return alive && !isDisposed && historyRun == run; };
    // Told as any other change is: the open feed fills in with the page.
    std::function<void()> told = [this] { notify(); };
    cache.loadOpenPageInto(model(), chatId, std::move(wanted), std::move(told)); // it catches its own failures
}

void ZunoSession::Private::start() {
    if (sessionState == SessionState::online || loop.reconnectPending())
        return;
    ++currentGeneration;
    loop.beginPass(currentGeneration);
}

// ---- resets ----------------------------------------------------------------

void ZunoSession::Private::resetLifecycle() {
    modelState.forgetExpiredFiles();
    downloads.reset();
    ++currentGeneration;
    mediaOpens._stopMediaOpenDrain();
    marks.stopTimers();
    typing.stop();
    loop.stop();
    outbox.clearRetry();
    storeRetry.reset();
    uploads.cancelAll();
    contacts.reset();
    modelState.setFavoritesChatId(std::nullopt);
    calls.reset();
    locations.stopAllLivePilots();
    // Before any database closes: a disposed store writes nothing.
    composerDrafts.drop();
}

void ZunoSession::Private::clearModel() {
    // Mutes belong to the account, not to the model: keep what the database restored.
    modelState.reset(myAccountId());
    marks.clear();
    contacts.clearBlocked();
    rowsCache.clear();
    historyPending = false;
    historyLoading = false;
    ++historyRun; // a load under way is not this model's any more
}

// ---- logout and dispose ----------------------------------------------------

QCoro::Task<> ZunoSession::Private::revokeOwnSession() {
    if (signIn.sessionId().isEmpty() || !current())
        co_return;
    auto done = std::make_shared<core::Completer<bool>>();
    revokeQuietly(QPointer<ZunoConnection>(current()), signIn.sessionId(), done);
    std::function<std::exception_ptr()> onTimeout = [] { return std::make_exception_ptr(TimeoutError()); };
    auto waited = done->wait(std::chrono::milliseconds(3000), std::move(onTimeout));
    try {
        co_await std::move(waited);
    } catch (...) {
        // At most 3 s; what follows goes on regardless.
    }
}

QCoro::Task<> ZunoSession::Private::logout() {
    const auto alive = life.watch();
    loggingOut = true;
    modelState.dropToken();
    marks.stopOpenChatTimer();
    if (callEvents)
        co_await callEvents->onLogout();
    if (!alive)
        co_return;
    if (!signIn.sessionId().isEmpty() && current()) {
        auto revoking = revokeOwnSession();
        co_await std::move(revoking);
        if (!alive)
            co_return;
    }
    resetLifecycle();
    chatTabs.drop();
    if (const auto scope = mediaOpens.mediaOpenScope())
        mediaOpens.clearScope(*scope);
    store->clearAuth();
    endpoints.clear();

    const auto account = storeScope();
    const std::map<QString, QString> paths = outbox.pendingMediaPaths();
    signIn.clear();
    modelState.enterAccountScope(std::nullopt);
    cache.setCursor(0);
    outbox.clear();
    clearModel();
    marks.stopTimers();
    cache.close();
    sessionState = SessionState::idle;
    loggingOut = false;
    if (account) {
        auto discarding = outbox.discardStored(*account, paths);
        co_await std::move(discarding);
        if (!alive)
            co_return;
        // The spools of unsent media go with their files; abort records stay.
        if (auto* uploader = uploads.uploader()) {
            for (const auto& [clientMsgId, path] : paths) {
                auto dropping = uploader->removeSpool(AttachmentUploads::spoolKey(*account, clientMsgId));
                co_await std::move(dropping);
                if (!alive)
                    co_return;
            }
        }
    }
    notify();
}

void ZunoSession::Private::dispose() {
    if (isDisposed)
        return;
    isDisposed = true;
    resetLifecycle();
    chatTabs.drop();
    q.blockSignals(true);
}

// ---- endpoints and the server epoch ---------------------------------------------

void ZunoSession::Private::persistEndpoints() {
    if (!signIn.saved() || !signIn.account())
        return;
    SavedAuth auth = *signIn.saved();
    auth.urls = endpoints.urls();
    auth.loginServer = signIn.loginServer();
    auth.serverEpoch = signIn.serverEpoch();
    signIn.save(std::move(auth)); // not awaited: the list is written whenever the store gets to it
}

void ZunoSession::Private::adoptServerEndpoints(const v1::HelloAck& ack) {
    if (endpoints.adoptServerEndpoints(ack, signIn.loginServer()))
        persistEndpoints();
}

QCoro::Task<> ZunoSession::Private::applyServerEpoch(std::optional<v1::HelloAck> ack) {
    const QString epoch = ack ? QString::fromStdString(ack->server_epoch()) : QString();
    if (epoch.isEmpty())
        co_return;
    const auto alive = life.watch();
    const QString previous = signIn.serverEpoch();
    signIn.setServerEpoch(epoch);
    const qint64 startedIn = currentGeneration;
    const auto overtaken = [&] { return !alive || currentGeneration != startedIn; };
    if (signIn.saved() && signIn.saved()->serverEpoch != epoch) {
        SavedAuth copy = *signIn.saved();
        copy.serverEpoch = epoch;
        copy.loginServer = signIn.loginServer();
        try {
            co_await signIn.save(std::move(copy));
        } catch (const std::exception& e) {
            qCWarning(lcSession) << "storing the server epoch failed:" << e.what();
        }
        if (overtaken())
            co_return;
    }
    // The old epoch's opens can never be reported: the scope goes with the
    // epoch, also when no local cache is open to be reset.
    if (serverEpochChanged(previous, epoch)) {
        if (const auto old = MediaOpenReports::scopeOf(signIn.loginServer(), previous, myAccountId()))
            mediaOpens.clearScope(*old);
    }
    // Nothing here may fail the connection: failed writes are logged and the loop goes on.
    if (!cache.applyServerEpoch(previous, epoch))
        co_return;
    clearModel();
    if (const auto account = storeScope()) {
        auto failing = outbox.failEverythingQueued(*account);
        co_await std::move(failing);
        if (overtaken())
            co_return;
    }
    try {
        loadFromLocalDb();
    } catch (const std::exception& e) {
        qCWarning(lcLocalDb) << "reloading after the epoch change failed:" << e.what();
    }
    notify();
}

} // namespace zuno
