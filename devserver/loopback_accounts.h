#pragma once

// The loopback service's accounts and sign-in sessions: registration rules,
// salted password hashes, and the three tokens of a sign-in (a signed JWT-shaped
// access token with "exp", a rotating refresh token, a resume token). Secrets
// are kept only as hashes; a token is handed out once, when it is made.
// The access tokens' signing key is this object's own and never leaves it: after
// a restart the old access tokens are refused and clients refresh (or resume).

#include "zuno/v1/auth.pb.h"
#include "zuno/v1/envelope.pb.h"
#include "zuno/v1/model.pb.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <map>
#include <optional>
#include <vector>

namespace testsupport {

// A refusal the service answers with an `error` envelope.
struct ServiceError {
    zuno::v1::ErrorCode code;
    QString message;
};

class LoopbackAccounts {
public:
    struct NewAccount {
        QString username;
        QString email;
        QString password;
        QString displayName;
        zuno::v1::AccountType type = zuno::v1::ACCOUNT_TYPE_USER;
    };

    struct Record {
        zuno::v1::Account account;
        QString email; // as registered, compared case-insensitively
        QByteArray salt;
        QByteArray passwordHash;
        qint64 ownerId = 0; // a bot's: the account that made it (0: none, a bot of the service's own)
    };

    struct SignIn {
        QString sessionId;
        qint64 accountId = 0;
        zuno::v1::DeviceInfo device;
        QDateTime createdAt;
        QDateTime lastUsedAt;
        QByteArray refreshHash;
        QDateTime refreshExpiresAt;
        QByteArray resumeHash;
        QDateTime resumeExpiresAt;
        QString resumeEpoch; // a reset server forgets what it could resume
        bool revoked = false;
    };

    struct Tokens {
        QString accessToken;
        QDateTime accessExpiresAt;
        QString refreshToken;
        QString resumeToken;
    };

    struct AccessClaims {
        qint64 accountId = 0;
        QString sessionId;
        qint64 exp = 0; // Unix seconds
    };

    LoopbackAccounts();

    // Checks the fields as the service does and that the e-mail and user name are
    // free (ERROR_CODE_CONFLICT "email уже занят" / "username уже занят").
    qint64 create(const NewAccount& spec);

    Record* find(qint64 accountId);
    const Record* find(qint64 accountId) const;
    Record* findByEmail(const QString& email);
    Record* findByUsername(const QString& username);
    bool passwordMatches(const Record& record, const QString& password) const;
    // A new password (a bot's token): a new salt and hash; the old one stops working.
    void setPassword(qint64 accountId, const QString& password);
    // 32 random bytes in URL-safe base64.
    static QString newSecret();

    SignIn& openSession(qint64 accountId, const zuno::v1::DeviceInfo& device);
    SignIn* session(const QString& sessionId);
    const SignIn* session(const QString& sessionId) const;
    SignIn* sessionByRefreshToken(const QString& token);
    SignIn* sessionByResumeToken(const QString& token);
    std::vector<const SignIn*> sessionsOf(qint64 accountId) const;

    // New access, refresh and resume tokens for the session; the old refresh and
    // resume tokens stop working.
    Tokens issue(SignIn& session, const QString& epoch);
    QString accessToken(const SignIn& session, const QDateTime& expiresAt) const;
    // Signature and form only; expiry and revocation are the caller's checks.
    std::optional<AccessClaims> verifyAccessToken(const QString& token) const;

    qint64 accessLifetimeSecs = 3600;
    qint64 refreshLifetimeSecs = 30LL * 24 * 3600;
    qint64 resumeLifetimeSecs = 24LL * 3600;

    static QString normalizedUsername(const QString& username);
    // The normalised user name, or ERROR_CODE_BAD_REQUEST "username некорректен".
    static QString checkedUsername(const QString& username);
    // Trimmed, or ERROR_CODE_BAD_REQUEST "имя слишком длинное".
    static QString checkedDisplayName(const QString& displayName);
    // ERROR_CODE_CONFLICT "username уже занят" when another account holds it.
    void changeUsername(qint64 accountId, const QString& username);

    // ---- what outlives the process (loopback_state_json.h) ----
    // How passwordHash is made from the password and the salt; a stored hash of another scheme cannot be checked.
    static QString passwordScheme();
    // How refreshHash and resumeHash are made from a token.
    static QString tokenHashScheme();
    static constexpr qsizetype kHashBytes = 32; // of a password hash and of a token hash
    std::vector<const Record*> records() const;   // by id
    std::vector<const SignIn*> sessions() const;  // by id
    // Replaces every account and sign-in session with these, ids and hashes as given; new
    // account ids continue after the highest.
    void restore(std::vector<Record> records, std::vector<SignIn> sessions);

private:
    static QByteArray hashSecret(const QString& token);

    std::map<qint64, Record> _accounts;
    std::map<QString, SignIn> _sessions;
    qint64 _nextAccountId = 1001;
    QByteArray _signingKey;
};

} // namespace testsupport
