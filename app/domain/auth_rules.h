#pragma once

#include "core/version.h"

#include "zuno/v1/auth.pb.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace zuno {

namespace client {
inline constexpr quint32 protocolVersion = 1;
// The operating system's name in lower case, as devices and reports name it.
#if defined(Q_OS_WIN)
inline constexpr char deviceType[] = "windows";
#elif defined(Q_OS_MACOS)
inline constexpr char deviceType[] = "macos";
#else
inline constexpr char deviceType[] = "linux";
#endif
} // namespace client

namespace texts {
// Ending the other sessions needs the own session id from the last sign-in.
inline QString sessionNotIdentified() { return QStringLiteral("сеанс не опознан — перезайдите в аккаунт"); }
} // namespace texts

// The "exp" (Unix seconds) inside a three-part access token whose middle part
// is base64url JSON; nullopt for any other form.
std::optional<qint64> accessTokenExpiry(const QString& accessToken);
// Sign-in on a new connection goes straight to the refresh when a refresh token
// is held and the access token has an "exp" not later than now.
bool refreshBeforeTokenAuth(const QString& accessToken, bool haveRefreshToken, qint64 nowUnix);
// A token sign-in or refresh must name the signed-in account.
bool tokenResultMatches(const v1::AuthResult& result, qint64 signedInAccountId);
// A refresh replaces the session id unless its own is empty.
QString sessionIdAfterRefresh(const QString& currentSessionId, const v1::AuthResult& result);

// The new endpoint list from a handshake reply: its non-empty URLs without
// repeats in the order received, the endpoint in use first; nullopt leaves the
// saved list as it is.
std::optional<QStringList> mergedEndpoints(const v1::HelloAck& ack, const QString& inUse);

// Whether the server's data generation changed: both epochs non-empty after
// trimming and different. An empty epoch is never a change.
bool serverEpochChanged(const QString& stored, const QString& received);

// "+03:00", "-05:30", "+00:00".
QString clientTz(int offsetFromUtcSeconds);
// The local offset at the clock's present moment.
QString clientTz();
// Built fresh for every register and login request.
v1::DeviceInfo makeDeviceInfo();

} // namespace zuno
