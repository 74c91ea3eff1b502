// The session's members for sync, pushes, the outbox, read marks and chat facts:
// each forwards to its collaborator in session_parts.h.
#include "session/session_parts.h"

#include "session/permissions.h"

namespace zuno {

// The deleter is defined here, where SyncParts is a complete type: deleting it as an incomplete
// one would not run the destructors of its parts. They go in reverse order of declaration: marks,
// outbox, catchUp, applier.
void ZunoSession::SyncPartsDeleter::operator()(SyncParts* parts) const { delete parts; }

// Builds all four parts together on the first call and hands out the same set afterwards, so a
// forwarding member may be the one that creates them.
ZunoSession::SyncParts& ZunoSession::_parts() {
    // The pointer is set only after the SyncParts constructor returns. A part's constructor must
    // therefore not call back into a member that uses _parts(): it would still find null here and
    // start a second set.
    if (!_syncParts)
        _syncParts.reset(new SyncParts(*this));
    return *_syncParts;
}

// ---- catch-up and pushes ----

QCoro::Task<> ZunoSession::_catchUp(ZunoConnection* connection) { return _parts().catchUp.run(connection); }

// Pushes enter through the same CatchUp object that runs the catch-up, not through the applier
// directly.
void ZunoSession::_onPush(const v1::Envelope& push) { _parts().catchUp.onPush(push); }

// ---- applying server state ----

bool ZunoSession::_ingestServerMessage(const v1::Message& message, bool autoDownload) {
    return _parts().applier.ingestServerMessage(message, autoDownload);
}

void ZunoSession::_applyUpdate(const v1::Update& update) { _parts().applier.applyUpdate(update); }

void ZunoSession::_applyPostMeta(qint64 chatId, qint64 seq, const std::optional<v1::ChannelPostMeta>& meta) {
    _parts().applier.applyPostMeta(chatId, seq, meta);
}

void ZunoSession::_mergeReadState(qint64 chatId, qint64 accountId, qint64 deliveredSeq, qint64 readSeq) {
    _parts().applier.mergeReadState(chatId, accountId, deliveredSeq, readSeq);
}

QDateTime ZunoSession::_markChatAdded(qint64 chatId) { return _parts().applier.markChatAdded(chatId); }

void ZunoSession::_removeChatLocally(qint64 chatId) { _parts().applier.removeChatLocally(chatId); }

// ---- the outbox ----

QString ZunoSession::enqueueMessage(qint64 chatId, QString text, EnqueueOptions options) {
    // The id is returned without waiting for the first write, so having an id does not mean that
    // the message is stored yet. No entities are passed on this path.
    auto [id, firstWrite] = _enqueueMessage(chatId, std::move(text), options.replyTo, options.kind,
                                            std::move(options.attachment), {});
    Q_UNUSED(firstWrite) // runs on by itself; a failed write moves the item to the failed list
    return id;
}

// Unlike enqueueMessage, this completes only when the first write has finished.
QCoro::Task<QString> ZunoSession::enqueueMessageDurable(qint64 chatId, QString text, std::vector<v1::Entity> entities,
                                                        std::optional<qint64> replyTo) {
    // With retainFailed false the outbox is told not to retain a failed item; the caller learns of
    // the failure from the awaited task instead.
    auto [id, firstWrite] = _enqueueMessage(chatId, std::move(text), replyTo, v1::MESSAGE_KIND_TEXT, std::nullopt,
                                            std::move(entities), /*retainFailed=*/false);
    const QString clientMsgId = id;
    // An exception from the write leaves the coroutine here, and the caller then gets no id.
    co_await std::move(firstWrite);
    co_return clientMsgId;
}

// Both public ways of enqueueing meet here. The pair holds the new id and the task of its first
// write, and the caller decides whether to await that task or let it run.
std::pair<QString, QCoro::Task<>> ZunoSession::_enqueueMessage(qint64 chatId, QString text,
                                                               std::optional<qint64> replyTo, v1::MessageKind kind,
                                                               std::optional<v1::Attachment> attachment,
                                                               std::vector<v1::Entity> entities, bool retainFailed) {
    return _parts().outbox.enqueue(chatId, std::move(text), replyTo, kind, std::move(attachment), std::move(entities),
                                   retainFailed);
}

QCoro::Task<> ZunoSession::_saveOutbox() { return _parts().outbox.save(); }

void ZunoSession::_saveFailedList() { _parts().outbox.saveFailed(); }

QCoro::Task<> ZunoSession::_flushOutbox(ZunoConnection* connection) { return _parts().outbox.flush(connection); }

void ZunoSession::_clearSendRetry() { _parts().outbox.clearRetry(); }

void ZunoSession::_failOutboxItem(const QString& clientMsgId) { _parts().outbox.fail(clientMsgId); }

// Asks the Outbox class, not the outbox of this session, so no parts are built for it.
bool ZunoSession::_permanentError(v1::ErrorCode code) { return Outbox::permanentError(code); }

void ZunoSession::resend(const QString& clientMsgId) { _parts().outbox.resend(clientMsgId); }

QCoro::Task<> ZunoSession::waitOutboxDrained() { return _parts().outbox.waitDrained(); }

// Cuts by UTF-16 units and adds no ellipsis: 120 units come back whole, 121 lose the last one.
QString ZunoSession::_shortDiag(const QString& text) { return text.size() > 120 ? text.left(120) : text; }

// ---- read marks ----

void ZunoSession::markChatOpen(std::optional<qint64> chatId) { _parts().marks.markChatOpen(chatId); }

void ZunoSession::markOpenChatRead() { _parts().marks.markOpenChatRead(); }

void ZunoSession::_scheduleMark(qint64 chatId, qint64 seq) { _parts().marks.schedule(chatId, seq); }

QCoro::Task<> ZunoSession::_sendMarks() { return _parts().marks.send(); }

// A const question must not build the parts, so it goes around _parts(). Until something else has
// built them the answer is false.
bool ZunoSession::_appOnScreen() const { return _syncParts && _syncParts->marks.appOnScreen(); }

void ZunoSession::setAppOnScreen(bool focused) { _parts().marks.setAppOnScreen(focused); }

// ---- permissions and chat facts ----

bool ZunoSession::canDeleteOthers(qint64 chatId) const {
    // Worked out from the model and the signed-in account alone; the sync parts play no role in
    // it.
    return permissions::canDeleteOthers(_model, myAccountId(), chatId);
}

bool ZunoSession::canPublishIn(qint64 chatId) const { return permissions::canPublishIn(_model, myAccountId(), chatId); }

bool ZunoSession::isDiscussionOfChannel(qint64 chatId) const {
    return permissions::isDiscussionOfChannel(_model, chatId);
}

} // namespace zuno
