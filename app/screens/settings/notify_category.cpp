/*
 * Maps a chat category to its title, key, chat types and preferences member, and converts
 * exception rules to and from the draft that the rule sheet edits. The functions keep no state, so
 * callers own the data. A category's flags go through read, or through ensureWritable and write
 * when they change. A rule enters the sheet through draftOf and leaves it through ruleOf, while
 * the day functions limit and fix the end of a mute.
 */
#include "screens/settings/notify_category.h"

#include "l10n/formatted_texts.h"
#include "l10n/texts_notifications.h"

namespace zuno::notifycat {

// The channels case leaves the switch and shares the last return, so a value outside the enum also
// ends there; the other switches on a category below work the same way.
QString title(NotifyCategory category) {
    switch (category) {
    case NotifyCategory::privateChats: return L::notifyCatPrivate();
    case NotifyCategory::groups: return L::notifyCatGroups();
    case NotifyCategory::channels: break;
    }
    return L::notifyCatChannels();
}

QString key(NotifyCategory category) {
    switch (category) {
    case NotifyCategory::privateChats: return QStringLiteral("private");
    case NotifyCategory::groups: return QStringLiteral("groups");
    case NotifyCategory::channels: break;
    }
    return QStringLiteral("channels");
}

// A chat type other than these four belongs to no category.
bool holds(NotifyCategory category, v1::ChatType type) {
    switch (category) {
    case NotifyCategory::privateChats: return type == v1::CHAT_TYPE_PRIVATE || type == v1::CHAT_TYPE_FAVORITES;
    case NotifyCategory::groups: return type == v1::CHAT_TYPE_GROUP;
    case NotifyCategory::channels: break;
    }
    return type == v1::CHAT_TYPE_CHANNEL;
}

// The reference may point into prefs, so it must not outlive it.
const v1::NotificationCategoryPrefs& read(const v1::NotificationPrefs& prefs, NotifyCategory category) {
    switch (category) {
    case NotifyCategory::privateChats: return prefs.private_();
    case NotifyCategory::groups: return prefs.groups();
    case NotifyCategory::channels: break;
    }
    return prefs.channels();
}

v1::NotificationCategoryPrefs& ensureWritable(v1::NotificationPrefs& prefs, NotifyCategory category) {
    // The mutable accessors create an unset member with every flag off.
    switch (category) {
    case NotifyCategory::privateChats: return *prefs.mutable_private_();
    case NotifyCategory::groups: return *prefs.mutable_groups();
    case NotifyCategory::channels: break;
    }
    return *prefs.mutable_channels();
}

void write(v1::NotificationPrefs& prefs, NotifyCategory category, const v1::NotificationCategoryPrefs& member) {
    ensureWritable(prefs, category) = member;
}

QList<v1::ChatNotifyRule> rulesOf(const QList<v1::ChatNotifyRule>& rules, NotifyCategory category,
                                  const std::function<std::optional<v1::ChatType>(qint64 chatId)>& typeOf) {
    QList<v1::ChatNotifyRule> out;
    for (const auto& rule : rules) {
        // With no lookup function each chat counts as unknown: privateChats then gets the whole
        // list and the other two categories get nothing.
        const auto type = typeOf ? typeOf(rule.chat_id()) : std::nullopt;
        if (holds(category, type.value_or(v1::CHAT_TYPE_PRIVATE)))
            out << rule;
    }
    return out;
}

QString ruleSummary(const v1::ChatNotifyRule& rule) {
    QStringList parts;
    if (rule.muted()) {
        parts << L::notifyCatMuted();
        if (rule.has_until())
            parts << L::notifyCatUntil(
                QDateTime::fromSecsSinceEpoch(rule.until().seconds(), Qt::UTC).toLocalTime());
    }
    if (!rule.sound())
        parts << L::notifyCatNoSound();
    if (!rule.vibration())
        parts << L::notifyCatNoVibration();
    if (!rule.show_text())
        parts << L::notifyCatNoText();
    if (rule.hide_text())
        parts << L::notifyCatHideText();
    return parts.isEmpty() ? L::notifyCatStandard() : parts.join(QStringLiteral(", "));
}

RuleDraft draftOf(const std::optional<v1::ChatNotifyRule>& rule) {
    if (!rule)
        return {};
    // The values are positional and must keep the field order of RuleDraft; swapped bools would
    // still compile.
    RuleDraft d{rule->muted(), rule->sound(), rule->vibration(), rule->show_text(), rule->hide_text(), std::nullopt};
    if (rule->has_until())
        d.end = QDateTime::fromSecsSinceEpoch(rule->until().seconds(), Qt::UTC).toLocalTime();
    return d;
}

v1::ChatNotifyRule ruleOf(const RuleDraft& draft) {
    v1::ChatNotifyRule rule;
    rule.set_muted(draft.muted);
    // A new protobuf bool is false, so each flag is set explicitly. If sound were left out here,
    // ruleSummary would list a muted rule as having no sound as well.
    if (draft.muted) {
        rule.set_sound(true);
        rule.set_vibration(true);
        rule.set_show_text(true);
        rule.set_hide_text(false);
        if (draft.end)
            rule.mutable_until()->set_seconds(draft.end->toUTC().toSecsSinceEpoch());
    } else {
        rule.set_sound(draft.sound);
        rule.set_vibration(draft.vibration);
        rule.set_show_text(draft.showText);
        rule.set_hide_text(draft.hideText);
    }
    return rule;
}

QDate firstEndDay(const QDateTime& nowLocal) { return nowLocal.date().addDays(1); }

// 31,536,000 seconds are 365 days of 86,400 seconds; the time of day is then dropped.
QDate lastEndDay(const QDateTime& nowLocal) { return nowLocal.addSecs(31'536'000).date(); }

QDateTime endOfDay(QDate day) { return QDateTime(day, QTime(0, 0), Qt::LocalTime); }

} // namespace zuno::notifycat
