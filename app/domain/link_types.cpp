/*
 * Turns links into the forms other code needs: the name of a kind, the address to open, a line of
 * text and a hash. A link carries just its kind, range, value and label; its address is built from
 * kind and value on each call, and the service's own pages all get their host through one helper.
 */
#include "domain/link_types.h"

#include "domain/login_links.h"

#include <QUrl>

namespace zuno {

namespace {

// Joins the parts as they are, so the path must bring its own slashes and the caller must do any
// encoding.
QString onWebHost(QStringView path, QStringView rest) {
    QString address = QStringLiteral("https://") + serviceWebHost();
    address.append(path).append(rest);
    return address;
}

} // namespace

QString textLinkKindName(TextLinkKind kind) {
    switch (kind) {
    case TextLinkKind::url: return QStringLiteral("url");
    case TextLinkKind::email: return QStringLiteral("email");
    case TextLinkKind::mention: return QStringLiteral("mention");
    case TextLinkKind::conference: return QStringLiteral("conference");
    case TextLinkKind::invite: return QStringLiteral("invite");
    case TextLinkKind::profile: return QStringLiteral("profile");
    case TextLinkKind::emojiSet: return QStringLiteral("emojiSet");
    case TextLinkKind::forwardSource: return QStringLiteral("forwardSource");
    }
    // Reached only by a value outside the enumeration.
    return {};
}

TextLink::TextLink(TextLinkKind kind, qsizetype start, qsizetype end, QString value, QString label)
    : _kind(kind), _start(start), _end(end), _value(std::move(value)), _label(std::move(label)) {}

// The end is exclusive, so [4,9) takes five code units. The offsets fit only the text the link was
// found in.
QString TextLink::slice(const QString& text) const {
    return text.mid(_start, _end - _start);
}

QString TextLink::address() const {
    switch (_kind) {
    case TextLinkKind::mention:
    case TextLinkKind::profile: return profileUrl(_value);
    case TextLinkKind::conference: return onWebHost(u"/call/", _value);
    case TextLinkKind::invite: return onWebHost(u"/join/", _value);
    case TextLinkKind::emojiSet: return onWebHost(u"/set/", _value);
    case TextLinkKind::email: return QStringLiteral("mailto:") + _value;
    case TextLinkKind::url: return _value;
    case TextLinkKind::forwardSource: return {};
    }
    return {};
}

QString TextLink::toString() const {
    return textLinkKindName(_kind) + u'[' + QString::number(_start) + u',' + QString::number(_end) + QStringLiteral(") ") +
           _value;
}

// Takes in every field that equality compares, so equal links hash alike.
size_t qHash(const TextLink& link, size_t seed) noexcept {
    return qHashMulti(seed, int(link.kind()), link.start(), link.end(), link.value(), link.label());
}

// A "/" in the token becomes "%2F" and stays within its path segment; the encoded bytes are ASCII,
// so Latin-1 loses nothing.
QString conferenceUrl(const QString& token) {
    return onWebHost(u"/call/", QString::fromLatin1(QUrl::toPercentEncoding(token)));
}

QString profileUrl(const QString& userName) {
    return onWebHost(u"/u/", userName);
}

} // namespace zuno
