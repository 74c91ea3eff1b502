#pragma once

#include "zuno/v1/chat.pb.h"
#include "zuno/v1/model.pb.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace zuno {

// What the channel settings page writes about members, posts, links and
// figures; pure, in the current language.

// Owner, administrator, editor, moderator or subscriber, by the first role bit set.
QString channelRoleLabel(quint64 rights);
// The channel role a member sheet answer stands for; none for "transfer" and "remove".
std::optional<v1::ChannelRole> channelRoleForAnswer(const QString& answer);

// The line under the channel's title: its address, or how one gets in.
QString channelAddressLine(const QString& username, bool joinByRequest);

// "3.3 at 09:05" (local time).
QString suggestedDateText(const QDateTime& at);
// "Goes out on 3.3.2026 at 09:05" (local time).
QString scheduleTimeText(const QDateTime& at);
// What the cancel dialog calls a scheduled post.
QString scheduledPostName(const v1::ScheduledPostInfo& post);

// "uses: 3/10", "uses: 3" or "revoked".
QString inviteSubtitle(const v1::InviteInfo& invite);
QString inviteLink(const QString& token);

// "reason · banned by: @user" or "banned by: @user".
QString banSubtitle(const v1::ChannelBanInfo& ban);

// A log entry counts as a report when its action names one in the current language.
bool isReportEntry(const v1::AdminLogEntry& entry);
QString moderationSubtitle(const v1::AdminLogEntry& entry);

// A person's name for rows: the display name, else "@" and the user name.
QString personTitle(const v1::Account& account);

// The figures as the Export button copies them; every line ends with a line feed.
QString channelStatsExport(const v1::ChannelStats& stats, const std::optional<QString>& title, qint64 chatId);

} // namespace zuno
