// CallService's public face: each call goes to the part that owns the state.
#include "calls/call_devices.h"
#include "calls/call_dialing.h"
#include "calls/call_group_mesh.h"
#include "calls/call_local_media.h"
#include "calls/call_reads.h"
#include "calls/call_signaling_part.h"
#include "calls/call_watches.h"

namespace zuno {

void CallService::setNativeSide(std::unique_ptr<CallNativeSide> side) { d->setNativeSide(std::move(side)); }
std::optional<QString> CallService::secureScreenUnavailable() const { return d->media->secureScreenUnavailable(); }
void CallService::setInstallationIdSource(std::function<QCoro::Task<QString>(qint64)> source) {
    d->setInstallationIdSource(std::move(source));
}
CallPhase CallService::phase() const { return d->reads->phase(); }
bool CallService::inCall() const { return d->inCall(); }
std::optional<qint64> CallService::callId() const { return d->reads->callId(); }
std::optional<qint64> CallService::chatId() const { return d->reads->chatId(); }
bool CallService::isVideo() const { return d->reads->isVideo(); }
bool CallService::isCaller() const { return d->reads->isCaller(); }
bool CallService::isGroup() const { return d->reads->isGroup(); }
bool CallService::cameraOn() const { return d->media->cameraOn(); }
bool CallService::screenSharing() const { return d->media->screenSharing(); }
bool CallService::screenShareRequested() const { return d->media->screenShareRequested(); }
bool CallService::muted() const { return d->media->muted(); }
bool CallService::minimized() const { return d->reads->minimized(); }
std::optional<QString> CallService::endText() const { return d->reads->endText(); }
std::optional<QString> CallService::mediaError() const { return d->reads->mediaError(); }
QString CallService::pairState() const { return d->reads->pairState(); }
bool CallService::peerVideoOn() const { return d->reads->peerVideoOn(); }
bool CallService::peerMediaKnown() const { return d->reads->peerMediaKnown(); }
QString CallService::peerName() const { return d->reads->peerName(); }
std::optional<qint64> CallService::peerId() const { return d->reads->peerId(); }
qint64 CallService::talkTimeMs() const { return d->reads->talkTimeMs(); }
bool CallService::noAnswer() const { return d->reads->noAnswer(); }
bool CallService::reconnecting() const { return d->reads->reconnecting(); }
QList<const CallPeer*> CallService::peers() const { return d->reads->peers(); }
const QMap<qint64, int>& CallService::memberStates() const { return d->reads->memberStates(); }
QList<rtc::AudioDevice> CallService::audioOutputs() const { return d->devices->audioOutputs(); }
std::optional<QString> CallService::selectedAudioOutput() const { return d->devices->selectedAudioOutput(); }
rtc::IRtcBackend* CallService::backend() const { return d->backend(); }
QCoro::Task<> CallService::startCall(qint64 chatId) { return d->dialing->startCall(chatId, std::nullopt); }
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
void CallService::toggleMic() { d->media->toggleMic(); }
void CallService::setCameraEnabled(bool on) { d->media->setCameraEnabled(on); }
QCoro::Task<bool> CallService::refreshAudioOutputs() { return d->devices->refreshAudioOutputs(); }
QCoro::Task<bool> CallService::selectAudioOutput(QString deviceId) {
    return d->devices->selectAudioOutput(std::move(deviceId));
}
void CallService::dispose() { d->dispose(); }
void CallService::handlePush(const v1::Envelope& push) { d->signaling->handlePush(push); }
QCoro::Task<> CallService::onLogout() { return d->onLogout(); }
void CallService::onSignalingRestored(ZunoConnection* connection) { d->signaling->onSignalingRestored(connection); }
void CallService::notifyListeners() { d->notifyListeners(); }
std::optional<qint64> CallService::myId() const { return d->reads->myId(); }
std::shared_ptr<rtc::VideoFrameSlot> CallService::remoteVideoOf(qint64 accountId) const {
    return d->reads->remoteVideoOf(accountId);
}
std::shared_ptr<rtc::VideoFrameSlot> CallService::remoteVideo() const { return d->reads->remoteVideo(); }
const QMap<qint64, CallParticipantInfo>& CallService::participantInfo() const { return d->mesh->participantInfo(); }
void CallService::seedParticipantInfo(const v1::Account& account) { d->mesh->seedParticipantInfo(account); }
QCoro::Task<QList<v1::CallInviteStatus>> CallService::inviteParticipants(QList<qint64> accounts) {
    return d->mesh->inviteParticipants(std::move(accounts));
}
QCoro::Task<bool> CallService::ensureBluetoothPickerAccess() { return d->devices->ensureBluetoothPickerAccess(); }
QCoro::Task<> CallService::startCall(qint64 chatId, std::optional<QList<qint64>> participants) {
    return d->dialing->startCall(chatId, std::move(participants));
}
QCoro::Task<> CallService::enterConference(v1::ConferencePreview preview, QString token) {
    return d->dialing->enterConference(std::move(preview), std::move(token));
}
QMap<qint64, bool> CallService::speaking() const { return d->watches->speaking(); }
bool CallService::selfSpeaking() const { return d->watches->selfSpeaking(); }
bool CallService::remoteVideoStale() const { return d->watches->remoteVideoStale(); }
bool CallService::mediaBusy() const { return d->media->mediaBusy(); }
bool CallService::videoOn() const { return d->media->videoOn(); }
bool CallService::cameraChosen() const { return d->media->cameraChosen(); }
bool CallService::screenPaused() const { return d->media->screenPaused(); }
bool CallService::secureScreen() const { return d->media->secureScreen(); }
CallQuality CallService::sendQuality() const { return d->watches->sendQuality(); }
CallQuality CallService::receiveQuality() const { return d->watches->receiveQuality(); }
bool CallService::qualityLimited() const { return d->watches->qualityLimited(); }
VideoSource CallService::videoSource() const { return d->media->videoSource(); }
bool CallService::localPreviewOn() const { return d->media->localPreviewOn(); }
std::shared_ptr<rtc::VideoFrameSlot> CallService::localVideo() const { return d->media->localVideo(); }
double CallService::localAspect() const { return d->media->localAspect(); }
bool CallService::peerScreenOn() const { return d->reads->peerScreenOn(); }
bool CallService::remoteScreenOn() const { return d->reads->remoteScreenOn(); }
std::optional<qint64> CallService::presenterId() const { return d->reads->presenterId(); }
QCoro::Task<> CallService::setVideoSource(VideoSource source) { return d->media->setVideoSource(source); }
QCoro::Task<> CallService::setQuality(std::optional<CallQuality> receive, std::optional<CallQuality> send) {
    return d->watches->setQuality(std::move(receive), std::move(send));
}
void CallService::setSecureScreen(bool on) { d->media->setSecureScreen(on); }
void CallService::setCaptureDevices(QString microphone, QString camera) {
    d->devices->setCaptureDevices(std::move(microphone), std::move(camera));
}
void CallService::setScreenPicker(ScreenPicker picker) { d->media->setScreenPicker(std::move(picker)); }
void CallService::observePairStats(qint64 accountId, const rtc::PeerStats& stats, qint64 atMs) {
    d->watches->observePairStats(accountId, stats, atMs);
}

} // namespace zuno
