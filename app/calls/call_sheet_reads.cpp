// What the call screen's sheets read and change that the engine keeps no
// machinery for yet: the quality choices are remembered (no pair honours them),
// no media operation is ever reported as running, and group calls are refused
// the way startCall refuses them.

#include "calls/call_service.h"

#include "core/errors.h"
#include "core/logging.h"
#include "l10n/l10n.h"

namespace zuno {

bool CallService::mediaBusy() const { return false; }
CallQuality CallService::sendQuality() const { return _sendQuality; }
CallQuality CallService::receiveQuality() const { return _receiveQuality; }
bool CallService::qualityLimited() const { return false; }

void CallService::setQuality(std::optional<CallQuality> send, std::optional<CallQuality> receive) {
    const CallQuality nextSend = send.value_or(_sendQuality);
    const CallQuality nextReceive = receive.value_or(_receiveQuality);
    if (nextSend == _sendQuality && nextReceive == _receiveQuality)
        return;
    _sendQuality = nextSend;
    _receiveQuality = nextReceive;
    notifyListeners();
}

bool CallService::secureScreen() const { return _secureScreen; }

void CallService::setSecureScreen(bool on) {
    if (_secureScreen == on)
        return;
    _secureScreen = on;
    notifyListeners();
}

QMap<qint64, CallParticipantInfo> CallService::participantInfo() const { return _participantInfo; }

void CallService::seedParticipantInfo(const v1::Account& account) {
    CallParticipantInfo info{QString::fromStdString(account.display_name()),
                             QString::fromStdString(account.username()),
                             QString::fromStdString(account.avatar_file_id())};
    if (_participantInfo.value(account.id()) == info)
        return;
    _participantInfo.insert(account.id(), std::move(info));
    notifyListeners();
}

QCoro::Task<bool> CallService::ensureBluetoothPickerAccess() { co_return true; }

QCoro::Task<v1::CallInvited> CallService::inviteParticipants(QList<qint64> accounts) {
    if (_phase != CallPhase::active || !_callId)
        throw StateError(L::callNeedsConnection());
    const int epoch = _epoch;
    v1::CallInvited invited = co_await _host->callInvite(*_callId, std::move(accounts));
    if (_live(epoch)) {
        bool named = false;
        for (const v1::CallInviteStatus& row : invited.results()) {
            if (!row.ok())
                continue;
            _memberStates.insert(row.account_id(), qMax(_memberStates.value(row.account_id()), 1));
            _participantInfo.insert(row.account_id(), {QString::fromStdString(row.display_name()),
                                                       QString::fromStdString(row.username()),
                                                       QString::fromStdString(row.avatar_file_id())});
            named = true;
        }
        if (named)
            notifyListeners();
    }
    co_return invited;
}

QCoro::Task<> CallService::startCall(qint64 chatId, std::optional<QList<qint64>> participants) {
    if (participants)
        qCInfo(lcCalls).noquote() << "chosen members to ring:" << participants->size();
    co_await startCall(chatId);
}

QCoro::Task<> CallService::enterConference(v1::ConferencePreview preview, QString token) {
    Q_UNUSED(token);
    if (inCall() && _callId == preview.call().id()) {
        restore();
        co_return;
    }
    if (inCall())
        throw StateError(L::alreadyInACall());
    // Group calls are not carried by this engine yet.
    throw StateError(L::conferenceUnavailable());
}

} // namespace zuno

namespace zuno {

// Hosts that cannot invite refuse it as the server would without the request.
QCoro::Task<v1::CallInvited> CallHost::callInvite(qint64, QList<qint64>) {
    throw StateError(L::callServerUnsupported());
    co_return {};
}

} // namespace zuno
