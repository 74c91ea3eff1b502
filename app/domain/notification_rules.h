#pragma once

#include "zuno/v1/model.pb.h"
#include "zuno/v1/notification.pb.h"

#include <QDateTime>

namespace zuno::notifications {

// Which category of the preferences a chat follows: groups, channels, and
// private for every other chat (the saved-messages chat too).
enum class Category { privateChats, groups, channels };
Category categoryOf(v1::ChatType type);
const v1::NotificationCategoryPrefs& categoryPrefs(const v1::NotificationPrefs& prefs, Category category);
// The settings screens put an empty category in place before changing an absent one.
v1::NotificationCategoryPrefs& ensureCategory(v1::NotificationPrefs& prefs, Category category);

// The decision from the server-kept preferences, for a new message from someone
// else in a chat that is not muted locally while no call runs.
struct Decision {
    bool notify = false;
    bool sound = false;
    bool showText = false;
    bool textHidden = false;
};
// `prefs` null: not loaded yet, notify with text and sound. `rule` null: no rule.
Decision decide(const v1::NotificationPrefs* prefs, const v1::ChatNotifyRule* rule, v1::ChatType chatType,
                const QDateTime& now);

// What the running app then shows.
struct InAppInput {
    bool windowFocused = false;
    bool hidePreviewPreference = false; // the device preference "zuno.push.hidePreview"
};
struct Shown {
    bool show = false;
    bool withText = false; // else the generic new-message text
    bool sound = false;
};
Shown showInApp(const Decision& decision, const v1::NotificationPrefs* prefs, const InAppInput& input);

} // namespace zuno::notifications
