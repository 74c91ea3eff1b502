/*
 * Stores a record for each accepted file open, then reports the records to the server from one
 * drain loop. A reporter callback writes under the current scope and asks for a drain, which runs
 * passes for as long as another is requested. A pass sends the scope's records one at a time and
 * removes those the server has settled. Scope, model token and connection are noted at the start
 * of a pass and compared again around each wait. Nothing is sent until startReporting() has
 * supplied a connection.
 */
#include "session/media/media_open_reports.h"

#include "core/logging.h"
#include "protocol/api_error.h"
#include "protocol/connection.h"
#include "session/model_state.h"
#include "session/session_context.h"
#include "store/prefs_store.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

namespace zuno {

// The record store works synchronously on the one event loop, so its reads and
// writes are ordered as they are called: a record written during a pass is
// either in the map the pass loaded or left for the next pass.

std::optional<QString> MediaOpenReports::scopeOf(const QString& serverUrl, const QString& epoch,
                                                 std::optional<qint64> accountId) {
    if (!accountId || serverUrl.isEmpty())
        return std::nullopt;
    // JSON quoting keeps the parts apart whatever characters they hold: server "a", epoch "" and
    // account 7 give ["a","","7"], so an empty epoch still makes a scope of its own.
    const QJsonArray list{serverUrl, epoch, QString::number(*accountId)};
    return QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact));
}

std::function<void()> MediaOpenReports::mediaOpenReporter(const v1::Attachment& attachment) {
    const auto token = _state.token();
    const auto scope = mediaOpenScope();
    const QString fileId = QString::fromStdString(attachment.file_id());
    const bool expired = attachment.expired() ||
                         std::ranges::find(_state.expiredFileIds(), fileId) != _state.expiredFileIds().end();
    // std::function can be copied, so the flag is shared: all copies of one callback together
    // record one open at most.
    auto used = std::make_shared<bool>(false);
    return [this, alive = _life.watch(), token, scope, fileId, expired, used] {
        // The flag is set before the other checks, so a call that they turn down uses up the
        // callback too.
        if (std::exchange(*used, true) || !alive || expired)
            return;
        if (!token || token != _state.token() || !scope || scope != mediaOpenScope())
            return;
        try {
            _recordMediaOpen(fileId);
        } catch (const std::exception& e) {
            qCDebug(lcMedia) << "could not persist explicit open:" << e.what();
        }
    };
}

void MediaOpenReports::_recordMediaOpen(const QString& fileId) {
    const auto scope = mediaOpenScope();
    if (_scope.disposed() || !_state.token() || !scope || _scope.myAccountId() != _state.modelAccountId() ||
        _connection.state() == SessionState::authRequired || fileId.isEmpty())
        return;
    // Looked up again because the file may have expired after the reporter was made.
    const auto& expired = _state.expiredFileIds();
    if (std::ranges::find(expired, fileId) != expired.end())
        return;
    _store.recordMediaOpen(*scope, fileId, core::Clock::I().now().toMSecsSinceEpoch());
    if (mediaOpenScope() == scope)
        _requestMediaOpenDrain();
}

void MediaOpenReports::startReporting(ZunoConnection* connection) {
    _reportOn = connection;
    _requestMediaOpenDrain();
}

void MediaOpenReports::_requestMediaOpenDrain() {
    // A request made while the retry timer is armed is dropped, but its record is not lost: the
    // timer starts a pass that loads the store afresh.
    if (!_reportOn || _retryTimer)
        return;
    // Set even while a drain runs, so that its loop makes another pass for records the current one
    // did not load.
    _drainRequested = true;
    if (!_drainRunning)
        _drainMediaOpens(); // not awaited: it runs until no pass is wanted
}

// A pass under way is not cancelled; without _reportOn it fails _current() and ends at its next
// check.
void MediaOpenReports::_stopMediaOpenDrain() {
    _reportOn = nullptr;
    _retryTimer.reset();
    _drainRequested = false;
}

