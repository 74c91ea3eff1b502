/*
 * Discards an outbox item that is not queued: one waiting for its upload is cancelled through the
 * session, any other is removed, the failed list saved and a notification sent.
 */
#include "session/messages/failed_sends.h"

#include "session/session.h"
#include "session/session_private.h"

namespace zuno {

QCoro::Task<> discardFailedSend(ZunoSession& session, QString clientMsgId) {
    auto& d = session._private();
    const OutboxItem* item = d.outbox.findItem(clientMsgId);
    if (!item || d.outbox.isQueued(clientMsgId))
        co_return;
    if (item->waitingForUpload()) {
        auto cancelling = session.cancelPendingMedia(clientMsgId);
        co_await std::move(cancelling);
        co_return;
    }
    d.outbox.removeEverywhere(clientMsgId);
    d.outbox.saveFailed();
    d.notify();
}

} // namespace zuno
