#include "screens/auth/qr_login_flow.h"

#include "core/logging.h"

#include "core/errors.h"
#include "session/friendly_error.h"
#include "session/session.h"

#include <QLoggingCategory>


namespace zuno {

QrLoginFlow::QrLoginFlow(ZunoSession& session, QString serverUrl, QObject* parent)
    : QObject(parent), _session(session), _serverUrl(std::move(serverUrl)) {}

QrLoginFlow::~QrLoginFlow() {
    // Requests still out resume into nothing; their answers change nothing.
    _life.end();
    _stopTimers();
}

QrLoginClient& QrLoginFlow::_client() {
    if (!_http)
        _http = std::make_unique<QrLoginClient>(_serverUrl);
    return *_http;
}

void QrLoginFlow::_stopTimers() {
    _pollTimer.reset();
    _expiryTimer.reset();
}

QCoro::Task<> QrLoginFlow::renew() { return _renew(false); }

QCoro::Task<> QrLoginFlow::_renew(bool keepError) {
    const auto life = _life.watch();
    _stopTimers();
    _token.reset();
    _expiry.reset();
    if (!keepError)
        _errorText.reset();
    Q_EMIT changed();

    QrLoginToken fresh;
    try {
        fresh = co_await _client().request();
    } catch (...) {
        if (!life.alive())
            co_return;
        // Nothing retries by itself: the refresh button does.
        _errorText = friendlyError(std::current_exception());
        Q_EMIT changed();
        co_return;
    }
    if (!life.alive())
        co_return;
    _token = fresh.token;
    _expiry = QDateTime::fromMSecsSinceEpoch(fresh.expiresAtUnix * 1000).toLocalTime();
    _startTimers(fresh.expiresAtUnix);
    Q_EMIT changed();
}

void QrLoginFlow::_startTimers(qint64 expiresAtUnix) {
    // A renewal that finishes later than another one replaces its timers.
    _stopTimers();
    const qint64 left = expiresAtUnix * 1000 - core::Clock::I().nowMs();
    const qint64 renewIn = left >= kMinRenewalMs ? left + 1000 : kMinRenewalMs;
    _expiryTimer = core::Clock::I().singleShot(renewIn, [this] {
        renew(); // not awaited: the flow's state tells the outcome
    });
    _pollTimer = core::Clock::I().periodic(kPollEveryMs, [this] {
        check(); // not awaited: a tick only starts it
    });
}

QCoro::Task<> QrLoginFlow::check() {
    if (!_token || _completing)
        co_return;
    // One poll per code at a time: two answers must never both sign in.
    if (_pollingToken == _token)
        co_return;
    const QString polled = *_token;
    _pollingToken = polled;
    const auto life = _life.watch();

    std::optional<QrPollResult> answer;
    try {
        answer = co_await _client().poll(polled);
    } catch (const std::exception& e) {
        // A failed poll (status, network, time-out) waits for the next tick.
        qCDebug(lcScreens) << "poll failed:" << e.what();
    } catch (...) {
    }
    if (!life.alive())
        co_return;
    if (_pollingToken == polled)
        _pollingToken.reset();
    // The code was renewed meanwhile, or another answer is already signing in.
    if (!answer || _token != polled || _completing)
        co_return;

    if (answer->hasTokens()) {
        co_await _complete(std::move(*answer));
        co_return;
    }
    if (answer->status == u"consumed" || answer->status == u"expired")
        co_await renew();
    // Any other status: not confirmed yet; the poll timer goes on.
}

QCoro::Task<> QrLoginFlow::_complete(QrPollResult tokens) {
    const auto life = _life.watch();
    _completing = true;
    _pollTimer.reset(); // the expiry timer keeps running
    Q_EMIT changed();
    std::exception_ptr failure;
    try {
        co_await _session.loginWithTokens(tokens.accessToken, tokens.refreshToken, _serverUrl);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!life.alive())
        co_return;
    if (!failure) {
        Q_EMIT signedIn();
        co_return;
    }
    qCInfo(lcScreens) << "sign-in with the code's tokens failed";
    _errorText = failureText(failure, friendlyError(failure));
    _completing = false;
    co_await _renew(true);
}

} // namespace zuno
