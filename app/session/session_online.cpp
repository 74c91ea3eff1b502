// What the connection loop asks of the session once a connection answers.
#include "session/session_private.h"

#include "core/logging.h"
#include "protocol/connection.h"
#include "session/messages/composer_drafts.h"
#include "session/session_errors.h"

#include <QPointer>
#include <QScopeGuard>

namespace zuno {

QCoro::Task<> ZunoSession::Private::adoptHello(std::optional<v1::HelloAck> ack, QString endpoint) {
    const auto alive = life.watch();
    const qint64 startedIn = currentGeneration;
    co_await applyServerEpoch(ack);
    if (!alive || currentGeneration != startedIn)
        co_return;
    if (ack)
        adoptServerEndpoints(*ack);
    if (endpoints.promote(endpoint))
        persistEndpoints();
}

void ZunoSession::Private::wentOnline() {
    composerDrafts.current().reconnect();
    chatTabs.cameOnline();
    notify();
    // Presence comes again with the catch-up.
    model().onlineAccounts.clear();
    // The epoch of the hello reply is adopted by now: opens of this scope may go out.
    if (modelState.token())
        mediaOpens.startReporting(current());
}

QCoro::Task<> ZunoSession::Private::catchUp(ZunoConnection* connection) {
    const auto alive = life.watch();
    const QPointer<ZunoConnection> guarded(connection);
    const qint64 refusalsBefore = storeRetry.refusals();
    // The marks its messages schedule go out after it (startBackground), once per chat.
    marks.hold();
    const auto release = qScopeGuard([this, alive] {
        if (alive)
            marks.release();
    });
    try {
        auto running = sync.run(connection);
        co_await std::move(running);
    } catch (const LocalStoreRefused& e) {
        if (alive)
            storeRetry.refused(e.code());
        co_return;
    }
    if (alive && guarded && isCurrent(guarded.data()))
        storeRetry.caughtUp(refusalsBefore);
}

void ZunoSession::Private::retryCatchUp() {
    // One catch-up while online, through catchUp above; offline, the next
    // connection's own catch-up stores what is behind.
    loop._refreshPresenceOnce(); // not awaited: it never fails
}

QCoro::Task<> ZunoSession::Private::flushOutbox(ZunoConnection* connection) {
    // A retry timer of the previous connection must not hold back this one.
    outbox.clearRetry();
    return outbox.flush(connection);
}

namespace {

// For the chat open on screen; its failure only waits for the next chance.
QCoro::Task<> refreshOpenChatPostMeta(PostMetaRefresh& refresh, qint64 chatId) {
    try {
        auto refreshing = refresh.refreshCachedPostMeta(chatId);
        co_await std::move(refreshing);
    } catch (const std::exception& e) {
        qCDebug(lcSession) << "post meta of the open chat not refreshed:" << e.what();
    }
}

} // namespace

QCoro::Task<> ZunoSession::Private::reconcile(ZunoConnection* connection) {
    const auto alive = life.watch();
    const QPointer<ZunoConnection> guarded(connection);
    auto reconciling = reconciler.reconcileChats(guarded);
    co_await std::move(reconciling);
    if (!alive || !isCurrent(guarded.data()))
        co_return;
    if (const auto open = marks.openChatId())
        refreshOpenChatPostMeta(postMetaRefresh, *open); // not awaited: the outbox must not wait for it
    reconciler.backfillTailPreviews(guarded); // not awaited: previews fill in as they come
}

void ZunoSession::Private::startBackground(ZunoConnection* connection) {
    marks.send(); // not awaited: it never fails and retries by itself
    notifySettings._refreshNotifyPrefs(connection); // not awaited: toasts use defaults until it lands
    contacts.refreshBlocks(QPointer<ZunoConnection>(connection)); // not awaited: it never fails
    if (callEvents)
        callEvents->onSignalingRestored(connection);
}

} // namespace zuno
