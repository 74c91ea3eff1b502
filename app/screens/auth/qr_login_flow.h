#pragma once

#include "core/life_token.h"
#include "core/clock.h"
#include "session/auth/qr_login_client.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace zuno {

class ZunoSession;

// The waiting side of QR sign-in, without a window: fetches a code, renews it
// when it expires or has been used, polls it every 2 s and signs the session in
// with the tokens a confirming device hands over. Its owner shows the state and
// closes once signedIn() is emitted.
class QrLoginFlow : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kPollEveryMs = 2000;
    // A code with less than this left is renewed after this long, never at once.
    static constexpr qint64 kMinRenewalMs = 5000;

    QrLoginFlow(ZunoSession& session, QString serverUrl, QObject* parent = nullptr);
    ~QrLoginFlow() override;

    // Fetches a new code; any timers of an earlier code stop first. The refresh button.
    QCoro::Task<> renew();
    // One status poll of the shown code.
    QCoro::Task<> check();

    const std::optional<QString>& token() const { return _token; }
    const std::optional<QDateTime>& expiry() const { return _expiry; }
    const std::optional<QString>& errorText() const { return _errorText; }
    bool completing() const { return _completing; }
    bool polling() const { return _pollTimer && _pollTimer->isActive(); }
    bool renewalScheduled() const { return _expiryTimer && _expiryTimer->isActive(); }
    // The latest status poll has gone out and its answer is not handled yet.
    bool pollInFlight() const { return _pollingToken.has_value(); }
    const QString& serverUrl() const { return _serverUrl; }

Q_SIGNALS:
    void changed();
    // The session is signed in with the code's tokens.
    void signedIn();

private:
    QCoro::Task<> _renew(bool keepError);
    QCoro::Task<> _complete(QrPollResult tokens);
    QrLoginClient& _client();
    void _startTimers(qint64 expiresAtUnix);
    void _stopTimers();

    ZunoSession& _session;
    QString _serverUrl;
    std::unique_ptr<QrLoginClient> _http; // made on first use
    core::TimerHandle _pollTimer;
    core::TimerHandle _expiryTimer;
    std::optional<QString> _token;
    std::optional<QDateTime> _expiry;
    std::optional<QString> _errorText;
    bool _completing = false;
    // The code whose poll is still out: a tick for that code waits for it.
    std::optional<QString> _pollingToken;
    // Coroutines hold it weakly and stop after an await once it is gone.
    core::LifeToken _life;
};

} // namespace zuno
