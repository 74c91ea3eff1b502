#include "screens/channel/channel_admin_rules.h"

#include "domain/member_rights.h"
#include "domain/wire_time.h"
#include "l10n/texts_channel_admin.h"
#include "l10n/texts_group_admin.h"

namespace zuno {

namespace {
QString str(const std::string& s) {
    return QString::fromStdString(s);
}
} // namespace

QString channelRoleLabel(quint64 rights) {
    switch (channelRoleOf(rights)) {
    case ChannelMemberRole::owner:
        return L::owner();
    case ChannelMemberRole::administrator:
        return L::administrator();
    case ChannelMemberRole::editor:
        return L::editor();
    case ChannelMemberRole::moderator:
        return L::moderator();
    case ChannelMemberRole::subscriber:
        break;
    }
    return L::subscriber();
}

std::optional<v1::ChannelRole> channelRoleForAnswer(const QString& answer) {
    if (answer == u"admin")
        return v1::CHANNEL_ROLE_ADMIN;
    if (answer == u"editor")
        return v1::CHANNEL_ROLE_EDITOR;
    if (answer == u"moderator")
        return v1::CHANNEL_ROLE_MODERATOR;
    if (answer == u"subscriber")
        return v1::CHANNEL_ROLE_SUBSCRIBER;
    return std::nullopt;
}

QString channelAddressLine(const QString& username, bool joinByRequest) {
    if (!username.isEmpty())
        return QStringLiteral("@") + username;
    if (joinByRequest)
        return L::joinByRequest2();
    return L::privateChannel();
}

QString suggestedDateText(const QDateTime& at) {
    const QDateTime local = at.toLocalTime();
    return L::localDayLocalMonthAtHh(local.date().day(), local.date().month(), local.time().hour(),
                                     local.time().minute());
}

QString scheduleTimeText(const QDateTime& at) {
    const QDateTime local = at.toLocalTime();
    return L::goesOutOnLocalDayLocal(local.date().day(), local.date().month(), local.date().year(),
                                     local.time().hour(), local.time().minute());
}

QString scheduledPostName(const v1::ScheduledPostInfo& post) {
    if (post.text().empty() && post.has_media())
        return L::mediaPost();
    return str(post.text());
}

QString inviteLink(const QString& token) {
    return QStringLiteral("zuno://join/") + token;
}

QString inviteSubtitle(const v1::InviteInfo& invite) {
    if (invite.revoked())
        return L::revoked();
    QString out = L::uses() + QString::number(invite.uses());
    if (invite.max_uses() >= 1)
        out += QStringLiteral("/") + QString::number(invite.max_uses());
    return out;
}

QString banSubtitle(const v1::ChannelBanInfo& ban) {
    const QString by = str(ban.banned_by().username());
    if (ban.reason().empty())
        return L::bannedBy() + by;
    return str(ban.reason()) + L::bannedBy2() + by;
}

bool isReportEntry(const v1::AdminLogEntry& entry) {
    return str(entry.action()).toLower().contains(L::report2());
}

QString moderationSubtitle(const v1::AdminLogEntry& entry) {
    QString out;
    if (!entry.target().empty())
        out = str(entry.target()) + QStringLiteral(" · ");
    return out + QStringLiteral("@") + str(entry.actor_name());
}

QString personTitle(const v1::Account& account) {
    return account.display_name().empty() ? QStringLiteral("@") + str(account.username())
                                          : str(account.display_name());
}

QString channelStatsExport(const v1::ChannelStats& s, const std::optional<QString>& title, qint64 chatId) {
    const QString name = title && !title->isEmpty() ? *title : QString::number(chatId);
    QString out;
    out += L::channelStatisticsSChatTitleWidgetChatId(name) + u'\n';
    out += L::subscribersStatsSubscribersToIntNewIn(s.subscribers(), s.new_7d(), s.unsubscribed_total()) + u'\n';
    out += L::postsStatsPostsToIntTodayStats(s.posts(), s.posts_today()) + u'\n';
    out += L::reactionsStatsReactionsTotalToIntCommentsStats(s.reactions_total(), s.comments_total()) + u'\n';
    if (s.daily_size() > 0) {
        out += L::dailyGrowthDaySubscribersPostsReactions() + u'\n';
        for (const v1::DailyGrowth& d : s.daily()) {
            out += QStringList{str(d.day()), QString::number(d.joined()), QString::number(d.posts()),
                               QString::number(d.reactions()), QString::number(d.comments())}
                       .join(QStringLiteral("; "))
                + u'\n';
        }
    }
    return out;
}

} // namespace zuno