void MediaOpenReports::clearScope(const QString& scope) { _store.clearMediaOpens(scope); }

bool MediaOpenReports::_current(const Pass& pass) const {
    return !_scope.disposed() && pass.connection && pass.connection == _reportOn &&
           _connection.isCurrent(pass.connection) && _state.token() == pass.token &&
           mediaOpenScope() == pass.scope && _connection.state() == SessionState::online &&
           _scope.myAccountId() == _state.modelAccountId();
}

QCoro::Task<> MediaOpenReports::_drainMediaOpens() {
    const auto alive = _life.watch();
    _drainRunning = true;
    while (_drainRequested) {
        _drainRequested = false;
        const auto scope = mediaOpenScope();
        const auto token = _state.token();
        if (!_reportOn || !scope || !token)
            break;
        Pass pass{_reportOn, *scope, *token};
        if (!_current(pass))
            break;
        const Outcome outcome = co_await _pass(pass);
        // The object may have been destroyed during the wait, so not even _drainRunning may be
        // touched.
        if (!alive)
            co_return;
        if (outcome == Outcome::stop) {
            _stopMediaOpenDrain();
            break;
        }
        // Requests that came in during the pass are folded into the timer; otherwise the loop
        // would repeat the failed reports at once.
        if (outcome == Outcome::retry && _current(pass)) {
            _drainRequested = false;
            _retryTimer = core::Clock::I().singleShot(kRetryMs, [this] {
                _retryTimer.reset();
                _requestMediaOpenDrain();
            });
        }
    }
    _drainRunning = false;
}

// If three records are answered with success, INTERNAL and NOT_FOUND, the first and third are
// removed, the second stays stored, and the outcome is retry.
QCoro::Task<MediaOpenReports::Outcome> MediaOpenReports::_pass(Pass pass) {
    const auto alive = _life.watch();
    bool retry = false;
    try {
        const auto opens = _store.loadMediaOpens(pass.scope);
        for (const auto& [fileId, openedAtMs] : opens) {
            if (!_current(pass))
                break;
            bool acknowledge = false;
            try {
                auto request = pass.connection->requestDownload(fileId, false, openedAtMs);
                const v1::FileDownload reply = co_await std::move(request);
                if (!alive)
                    co_return Outcome::done;
                // A server that does not echo the open does not take reports.
                if (QString::fromStdString(reply.file_id()) != fileId || reply.opened_at_ms() != openedAtMs)
                    co_return _current(pass) ? Outcome::stop : Outcome::done;
                acknowledge = true;
            } catch (const ZunoApiError& e) {
                switch (e.code()) {
                case v1::ERROR_CODE_NOT_IMPLEMENTED:
                case v1::ERROR_CODE_PROTOCOL_UNSUPPORTED:
                    co_return Outcome::stop;
                case v1::ERROR_CODE_NOT_FOUND:
                case v1::ERROR_CODE_FORBIDDEN:
                case v1::ERROR_CODE_BAD_REQUEST:
                    acknowledge = true; // it can never be reported
                    break;
                case v1::ERROR_CODE_INTERNAL:
                case v1::ERROR_CODE_CONFLICT:
                    retry = true;
                    break;
                default:
                    co_return Outcome::retry;
                }
            }
            if (!alive)
                co_return Outcome::done;
            // A reply that comes after the scope or connection changed leaves the record in place,
            // so the same open may be reported again later.
            if (acknowledge && _current(pass))
                _store.acknowledgeMediaOpen(pass.scope, fileId, openedAtMs);
        }
    } catch (const std::exception& e) {
        // No member is used here, because the request may also fail after the object is gone.
        qCDebug(lcMedia) << "media-open report failed:" << e.what();
        co_return Outcome::retry;
    }
    co_return retry ? Outcome::retry : Outcome::done;
}

} // namespace zuno
