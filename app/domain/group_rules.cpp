/*
 * Small rules for group screens: they clean up typed titles and addresses, check whom an ownership
 * offer names, and build the two text lines of an administration log row.
 */
#include "domain/group_rules.h"

#include "domain/account_rules.h"
#include "domain/wire_time.h"

namespace zuno {

std::optional<QString> groupTitle(const QString& typed) {
    QString title = typed.trimmed();
    if (title.isEmpty())
        return std::nullopt;
    return title;
}

QString normalizedAddress(const QString& typed) {
    return withoutAt(typed.trimmed());
}

bool ownerOfferIsForUser(const v1::OwnerTransferOffer* offer, qint64 ownAccountId) {
    // An own id of 0 matches nothing, so an offer whose to_account was left at 0 is not taken as
    // the user's.
    return offer && ownAccountId != 0 && offer->to_account() == ownAccountId;
}

QString adminLogTitle(const v1::AdminLogEntry& entry) {
    QString title = QString::fromStdString(entry.action());
    if (!entry.target().empty())
        title += QStringLiteral(": ") + QString::fromStdString(entry.target());
    return title;
}

QString adminLogSubtitle(const v1::AdminLogEntry& entry, const DateFormatter& formatDate) {
    // Without a name the id stands in: actor 42 shows as "#42".
    QString subtitle = entry.actor_name().empty() ? u'#' + QString::number(entry.actor_id())
                                                  : QString::fromStdString(entry.actor_name());
    if (entry.has_created_at()) {
        subtitle += QStringLiteral(" · ") + formatDate(fromTimestamp(entry.created_at()));
    }
    return subtitle;
}

} // namespace zuno
