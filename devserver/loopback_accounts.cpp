/*
 * Keeps accounts and sign-in sessions in two in-memory maps. An account is stored only after its
 * fields pass the checks; a session starts out bare and can be used by a client only once issue()
 * has given it tokens. Refresh and resume tokens are found by comparing hashes across the
 * sessions, while an access token carries its account and session ids itself and is verified with
 * the signing key alone. Lookups answer a miss with null, whereas creating or changing an account
 * throws ServiceError. Time is read from core::Clock, so lifetimes follow that clock.
 */
#include "devserver/loopback_accounts.h"

#include "core/clock.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageAuthenticationCode>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <algorithm>

namespace testsupport {

namespace v1 = zuno::v1;

namespace {

// Low for a real service, on purpose: tests register many accounts.
constexpr int kPbkdf2Rounds = 10000;
constexpr int kMinPasswordCodePoints = 12;

// This alphabet has no '.', so the three parts of an access token can be joined with dots and
// split again without doubt.
constexpr auto kBase64Url = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

// Takes four bytes at a time from the system generator and cuts off the surplus: for 9 bytes it
// appends three words, 12 bytes, and truncates to 9.
QByteArray randomBytes(int count) {
    QByteArray out;
    // The last word can overshoot by up to three bytes; the extra room spares a reallocation.
    out.reserve(count + 4);
    while (out.size() < count) {
        const quint32 word = QRandomGenerator::system()->generate();
        out.append(reinterpret_cast<const char*>(&word), sizeof word);
    }
    out.truncate(count);
    return out;
}

// The text is longer than the byte count: 32 bytes become 43 characters, 12 become 16.
QString randomToken(int bytes) { return QString::fromLatin1(randomBytes(bytes).toBase64(kBase64Url)); }

// Compares secrets without stopping at the first difference.
bool sameBytes(const QByteArray& a, const QByteArray& b) {
    // Keeps the loop below in range for both arrays. It also means that the empty hash of a
    // session without tokens never equals a real one.
    if (a.size() != b.size())
        return false;
    // Collects the differing bits of every pair, so it stays 0 only if all bytes are equal: 0x41
    // against 0x43 leaves 0x02, and no later byte can clear it.
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

// Storing and checking a password both go through here. A change to the rounds, the digest or the
// length makes every stored hash fail to match.
QByteArray derive(const QString& password, const QByteArray& salt) {
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt, kPbkdf2Rounds,
                                           LoopbackAccounts::kHashBytes);
}

// Counts a character outside the basic plane once, where QString::size() counts two: six emoji
// have size 12 but are only 6 here, too short for a password.
qsizetype codePoints(const QString& text) { return text.toUcs4().size(); }

QDateTime now() { return core::Clock::I().now(); }

} // namespace

LoopbackAccounts::LoopbackAccounts() : _signingKey(randomBytes(32)) {}

// " @Zuno_Bot " becomes "zuno_bot". Only one '@' is taken off, so "@@bot" keeps one and then fails
// the form check.
QString LoopbackAccounts::normalizedUsername(const QString& username) {
    QString name = username.trimmed();
    if (name.startsWith(QLatin1Char('@')))
        name.remove(0, 1);
    return name.toLower();
}

QString LoopbackAccounts::checkedUsername(const QString& username) {
    // One letter and 2 to 31 more characters, so 3 to 32 in all. Capitals in the input are fine,
    // as the name is lowercased before the match.
    static const QRegularExpression usernameForm(QStringLiteral("^[a-z][a-z0-9_]{2,31}$"));
    const QString name = normalizedUsername(username);
    if (!usernameForm.match(name).hasMatch())
        throw ServiceError{v1::ERROR_CODE_BAD_REQUEST, QStringLiteral("username некорректен")};
    return name;
}

QString LoopbackAccounts::checkedDisplayName(const QString& displayName) {
    const QString name = displayName.trimmed();
    // Measured in UTF-16 units, unlike the password: 33 emoji are 66 units and too long. An empty
    // name passes.
    if (name.size() > 64)
        throw ServiceError{v1::ERROR_CODE_BAD_REQUEST, QStringLiteral("имя слишком длинное")};
    return name;
}

void LoopbackAccounts::changeUsername(qint64 accountId, const QString& username) {
    Record* record = find(accountId);
    if (!record)
        throw ServiceError{v1::ERROR_CODE_NOT_FOUND, QStringLiteral("аккаунт не найден")};
    const QString name = checkedUsername(username);
    // Finding the account itself is no conflict, so setting the name it already has succeeds.
    if (const Record* holder = findByUsername(name); holder && holder != record)
        throw ServiceError{v1::ERROR_CODE_CONFLICT, QStringLiteral("username уже занят")};
    record->account.set_username(name.toStdString());
}

// All checks come before the first change, so a refused request uses up no id and leaves nothing
// behind.
qint64 LoopbackAccounts::create(const NewAccount& spec) {
    const QString username = checkedUsername(spec.username);
    const QString email = spec.email.trimmed();
    const QString displayName = checkedDisplayName(spec.displayName);
    const qsizetype at = email.indexOf(QLatin1Char('@'));
    // Wants exactly one '@' with something on both sides. "a@b" passes; "@b" gives 0, "a@" gives
    // the last position, "a@b@c" has a second one, and a text without '@' gives -1.
    if (at <= 0 || at == email.size() - 1 || email.indexOf(QLatin1Char('@'), at + 1) >= 0 || email.size() > 254)
        throw ServiceError{v1::ERROR_CODE_BAD_REQUEST, QStringLiteral("email некорректен")};
    // The password is not trimmed, so spaces at its ends count and must be typed again at login.
    if (codePoints(spec.password) < kMinPasswordCodePoints)
        throw ServiceError{v1::ERROR_CODE_BAD_REQUEST, QStringLiteral("пароль слишком короткий")};
    if (findByEmail(email))
        throw ServiceError{v1::ERROR_CODE_CONFLICT, QStringLiteral("email уже занят")};
    if (findByUsername(username))
        throw ServiceError{v1::ERROR_CODE_CONFLICT, QStringLiteral("username уже занят")};

    Record record;
    const qint64 id = _nextAccountId++;
    record.account.set_id(id);
    record.account.set_type(spec.type);
    record.account.set_username(username.toStdString());
    record.account.set_display_name(displayName.toStdString());
    record.account.set_privacy(0);
    record.email = email;
    // Each account has its own salt, so equal passwords give different hashes. It must be set
    // before derive() reads it in the next line.
    record.salt = randomBytes(16);
    record.passwordHash = derive(spec.password, record.salt);
    _accounts.emplace(id, std::move(record));
    return id;
}

// Points into a std::map node: adding other accounts does not move it, but restore() leaves it
// dangling.
LoopbackAccounts::Record* LoopbackAccounts::find(qint64 accountId) {
    auto it = _accounts.find(accountId);
    return it == _accounts.end() ? nullptr : &it->second;
}

const LoopbackAccounts::Record* LoopbackAccounts::find(qint64 accountId) const {
    auto it = _accounts.find(accountId);
    return it == _accounts.end() ? nullptr : &it->second;
}

// Walks all accounts, because the address is kept as typed and the case is ignored only in the
// comparison.
LoopbackAccounts::Record* LoopbackAccounts::findByEmail(const QString& email) {
    const QString wanted = email.trimmed();
    for (auto& [id, record] : _accounts)
        if (record.email.compare(wanted, Qt::CaseInsensitive) == 0)
            return &record;
    return nullptr;
}

// Only the wanted name is normalised; the stored one is compared as it is. That works because
// create() and changeUsername() store normalised names, and restore() has to be given such names
// too.
LoopbackAccounts::Record* LoopbackAccounts::findByUsername(const QString& username) {
    const std::string wanted = normalizedUsername(username).toStdString();
    for (auto& [id, record] : _accounts)
        if (record.account.username() == wanted)
            return &record;
    return nullptr;
}

void LoopbackAccounts::setPassword(qint64 accountId, const QString& password) {
    Record* record = find(accountId);
    if (!record)
        throw ServiceError{zuno::v1::ERROR_CODE_NOT_FOUND, QStringLiteral("аккаунт не найден")};
    record->salt = randomBytes(16);
    record->passwordHash = derive(password, record->salt);
}

QString LoopbackAccounts::newSecret() { return randomToken(32); }

// Repeats the whole derivation with the record's own salt, so every check costs as much as setting
// a password.
bool LoopbackAccounts::passwordMatches(const Record& record, const QString& password) const {
    return sameBytes(derive(password, record.salt), record.passwordHash);
}

// The new session has no token hashes yet, so neither token lookup can find it until issue() has
// run on it.
LoopbackAccounts::SignIn& LoopbackAccounts::openSession(qint64 accountId, const v1::DeviceInfo& device) {
    SignIn session;
    session.sessionId = QStringLiteral("sess-") + randomToken(12);
    session.accountId = accountId;
    session.device = device;
    session.createdAt = now();
    session.lastUsedAt = session.createdAt;
    // A copy of its own for the key, so it does not depend on when the session, id included, is
    // moved from.
    const QString id = session.sessionId;
    // Returns the stored entry, not a copy, so that issue() can write the hashes where the lookups
    // read them.
    return _sessions.emplace(id, std::move(session)).first->second;
}

LoopbackAccounts::SignIn* LoopbackAccounts::session(const QString& sessionId) {
    auto it = _sessions.find(sessionId);
    return it == _sessions.end() ? nullptr : &it->second;
}

const LoopbackAccounts::SignIn* LoopbackAccounts::session(const QString& sessionId) const {
    auto it = _sessions.find(sessionId);
    return it == _sessions.end() ? nullptr : &it->second;
}

// Only says whose token it is: a revoked or expired session is returned as well, and tokenRefresh
// checks for both.
LoopbackAccounts::SignIn* LoopbackAccounts::sessionByRefreshToken(const QString& token) {
    if (token.isEmpty())
        return nullptr;
    const QByteArray hash = hashSecret(token);
    for (auto& [id, session] : _sessions)
        if (sameBytes(session.refreshHash, hash))
            return &session;
    return nullptr;
}

// Like the refresh lookup, it ignores revoked, resumeExpiresAt and resumeEpoch; a match alone does
// not mean that the session may be resumed.
LoopbackAccounts::SignIn* LoopbackAccounts::sessionByResumeToken(const QString& token) {
    if (token.isEmpty())
        return nullptr;
    const QByteArray hash = hashSecret(token);
    for (auto& [id, session] : _sessions)
        if (sameBytes(session.resumeHash, hash))
            return &session;
    return nullptr;
}

// Includes revoked sessions. The order is that of the random session ids, not of time.
std::vector<const LoopbackAccounts::SignIn*> LoopbackAccounts::sessionsOf(qint64 accountId) const {
    std::vector<const SignIn*> out;
    for (const auto& [id, session] : _sessions)
        if (session.accountId == accountId)
            out.push_back(&session);
    return out;
}

LoopbackAccounts::Tokens LoopbackAccounts::issue(SignIn& session, const QString& epoch) {
    // One reading for all the times: with the default lifetimes, tokens issued at 12:00 end at
    // 13:00 (access), at 12:00 the next day (resume) and 30 days later (refresh).
    const QDateTime at = now();
    Tokens tokens;
    tokens.accessExpiresAt = at.addSecs(accessLifetimeSecs);
    tokens.accessToken = accessToken(session, tokens.accessExpiresAt);
    tokens.refreshToken = randomToken(32);
    tokens.resumeToken = randomToken(32);
    // Overwriting the hash is what retires the previous token. An earlier access token is not
    // touched by this and stays good until its own "exp", as long as the session lives.
    session.refreshHash = hashSecret(tokens.refreshToken);
    session.refreshExpiresAt = at.addSecs(refreshLifetimeSecs);
    session.resumeHash = hashSecret(tokens.resumeToken);
    session.resumeExpiresAt = at.addSecs(resumeLifetimeSecs);
    session.resumeEpoch = epoch;
    session.lastUsedAt = at;
    return tokens;
}

QString LoopbackAccounts::accessToken(const SignIn& session, const QDateTime& expiresAt) const {
    const QByteArray header = QJsonDocument(QJsonObject{{"alg", "HS256"}, {"typ", "JWT"}}).toJson(QJsonDocument::Compact);
    // The account id travels as a string and verifyAccessToken() reads it back as one; written as
    // a number it would be refused there. The random "jti" makes two tokens of one session differ
    // even within the same second.
    const QJsonObject claims{
        {"sub", QString::number(session.accountId)},
        {"sid", session.sessionId},
        {"iat", now().toSecsSinceEpoch()},
        {"exp", expiresAt.toSecsSinceEpoch()},
        {"jti", randomToken(9)},
    };
    // The signature covers the encoded text exactly as it is sent, so it can be checked without
    // building the JSON again.
    const QByteArray signingInput = header.toBase64(kBase64Url) + '.'
                                    + QJsonDocument(claims).toJson(QJsonDocument::Compact).toBase64(kBase64Url);
    const QByteArray signature = QMessageAuthenticationCode::hash(signingInput, _signingKey, QCryptographicHash::Sha256);
    return QString::fromLatin1(signingInput + '.' + signature.toBase64(kBase64Url));
}

// The signature is checked before the payload is parsed. The header's content is never read: the
// method is fixed here, so a token cannot choose another through "alg".
std::optional<LoopbackAccounts::AccessClaims> LoopbackAccounts::verifyAccessToken(const QString& token) const {
    const QList<QByteArray> parts = token.toLatin1().split('.');
    if (parts.size() != 3)
        return std::nullopt;
    const QByteArray expected =
        QMessageAuthenticationCode::hash(parts[0] + '.' + parts[1], _signingKey, QCryptographicHash::Sha256);
    const auto signature = QByteArray::fromBase64Encoding(parts[2], QByteArray::Base64UrlEncoding);
    if (!signature || !sameBytes(signature.decoded, expected))
        return std::nullopt;
    const auto payload = QByteArray::fromBase64Encoding(parts[1], QByteArray::Base64UrlEncoding);
    if (!payload)
        return std::nullopt;
    // Anything that is not a JSON object becomes an empty one here, and the check of the claims
    // below then refuses it.
    const QJsonObject claims = QJsonDocument::fromJson(payload.decoded).object();
    bool idOk = false;
    AccessClaims out;
    out.accountId = claims.value("sub").toString().toLongLong(&idOk);
    out.sessionId = claims.value("sid").toString();
    out.exp = claims.value("exp").toInteger();
    // toInteger() gives 0 for a missing "exp" as well as for a real 0, so its type is tested
    // separately.
    if (!idOk || out.sessionId.isEmpty() || !claims.value("exp").isDouble())
        return std::nullopt;
    return out;
}

// Gives "pbkdf2-sha256:10000". The rounds are part of the name, so hashes made with another count
// can be told apart.
QString LoopbackAccounts::passwordScheme() { return QStringLiteral("pbkdf2-sha256:%1").arg(kPbkdf2Rounds); }

std::vector<const LoopbackAccounts::Record*> LoopbackAccounts::records() const {
    std::vector<const Record*> out;
    out.reserve(_accounts.size());
    for (const auto& [id, record] : _accounts)
        out.push_back(&record);
    return out;
}

QString LoopbackAccounts::tokenHashScheme() { return QStringLiteral("sha256"); }

std::vector<const LoopbackAccounts::SignIn*> LoopbackAccounts::sessions() const {
    std::vector<const SignIn*> out;
    out.reserve(_sessions.size());
    for (const auto& [id, session] : _sessions)
        out.push_back(&session);
    return out;
}

// Pointers and references handed out earlier are invalid afterwards. Where an id occurs twice, the
// later entry wins.
void LoopbackAccounts::restore(std::vector<Record> records, std::vector<SignIn> sessions) {
    _accounts.clear();
    _nextAccountId = 1001;
    for (auto& record : records) {
        const qint64 id = record.account.id();
        // With ids 5 and 2000 the next one is 2001; with no accounts, or only ids below 1001, it
        // is 1001.
        _nextAccountId = std::max(_nextAccountId, id + 1);
        _accounts.insert_or_assign(id, std::move(record));
    }
    _sessions.clear();
    for (auto& session : sessions) {
        const QString id = session.sessionId;
        _sessions.insert_or_assign(id, std::move(session));
    }
}

// Tokens are 32 random bytes: a plain hash cannot be turned back or guessed, so no salt is needed.
QByteArray LoopbackAccounts::hashSecret(const QString& token) {
    return QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256);
}

} // namespace testsupport
