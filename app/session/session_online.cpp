// What the connection loop asks of the session once a connection answers.
#include "session/session_private.h"

#include "core/logging.h"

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
    notify();
    // Presence comes again with the catch-up.
    model().onlineAccounts.clear();
    // The epoch of the hello reply is adopted by now: opens of this scope may go out.
    if (modelState.token())
        mediaOpens.startReporting(current());
}

QCoro::Task<> ZunoSession::Private::flushOutbox(ZunoConnection* connection) {
    // A retry timer of the previous connection must not hold back this one.
    outbox.clearRetry();
    return outbox.flush(connection);
}

void ZunoSession::Private::startBackground(ZunoConnection* connection) {
    marks.send(); // not awaited: it never fails and retries by itself
    if (callEvents)
        callEvents->onSignalingRestored(connection);
}

} // namespace zuno
