#pragma once

#include "zuno/v1/chat.pb.h"
#include "zuno/v1/notification.pb.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace zuno {

// The three chat categories of the notification preferences, in this order.
enum class NotifyCategory { privateChats, groups, channels };

inline constexpr NotifyCategory kNotifyCategories[] = {NotifyCategory::privateChats, NotifyCategory::groups,
                                                       NotifyCategory::channels};

namespace notifycat {

QString title(NotifyCategory category);
// "private", "groups", "channels": for object names.
QString key(NotifyCategory category);
// The chat types that belong to it: saved messages go with private chats.
bool holds(NotifyCategory category, v1::ChatType type);
// The category's member; an unset one reads as every flag off.
const v1::NotificationCategoryPrefs& read(const v1::NotificationPrefs& prefs, NotifyCategory category);
// The member, created with every flag off when unset.
v1::NotificationCategoryPrefs& ensureWritable(v1::NotificationPrefs& prefs, NotifyCategory category);
void write(v1::NotificationPrefs& prefs, NotifyCategory category, const v1::NotificationCategoryPrefs& member);

// The exceptions of the category in the server's order; a chat the session
// does not know counts as a private chat.
QList<v1::ChatNotifyRule> rulesOf(const QList<v1::ChatNotifyRule>& rules, NotifyCategory category,
                                  const std::function<std::optional<v1::ChatType>(qint64 chatId)>& typeOf);
// The parts a rule changes, joined with ", "; "default" when it changes nothing.
QString ruleSummary(const v1::ChatNotifyRule& rule);

// What the rule sheet edits.
struct RuleDraft {
    bool muted = false;
    bool sound = true;
    bool vibration = true;
    bool showText = true;
    bool hideText = false;
    std::optional<QDateTime> end; // local time
};
RuleDraft draftOf(const std::optional<v1::ChatNotifyRule>& rule);
// A muted rule carries only its end; an unmuted one only its own flags.
v1::ChatNotifyRule ruleOf(const RuleDraft& draft);

// The days a mute may end on: from tomorrow (today's 00:00 has already passed)
// to a year from now. A chosen day ends the mute at its 00:00 local time.
QDate firstEndDay(const QDateTime& nowLocal);
QDate lastEndDay(const QDateTime& nowLocal);
QDateTime endOfDay(QDate day);

} // namespace notifycat
} // namespace zuno
