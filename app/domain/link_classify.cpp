#include "domain/link_classify.h"

#include "domain/link_grammar.h"
#include "domain/login_links.h"

#include <QStringList>
#include <QUrl>

namespace zuno {

namespace lg = link_grammar;

namespace {

bool endsHead(QChar c) {
    return c == u'/' || c == u'?' || c == u'#';
}

qsizetype firstHeadEnd(QStringView text, qsizetype from) {
    while (from < text.size() && !endsHead(text[from]))
        ++from;
    return from;
}

// The part of an address that decides whether it parses: the scheme and the
// authority when there is one; after a scheme without authority, nothing more;
// without a scheme the first path segment, where a ":" would be misplaced.
qsizetype headLength(QStringView address) {
    const QStringView scheme = lg::schemeName(address);
    const qsizetype afterScheme = scheme.isEmpty() ? 0 : scheme.size() + 1;
    if (address.sliced(afterScheme).startsWith(u"//"))
        return firstHeadEnd(address, afterScheme + 2);
    return scheme.isEmpty() ? firstHeadEnd(address, 0) : afterScheme;
}

// Up to `limit` non-empty, percent-decoded segments of a path, which ends at the
// first "?" or "#".
QStringList pathSegments(QStringView path, qsizetype limit) {
    QStringList segments;
    qsizetype from = 0;
    while (from < path.size() && segments.size() < limit) {
        qsizetype to = from;
        while (to < path.size() && path[to] != u'/' && path[to] != u'?' && path[to] != u'#')
            ++to;
        if (to > from)
            segments.append(QUrl::fromPercentEncoding(path.sliced(from, to - from).toUtf8()));
        if (to == path.size() || path[to] != u'/')
            break;
        from = to + 1;
    }
    return segments;
}

// The service's own paths: a kind word and its argument, nothing more.
std::optional<ClassifiedLink> internalLink(const QStringList& parts) {
    if (parts.size() != 2)
        return std::nullopt;
    const QString first = parts[0].toLower();
    const QString& second = parts[1];
    if (first == u"call" && lg::isLinkToken(second))
        return ClassifiedLink{TextLinkKind::conference, second};
    if (first == u"join" && lg::isLinkToken(second))
        return ClassifiedLink{TextLinkKind::invite, second};
    if (first == u"u" && lg::isUserName(second))
        return ClassifiedLink{TextLinkKind::profile, second.toLower()};
    if (first == u"set" && lg::isLinkToken(second))
        return ClassifiedLink{TextLinkKind::emojiSet, second};
    return std::nullopt;
}

bool isOwnHost(const QString& host) {
    for (QStringView known : kServiceWebHosts)
        if (host == known)
            return true;
    return false;
}

// An own host's path (three segments are enough to know it is too many).
std::optional<ClassifiedLink> ownHostLink(const QString& host, QStringView path) {
    if (!isOwnHost(host))
        return std::nullopt;
    return internalLink(pathSegments(path, 3));
}

std::optional<ClassifiedLink> webLink(QStringView address, const QUrl& head, qsizetype headEnd) {
    const QString host = head.host().toLower();
    if (auto own = ownHostLink(host, address.sliced(headEnd)))
        return own;
    if (host.contains(u'.') || host == u"localhost")
        return ClassifiedLink{TextLinkKind::url, address.toString()};
    return std::nullopt;
}

std::optional<ClassifiedLink> appLink(const QUrl& head, QStringView rest) {
    QStringList parts;
    const QString host = head.host().toLower();
    if (!host.isEmpty())
        parts.append(host);
    parts.append(pathSegments(rest, 3 - parts.size()));
    return internalLink(parts);
}

std::optional<ClassifiedLink> mailLink(QStringView address) {
    const QStringView rest = lg::trimLinkSpace(address.sliced(7));
    if (!lg::isEmailAddress(rest) || !parsesAsUri(address))
        return std::nullopt;
    return ClassifiedLink{TextLinkKind::email, rest.toString()};
}

// No scheme: a host name, maybe a port, and a path.
std::optional<ClassifiedLink> bareLink(QStringView address) {
    const qsizetype hostEnd = firstHeadEnd(address, 0);
    if (!lg::isHost(address.first(hostEnd)) || !parsesAsUri(address))
        return std::nullopt;
    const QUrl head(QStringLiteral("https://").append(address.first(hostEnd)));
    if (!head.isValid())
        return std::nullopt;
    if (auto own = ownHostLink(head.host().toLower(), address.sliced(hostEnd)))
        return own;
    return ClassifiedLink{TextLinkKind::url, QStringLiteral("https://").append(address)};
}

// An authority of ASCII without "." or "%" names a host without a full stop,
// which is no web host unless it is localhost: known without parsing, which
// matters where a long text holds many such addresses.
bool plainlyNoWebHost(QStringView address, qsizetype schemeLength, qsizetype headEnd) {
    const qsizetype authorityStart = schemeLength + 3;
    if (!address.sliced(schemeLength + 1).startsWith(u"//"))
        return true;
    const QStringView authority = address.sliced(authorityStart, headEnd - authorityStart);
    for (QChar c : authority)
        if (c.unicode() >= 0x80 || c == u'.' || c == u'%')
            return false;
    return !authority.contains(u"localhost", Qt::CaseInsensitive);
}

} // namespace

bool parsesAsUri(QStringView address) {
    const qsizetype head = headLength(address);
    // A reference that begins with its path, query or fragment cannot fail.
    if (head == 0)
        return !address.isEmpty();
    return QUrl(address.first(head).toString()).isValid();
}

std::optional<ClassifiedLink> classifyLink(QStringView address) {
    const QStringView trimmed = lg::trimLinkSpace(address);
    if (trimmed.isEmpty() || lg::containsControl(trimmed))
        return std::nullopt;
    return classifyScannedLink(trimmed);
}

std::optional<ClassifiedLink> classifyScannedLink(QStringView address) {
    // Every test must pass, so the cheap ones go first and parsing last.
    // A name with a full stop is a host name before its port, not a scheme.
    QString scheme = lg::schemeName(address).toString().toLower();
    if (scheme.contains(u'.'))
        scheme.clear();
    if (scheme.isEmpty())
        return bareLink(address);
    if (scheme == u"mailto")
        return mailLink(address);
    const bool web = scheme == u"http" || scheme == u"https";
    if (!web && scheme != u"zuno")
        return std::nullopt;
    const qsizetype headEnd = headLength(address);
    if (web && plainlyNoWebHost(address, scheme.size(), headEnd))
        return std::nullopt;
    const QUrl head(address.first(headEnd).toString());
    if (!head.isValid())
        return std::nullopt;
    if (web)
        return webLink(address, head, headEnd);
    return appLink(head, address.sliced(headEnd));
}

} // namespace zuno
