// What the call sheets ask of the engine beyond the call itself.

#include "calls/call_service.h"

#include "core/errors.h"
#include "core/logging.h"
#include "l10n/l10n.h"

namespace zuno {

// The desktop asks no permission before listing audio outputs.
QCoro::Task<bool> CallService::ensureBluetoothPickerAccess() { co_return true; }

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
    // Joining a call one was not rung for is not carried by this engine yet.
    throw StateError(L::conferenceUnavailable());
}

} // namespace zuno
