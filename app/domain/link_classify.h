#pragma once

#include "domain/link_types.h"

#include <QString>
#include <QStringView>

#include <optional>

namespace zuno {

// What one address is: its kind and its value in normal form.
struct ClassifiedLink {
    TextLinkKind kind = TextLinkKind::url;
    QString value;
    bool operator==(const ClassifiedLink&) const = default;
};

// The kind and value of a typed, pasted or scanned address, or nothing when it is
// no link: a web address (http, https, or a bare host name), an e-mail address
// after "mailto:", or one of the service's own links on its web hosts or under
// the "zuno" scheme (a call, an invitation, a profile or an emoji set). The
// address is only read, never made into a pattern.
std::optional<ClassifiedLink> classifyLink(QStringView address);

// The same for an address that detection cut out of a text, which holds no blank
// or control character: nothing to trim or check first.
std::optional<ClassifiedLink> classifyScannedLink(QStringView address);

// Whether the address parses as a URI (QUrl, tolerant mode). Tolerant parsing
// mends whatever follows the authority, so only the part before it can fail; only
// that part is parsed, which keeps detection over long texts linear.
bool parsesAsUri(QStringView address);

} // namespace zuno
