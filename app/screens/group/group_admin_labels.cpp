/*
 * Turns rights, invites, log entries and typed addresses into the short strings the group settings
 * show or send. The functions keep no state; the invite status is put together from the date and
 * duration helpers, and the caller passes in the current time.
 */
#include "screens/group/group_admin_labels.h"

#include "domain/invites.h"
#include "domain/member_rights.h"
#include "domain/wire_time.h"
#include "l10n/texts_content.h"
#include "l10n/texts_conversation.h"
#include "l10n/texts_group_admin.h"

#include <QStringList>

#include <algorithm>

namespace zuno {

QString groupRoleLabel(quint64 rights) {
    // Asked before the administrator test, so an owner is called owner whatever that test says of
    // the same rights.
    if (isOwner(rights))
        return L::owner();
    if (!isAdministrator(rights))
        return L::member2();
    return L::admin();
}

QString inviteDateLabel(const google::protobuf::Timestamp& at) {
    const QDateTime when = fromTimestamp(at);
    if (!when.isValid())
        return {};
    // UTC gives the same date on every device: 23:30 UTC on 5 March stays 05.03 even where the
    // local clock already shows the 6th.
    return when.toUTC().date().toString(QStringLiteral("dd.MM.yyyy"));
}

QString inviteHumanDuration(qint64 seconds) {
    // Only the largest whole unit is kept: 90000 s is 1 day, 86399 s is 23 hours. Below a minute,
    // and for zero or less, the clamp gives 1 minute.
    if (const qint64 days = seconds / 86400; days >= 1)
        return L::dInDaysD(days);
    if (const qint64 hours = seconds / 3600; hours >= 1)
        return L::dInHoursH(hours);
    return L::dInMinutesClamp159Min(std::clamp<qint64>(seconds / 60, 1, 59));
}

QString inviteStatusLabel(const v1::InviteInfo& invite, const QDateTime& now) {
    const invites::Status status = invites::statusOf(invite, now);
    const QString created = inviteDateLabel(invite.created_at());
    switch (status.state) {
    // An ended invite returns at once; the date shown for a revoked or expired one is that of its
    // creation.
    case invites::State::revoked: return L::revokedInviteDateLabelInvCreatedAt(created);
    case invites::State::expired: return L::expiredInviteDateLabelInvCreatedAt(created);
    case invites::State::limitReached: return L::limitReachedInvUsesMaxUses(invite.uses(), invite.max_uses());
    case invites::State::active: break;
    }
    QStringList parts{L::active()};
    // With 7200 s left and 1 of 5 uses this gives three parts: active, 2 hours left, 1/5. A
    // maximum of 0 means no limit and adds no part.
    if (status.secondsLeft)
        parts << L::expiresleftLeft(inviteHumanDuration(*status.secondsLeft));
    if (invite.max_uses() > 0)
        parts << L::usesInvUsesMaxUses(invite.uses(), invite.max_uses());
    return parts.join(QString::fromUtf16(invites::separator));
}

QString adminLogSubtitle(const v1::AdminLogEntry& entry) {
    // An entry without a name shows the account id instead, for example "#42".
    QString out = entry.actor_name().empty() ? QStringLiteral("#%1").arg(entry.actor_id())
                                             : QString::fromStdString(entry.actor_name());
    if (entry.has_created_at())
        out += QStringLiteral(" · ") + inviteDateLabel(entry.created_at());
    return out;
}

QString groupAddressToSend(const QString& typed) {
    // Only a leading "@": one inside the address is the user's typo, which the server refuses.
    QString address = typed.trimmed();
    // Checked after trimming, so " @team" works too; "@@team" keeps its second "@".
    if (address.startsWith(u'@'))
        address.remove(0, 1);
    return address;
}

QString memberMenuName(const QString& displayName, const QString& username) {
    return displayName.isEmpty() ? QStringLiteral("@") + username : displayName;
}

} // namespace zuno
