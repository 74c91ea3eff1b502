/*
 * Decides from the address text alone, without a name lookup, whether sign-in over an unencrypted
 * connection has to be refused.
 */
#include "domain/server_address.h"

#include "l10n/texts_sign_in.h"

#include <QHostAddress>
#include <QUrl>

namespace zuno {

bool isLoopbackServerHost(const QString& host) {
    if (host.compare(u"localhost", Qt::CaseInsensitive) == 0)
        return true;
    // This constructor parses literal addresses only; a host name gives a null address and so does
    // not count as this machine.
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

std::optional<QString> plainServerRefusal(const QString& url) {
    const QUrl parsed(url.trimmed());
    const QString scheme = parsed.scheme().toLower();
    if (scheme != u"ws" && scheme != u"http")
        return std::nullopt;
    if (isLoopbackServerHost(parsed.host()))
        return std::nullopt;
    return L::unencryptedServerRefused();
}

} // namespace zuno
