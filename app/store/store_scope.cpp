/*
 * Builds the scope that keys per-account storage, from normalising the server text to writing the
 * pair as a tag or as bytes.
 */
#include "store/store_scope.h"

#include <QUrl>

namespace zuno {

namespace {

int defaultPort(const QString& scheme) {
    if (scheme == u"ws" || scheme == u"http")
        return 80;
    if (scheme == u"wss" || scheme == u"https")
        return 443;
    // -1 is also what QUrl::port() gives for no port, so an unknown scheme keeps whatever port was
    // written.
    return -1;
}

} // namespace

StoreScope StoreScope::of(qint64 accountId, const QString& loginServer) {
    return {accountId, normalisedServer(loginServer)};
}

QString StoreScope::normalisedServer(const QString& loginServer) {
    const QString trimmed = loginServer.trimmed();
    QUrl url(trimmed, QUrl::StrictMode);
    // Text that is not a full URL is kept as typed, only trimmed.
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
        return trimmed;
    url.setScheme(url.scheme().toLower()); // QUrl lowers the host itself
    url.setUserInfo(QString());
    if (url.port() == defaultPort(url.scheme()))
        url.setPort(-1);
    url.setFragment(QString());
    return url.adjusted(QUrl::StripTrailingSlash | QUrl::NormalizePathSegments).toString();
}

QString StoreScope::tag() const {
    // Id 7 and server "ab" give "7@YWI".
    return QString::number(accountId) + u'@' +
           QString::fromLatin1(server.toUtf8().toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QByteArray StoreScope::binding() const { return QByteArray::number(accountId) + '\x1f' + server.toUtf8(); }

} // namespace zuno
