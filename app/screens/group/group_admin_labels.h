#pragma once

#include "domain/group_rules.h"

#include "zuno/v1/chat.pb.h"
#include "zuno/v1/model.pb.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace zuno {

// What the group settings page writes about members, links and the log; pure,
// in the current language.

// "owner", "admin" or "member".
QString groupRoleLabel(quint64 rights);

// "Active · 3 h left · uses 1/5", "Expired · 05.03.2026", "Revoked · …", "Limit reached · 5/5".
QString inviteStatusLabel(const v1::InviteInfo& invite, const QDateTime& now);
// Day.month.year in UTC; empty for a timestamp that is no date.
QString inviteDateLabel(const google::protobuf::Timestamp& at);
// "2 d", "23 h" or "1 min" … "59 min", truncated.
QString inviteHumanDuration(qint64 seconds);

// The log row: "action: target" (adminLogTitle) and "actor · date".
QString adminLogSubtitle(const v1::AdminLogEntry& entry);

// The profile editor's address as it is sent: trimmed, one leading "@" dropped.
QString groupAddressToSend(const QString& typed);

// The name the member menu and the rights dialog call a member.
QString memberMenuName(const QString& displayName, const QString& username);

} // namespace zuno
