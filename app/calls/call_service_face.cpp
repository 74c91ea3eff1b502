// CallService's public face: the parts' public sides, and the call's life cycle.
#include "calls/call_devices.h"
#include "calls/call_dialing.h"
#include "calls/call_group_mesh.h"
#include "calls/call_local_media.h"
#include "calls/call_reads.h"
#include "calls/call_signaling_part.h"
#include "calls/call_watches.h"

namespace zuno {

// Forwards the engine's public calls to the private state behind d, or to the part that owns the
// work, such as dialing or signaling. No method here checks a phase or keeps state of its own, so
// those rules belong to the callee. The references handed out point into objects that d owns, and
// must not be used after the service is gone. Methods that return a Task pass on the callee's own
// one, so a caller awaits the real step and gets its exceptions.
const CallReads& CallService::reads() const { return *d->reads; }
CallMedia& CallService::media() { return *d->media; }
const CallMedia& CallService::media() const { return *d->media; }
CallDevices& CallService::devices() { return *d->devices; }
CallMesh& CallService::mesh() { return *d->mesh; }
const CallMesh& CallService::mesh() const { return *d->mesh; }
CallWatches& CallService::watches() { return *d->watches; }
const CallWatches& CallService::watches() const { return *d->watches; }

void CallService::setNativeSide(std::unique_ptr<CallNativeSide> side) { d->setNativeSide(std::move(side)); }
void CallService::setInstallationIdSource(std::function<QCoro::Task<QString>(qint64)> source) {
    d->setInstallationIdSource(std::move(source));
}

// No choice of participants goes on as nullopt, which dialing can tell apart from a list that is
// empty.
QCoro::Task<> CallService::startCall(qint64 chatId) { return d->dialing->startCall(chatId, std::nullopt); }
QCoro::Task<> CallService::startCall(qint64 chatId, std::optional<QList<qint64>> participants) {
    return d->dialing->startCall(chatId, std::move(participants));
}
QCoro::Task<> CallService::enterConference(v1::ConferencePreview preview, QString token) {
    return d->dialing->enterConference(std::move(preview), std::move(token));
}
QCoro::Task<> CallService::accept() { return d->dialing->accept(); }
QCoro::Task<> CallService::decline() { return d->decline(); }
QCoro::Task<> CallService::hangUp(std::optional<v1::CallEndReason> reason) { return d->hangUp(std::move(reason)); }
QCoro::Task<> CallService::hangUpBeforeQuit() { return d->hangUpBeforeQuit(); }
void CallService::minimize() { d->minimize(); }
void CallService::restore() { d->restore(); }
void CallService::handleRemoteStop(qint64 callId) { d->handleRemoteStop(callId); }
QCoro::Task<> CallService::handleSnapshot(v1::CallStateSnapshot snapshot) {
    return d->signaling->handleSnapshot(std::move(snapshot));
}
void CallService::dispose() { d->dispose(); }
// Nothing comes back to await here, unlike handleSnapshot: the part may still be working on the
// push when this returns.
void CallService::handlePush(const v1::Envelope& push) { d->signaling->handlePush(push); }
QCoro::Task<> CallService::onLogout() { return d->onLogout(); }
void CallService::onSignalingRestored(ZunoConnection* connection) { d->signaling->onSignalingRestored(connection); }
void CallService::notifyListeners() { d->notifyListeners(); }

} // namespace zuno
