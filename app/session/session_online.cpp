// Where the connection loop hands over once a connection is adopted and online:
// catch-up, the outbox, read marks, and the pushes of that connection.
#include "session/session_parts.h"

#include "protocol/connection.h"
#include "core/logging.h"

#include <algorithm>

namespace zuno {

void ZunoSession::_dispatchPush(const v1::Envelope& push) { _onPush(push); }

QCoro::Task<> ZunoSession::_onOnlineCatchUp(ZunoConnection* connection) { return _catchUp(connection); }

QCoro::Task<> ZunoSession::_onOnlineReconcile(ZunoConnection*) {
    // The chat list reconciliation runs here once it exists.
    co_return;
}

QCoro::Task<> ZunoSession::_onOnlineFlushOutbox(ZunoConnection* connection) {
    // A retry timer of the previous connection must not hold back this one.
    _clearSendRetry();
    return _flushOutbox(connection);
}

void ZunoSession::_onOutboxTick(ZunoConnection* connection) {
    // Only items waiting for their upload need the periodic nudge.
    const bool waiting = std::any_of(_outbox.begin(), _outbox.end(),
                                     [](const OutboxItem& item) { return item.waitingForUpload(); });
    if (!waiting)
        return;
    [](ZunoSession* self, QPointer<ZunoConnection> conn) -> QCoro::Task<> {
        try {
            auto flushing = self->_flushOutbox(conn.data());
            co_await std::move(flushing);
        } catch (const std::exception& e) {
            qCWarning(lcSession) << "outbox check stopped:" << e.what();
        }
    }(this, QPointer<ZunoConnection>(connection)); // not awaited: the tick only starts it
}

void ZunoSession::_onOnlineBackground(ZunoConnection*) {
    _sendMarks(); // not awaited: it never fails and retries by itself
}

void ZunoSession::_onConnectionLost() {
    // Sends of the lost connection are not retried on it; the next one flushes afresh.
    _clearSendRetry();
}

} // namespace zuno
