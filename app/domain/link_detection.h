#pragma once

#include "domain/link_classify.h"
#include "domain/link_types.h"

#include <QList>
#include <QString>
#include <QStringView>

namespace zuno {

// The links of a text, ordered by start and none overlapping another: web
// addresses after a scheme, e-mail addresses, bare domain names that end in a
// listed top-level domain, and @mentions; the service's own addresses come out
// as calls, invitations, profiles and emoji sets. Where two would overlap, scheme
// addresses and e-mail addresses come first, then bare domains, then mentions,
// and among equals the earlier, then the longer, wins.
//
// Answered from a cache of the last 2,000 texts asked for (by first asking, not
// by last use), so screens can ask for every text they draw; the list is shared
// with the cache and with every other caller, and never changes.
QList<TextLink> detectTextLinks(const QString& text);

// The same worked out afresh, without the cache. Linear in the text's length.
QList<TextLink> findTextLinks(QStringView text);

} // namespace zuno
