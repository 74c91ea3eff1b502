/*
 * Works out in two steps what a new message may do. decide() finds the preference category for the
 * chat type and lets the chat's own rule override most of it. showInApp() then narrows that
 * decision by window focus and the in-app flags; it can take away the notice, its text or its
 * sound, but never adds one that the decision refused.
 */
#include "domain/notification_rules.h"

#include "domain/wire_time.h"

namespace zuno::notifications {

Category categoryOf(v1::ChatType type) {
    switch (type) {
    case v1::CHAT_TYPE_GROUP:
        return Category::groups;
    case v1::CHAT_TYPE_CHANNEL:
        return Category::channels;
    default:
        return Category::privateChats;
    }
}

// The result refers into prefs, or to protobuf's shared default instance when the category is
// absent, so it must not outlive prefs.
const v1::NotificationCategoryPrefs& categoryPrefs(const v1::NotificationPrefs& prefs, Category category) {
    switch (category) {
    case Category::groups:
        return prefs.groups();
    case Category::channels:
        return prefs.channels();
    case Category::privateChats:
        break;
    }
    return prefs.private_();
}

v1::NotificationCategoryPrefs& ensureCategory(v1::NotificationPrefs& prefs, Category category) {
    // The mutable accessors put an empty category in place when it is absent.
    switch (category) {
    case Category::groups:
        return *prefs.mutable_groups();
    case Category::channels:
        return *prefs.mutable_channels();
    case Category::privateChats:
        break;
    }
    return *prefs.mutable_private_();
}

Decision decide(const v1::NotificationPrefs* prefs, const v1::ChatNotifyRule* rule, v1::ChatType chatType,
                const QDateTime& now) {
    if (!prefs)
        return {true, true, true, false};
    const v1::NotificationCategoryPrefs& category = categoryPrefs(*prefs, categoryOf(chatType));
    if (!rule)
        return {category.enabled(), category.sound(), category.show_text(), category.hide_text_lock()};
    // A mute without an end time holds until the rule changes. With one, it ends at that very
    // moment: a mute until 12:00 still holds at 11:59 and no longer at 12:00.
    const bool muted = rule->muted() && (!rule->has_until() || fromTimestamp(rule->until()) > now);
    // The rule replaces the category's enabled, sound and text flags, so an unmuted rule notifies
    // even where the category is off. Hiding the text is different: either side can demand it.
    return {!muted, rule->sound(), rule->show_text(), category.hide_text_lock() || rule->hide_text()};
}

Shown showInApp(const Decision& decision, const v1::NotificationPrefs* prefs, const InAppInput& input) {
    // Without a preference set the in-app flags count as on, except "when open".
    const bool whenOpen = prefs && prefs->inapp_when_open();
    const bool inAppText = !prefs || prefs->inapp_show_text();
    const bool inAppSound = !prefs || prefs->inapp_sound();
    Shown shown;
    shown.show = decision.notify && (!input.windowFocused || whenOpen);
    // Returning here keeps text and sound false for a notice that is not shown.
    if (!shown.show)
        return shown;
    shown.withText = decision.showText && !decision.textHidden && inAppText && !input.hidePreviewPreference;
    shown.sound = decision.sound && inAppSound;
    return shown;
}

} // namespace zuno::notifications
