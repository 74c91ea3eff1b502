// What the call sheets ask of the engine beyond the call itself.

#include "calls/call_group_mesh.h"
#include "calls/call_service_private.h"
#include "calls/conference_errors.h"

#include "core/errors.h"
#include "core/logging.h"
#include "l10n/texts_calls.h"
#include "l10n/texts_session.h"

namespace zuno {

// The desktop asks no permission before listing audio outputs.
QCoro::Task<bool> CallService::Private::ensureBluetoothPickerAccess() { co_return true; }

QCoro::Task<> CallService::Private::startCall(qint64 chatId) { return startCall(chatId, std::nullopt); }

// Joins a group call that is already running. The checks come before _reset, so a refused entry
// throws with the current call untouched. After that the call sits in the incoming phase with
// _admissionPending set, until the server admits us and the mesh part completes the join.
QCoro::Task<> CallService::Private::enterConference(v1::ConferencePreview preview, QString token) {
    if (inCall() && _callId == preview.call().id()) {
        restore();
        co_return;
    }
    if (_host->headless() || !_host->online() || !_host->conferenceAdmission())
        throw StateError(L::conferenceUnavailable());
    if (inCall())
        throw StateError(L::alreadyInACall());
    const v1::Call& call = preview.call();
    _reset(call.type() == v1::CALL_TYPE_VIDEO ? v1::CALL_TYPE_VIDEO : v1::CALL_TYPE_AUDIO);
    // Taken after _reset, so it names this attempt; once another call has taken over, _live(epoch)
    // is false and the steps below stop.
    const int epoch = _epoch;
    const qint64 callId = call.id();
    _isGroup = true;
    _callId = callId;
    _chatId = call.chat_id();
    const std::optional<qint64> me = _host->myId();
    _isCaller = me && *me == call.caller_id();
    _phase = CallPhase::incoming;
    _admissionPending = true;
    const bool byLink = !token.isEmpty();
    // The exception is carried out of the handler because co_await is not allowed inside a catch
    // block, and _finish has to be awaited.
    std::exception_ptr failure;
    try {
        const QString installation = co_await _host->installationId();
        if (!_live(epoch))
            co_return;
        if (installation.isEmpty())
            throw StateError(L::conferenceUnavailable());
        if (!_backend)
            throw StateError(L::errPlatformUnsupported());
        _captureMedia();
        if (!_live(epoch))
            co_return;
        // An empty token means entry without a link, and goes out as nullopt rather than as an
        // empty link.
        const std::optional<QString> link = byLink ? std::optional<QString>(token) : std::nullopt;
        const v1::CallJoined joined = co_await _host->admitConference(callId, installation, link);
        if (!_live(epoch)) {
            // Given up while the admission was on its way: the server has us in the call.
            _sendEnd(callId, std::nullopt);
            co_return;
        }
        _admissionPending = false;
        qCInfo(lcCalls).noquote() << "вход в конференцию" << callId << "участников:" << joined.participants_size();
        mesh->_completeGroupJoin(joined);
        notifyListeners();
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    // An attempt that is no longer live skips this, or it would finish the call that replaced it.
    if (_live(epoch))
        co_await _finish(); // the admission was refused: nothing to end on the server
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        // When no refusal text fits, the bare throw below passes the original exception on
        // unchanged.
        if (const std::optional<QString> text = conferenceRefusalText(e, byLink))
            throw StateError(*text);
        throw;
    }
}

} // namespace zuno
