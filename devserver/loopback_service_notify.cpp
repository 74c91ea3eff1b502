// The service's scripting of call histories and what the accounts set about notifications.
#include "devserver/loopback_service.h"

#include <stdexcept>

namespace testsupport {

namespace v1 = zuno::v1;

qint64 LoopbackService::fileCall(const FinishedCall& call) {
    if (!_state.accounts.find(call.callerId))
        throw std::invalid_argument("fileCall: no such caller");
    // The caller and the callees are looked up before anything is filed, so one unknown id leaves
    // the history as it was and emits no signal. An empty callee list passes.
    for (qint64 id : call.calleeIds)
        if (!_state.accounts.find(id))
            throw std::invalid_argument("fileCall: no such callee");
    const qint64 callId = _state.callHistory.file(call);
    Q_EMIT stateTouched();
    return callId;
}

QList<v1::CallHistoryEntry> LoopbackService::callHistory(qint64 accountId) const {
    // Asks once with the largest limit and does not page further. The entries are then copied into
    // the returned list, because history ends with this call.
    const auto history = _state.callHistory.list(accountId, false, LoopbackCallHistory::kMaxLimit);
    return {history.entries().begin(), history.entries().end()};
}

qint64 LoopbackService::chatMutedUntil(qint64 accountId, qint64 chatId) const {
    return _state.notifySettings.mutedUntil(accountId, chatId);
}

v1::NotificationPrefs LoopbackService::notificationPrefs(qint64 accountId) const {
    return _state.notifySettings.prefs(accountId);
}

std::vector<v1::ChatNotifyRule> LoopbackService::chatNotifyRules(qint64 accountId) const {
    return _state.notifySettings.rules(accountId);
}

} // namespace testsupport
