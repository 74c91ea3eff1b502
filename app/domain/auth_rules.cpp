/*
 * Rules for signing in and for what a handshake or token reply changes in the saved session. The
 * expiry read from the access token decides whether a new connection refreshes first, and the
 * reply's account and session ids are then compared with or merged into the stored ones. The
 * functions store nothing themselves: they return the new value, or nullopt where there is nothing
 * to use. Apart from the clock read for the local time zone, results depend on the arguments
 * alone.
 */
#include "domain/auth_rules.h"

#include "core/clock.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <cmath>

namespace zuno {

std::optional<qint64> accessTokenExpiry(const QString& accessToken) {
    const QStringList parts = accessToken.split(u'.');
    // The split keeps empty parts, so "a..c" has three parts and needs the separate test of the
    // middle one.
    if (parts.size() != 3 || parts[1].isEmpty())
        return std::nullopt;
    // Without the abort flag Qt skips invalid characters and decodes the rest, so a damaged token
    // could still yield some JSON.
    const auto decoded = QByteArray::fromBase64Encoding(
        parts[1].toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(*decoded, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonValue exp = doc.object().value(QLatin1String("exp"));
    if (!exp.isDouble())
        return std::nullopt;
    const double value = exp.toDouble();
    // Only an integer counts, and only within what a qint64 holds exactly enough.
    if (!std::isfinite(value) || std::trunc(value) != value || std::fabs(value) > 9.0e15)
        return std::nullopt;
    // The range test has to come first, since converting a double that does not fit a qint64 is
    // undefined.
    return static_cast<qint64>(value);
}

bool refreshBeforeTokenAuth(const QString& accessToken, bool haveRefreshToken, qint64 nowUnix) {
    if (!haveRefreshToken)
        return false;
    const auto exp = accessTokenExpiry(accessToken);
    // An expiry equal to now counts as passed. An unreadable one gives false, so the access token
    // is tried first.
    return exp && *exp <= nowUnix;
}

bool tokenResultMatches(const v1::AuthResult& result, qint64 signedInAccountId) {
    return result.account().id() == signedInAccountId;
}

QString sessionIdAfterRefresh(const QString& currentSessionId, const v1::AuthResult& result) {
    return result.session_id().empty() ? currentSessionId : QString::fromStdString(result.session_id());
}

std::optional<QStringList> mergedEndpoints(const v1::HelloAck& ack, const QString& inUse) {
    QStringList received;
    QSet<QString> seen;
    for (const v1::Endpoint& endpoint : ack.endpoints()) {
        const QString url = QString::fromStdString(endpoint.url()).trimmed();
        if (url.isEmpty() || seen.contains(url))
            continue;
        seen.insert(url);
        received << url;
    }
    // Tested before the endpoint in use is added, so a reply without usable URLs never shrinks the
    // saved list to that one entry.
    if (received.isEmpty())
        return std::nullopt;
    if (!inUse.isEmpty()) {
        // Removing before prepending avoids a repeat: a, b, c with b in use becomes b, a, c. An
        // endpoint in use that the server did not name is still put first.
        received.removeAll(inUse);
        received.prepend(inUse);
    }
    return received;
}

bool serverEpochChanged(const QString& stored, const QString& received) {
    const QString a = stored.trimmed();
    const QString b = received.trimmed();
    return !a.isEmpty() && !b.isEmpty() && a != b;
}

QString clientTz(int offsetFromUtcSeconds) {
    // The sign is taken from the seconds, because the hours may be 0: -1800 gives 30 minutes and
    // "-00:30". For -19800 the 330 minutes split into 5 and 30, giving "-05:30".
    const QChar sign = offsetFromUtcSeconds < 0 ? u'-' : u'+';
    const int minutes = std::abs(offsetFromUtcSeconds) / 60;
    return QStringLiteral("%1%2:%3")
        .arg(sign)
        .arg(minutes / 60, 2, 10, QLatin1Char('0'))
        .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QString clientTz() {
    return clientTz(core::Clock::I().now().toLocalTime().offsetFromUtc());
}

v1::DeviceInfo makeDeviceInfo() {
    v1::DeviceInfo info;
    info.set_device_type(client::deviceType);
    info.set_device_model("");
    info.set_os_version("");
    info.set_client_version(core::kClientVersion);
    info.set_client_tz(clientTz().toStdString());
    return info;
}

} // namespace zuno
