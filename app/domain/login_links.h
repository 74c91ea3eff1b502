#pragma once

#include <QString>

#include <optional>

namespace zuno {

// The service's web hosts: links on either are the app's own; the first is the
// one the app puts into the links it shows.
inline constexpr QStringView kServiceWebHosts[] = {u"zuno.chat", u"web.zuno.chat"};
inline QString serviceWebHost() { return kServiceWebHosts[0].toString(); }

// A sign-in token: 16 to 128 of A–Z, a–z, 0–9, "_" and "-".
bool isLoginToken(const QString& text);

// The token of a sign-in link ("zuno://login/<token>" or
// "https://<web host>/login/<token>"), else none.
std::optional<QString> loginTokenFromLink(const QString& text);

// The link a sign-in QR code carries: "https://" + web host + "/login/" + token.
QString qrLoginUrl(const QString& token);

} // namespace zuno
