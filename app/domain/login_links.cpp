/*
 * Reads and builds sign-in links. loginTokenFromLink parses the link strictly, picks the token
 * segment by scheme and lets isLoginToken judge it, while qrLoginUrl builds the https form that
 * the parser accepts for a well-formed token.
 */
#include "domain/login_links.h"

#include <QRegularExpression>
#include <QStringList>
#include <QUrl>

namespace zuno {

bool isLoginToken(const QString& text) {
    // Anchored to the very end: a bare "$" also matches before a final line break.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9_-]{16,128}")));
    return pattern.match(text).hasMatch();
}

std::optional<QString> loginTokenFromLink(const QString& text) {
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    // Empty segments (a trailing or doubled "/") do not count.
    const QStringList segments = url.path(QUrl::FullyDecoded).split(u'/', Qt::SkipEmptyParts);
    const QString scheme = url.scheme().toLower();
    const QString host = url.host().toLower();
    if (scheme == u"zuno") {
        // In the app's own scheme "login" is the URL's host, so the path holds the token alone. In
        // the web form below it is the first of exactly two path segments.
        if (host == u"login" && segments.size() == 1 && isLoginToken(segments[0]))
            return segments[0];
        return std::nullopt;
    }
    if (scheme == u"https" || scheme == u"http") {
        bool ours = false;
        for (QStringView known : kServiceWebHosts)
            ours = ours || host == known;
        // Only "login" is compared without regard to case; the token is returned as written.
        if (ours && segments.size() == 2 && segments[0].toLower() == u"login" && isLoginToken(segments[1]))
            return segments[1];
    }
    return std::nullopt;
}

QString qrLoginUrl(const QString& token) {
    return QStringLiteral("https://") + serviceWebHost() + QStringLiteral("/login/") + token;
}

} // namespace zuno
