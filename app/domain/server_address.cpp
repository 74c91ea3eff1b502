#include "domain/server_address.h"

#include "l10n/language.h"

#include <QHostAddress>
#include <QUrl>

namespace zuno {

bool isLoopbackServerHost(const QString& host) {
    if (host.compare(u"localhost", Qt::CaseInsensitive) == 0)
        return true;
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
    return pick(u"Без шифрования (ws:// или http://) можно подключаться только к серверу на этом компьютере "
                u"(localhost, 127.0.0.0/8, ::1). Для другого сервера укажите wss:// или https://.",
                u"Unencrypted addresses (ws:// or http://) are allowed only for a server on this computer "
                u"(localhost, 127.0.0.0/8, ::1). For any other server use wss:// or https://.");
}

} // namespace zuno
