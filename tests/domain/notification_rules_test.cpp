/*
 * Pins how a notification is decided in two stages. decide() combines the category settings for
 * the chat type with an optional rule for the chat, relative to a given time. showInApp() then
 * narrows that decision by the in-app settings and the state passed in. Both accept null for
 * absent settings, and the tests fix the defaults that then apply.
 */
#include "domain/notification_rules.h"
#include "domain/wire_time.h"

#include <gtest/gtest.h>

using namespace zuno;
using namespace zuno::notifications;

namespace {
// Passed in as the current time, so mutes that end 60 seconds before or after it give the same
// result on any day.
const QDateTime now(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC);

v1::NotificationCategoryPrefs category(bool enabled, bool sound, bool showText, bool hideTextLock) {
    v1::NotificationCategoryPrefs c;
    c.set_enabled(enabled);
    c.set_sound(sound);
    c.set_show_text(showText);
    c.set_hide_text_lock(hideTextLock);
    return c;
}
} // namespace

TEST(NotificationRules, CategoryOfChat) {
    EXPECT_EQ(categoryOf(v1::CHAT_TYPE_GROUP), Category::groups);
    EXPECT_EQ(categoryOf(v1::CHAT_TYPE_CHANNEL), Category::channels);
    EXPECT_EQ(categoryOf(v1::CHAT_TYPE_PRIVATE), Category::privateChats);
    EXPECT_EQ(categoryOf(v1::CHAT_TYPE_FAVORITES), Category::privateChats);
    EXPECT_EQ(categoryOf(v1::CHAT_TYPE_UNSPECIFIED), Category::privateChats);

    v1::NotificationPrefs prefs;
    EXPECT_FALSE(prefs.has_channels());
    // Creating the category leaves its other fields at their protobuf defaults, so enabled reads
    // false until it is set.
    ensureCategory(prefs, Category::channels).set_sound(true);
    EXPECT_TRUE(prefs.has_channels());
    EXPECT_FALSE(prefs.channels().enabled());
}

TEST(NotificationRules, Decision) {
    struct RuleSpec {
        bool muted;
        std::optional<qint64> untilInSecs;
        bool sound, showText, hideText;
    };
    struct Row {
        v1::ChatType chat;
        std::optional<RuleSpec> rule;
        Decision expected;
        // Each row stores its own __LINE__, so a failure names the row rather than the loop.
        int line;
    };
    // Groups notify silently with text; channels are off; private chats hide text while locked.
    v1::NotificationPrefs prefs;
    *prefs.mutable_private_() = category(true, true, true, true);
    *prefs.mutable_groups() = category(true, false, true, false);
    *prefs.mutable_channels() = category(false, true, true, false);
    // The expected values run notify, sound, showText, textHidden. A group muted for 60 more
    // seconds does not notify, yet its sound turns true, since that comes from the rule; a mute
    // without an end gives the same. The channel whose mute ended 60 seconds ago does notify,
    // although its category is off.
    const Row rows[] = {
        {v1::CHAT_TYPE_GROUP, {}, {true, false, true, false}, __LINE__},
        {v1::CHAT_TYPE_CHANNEL, {}, {false, true, true, false}, __LINE__},
        {v1::CHAT_TYPE_PRIVATE, {}, {true, true, true, true}, __LINE__},
        {v1::CHAT_TYPE_FAVORITES, {}, {true, true, true, true}, __LINE__},
        // A rule replaces enabled, sound and text; a past mute does not mute.
        {v1::CHAT_TYPE_CHANNEL, RuleSpec{true, -60, true, false, false}, {true, true, false, false}, __LINE__},
        {v1::CHAT_TYPE_GROUP, RuleSpec{true, 60, true, true, false}, {false, true, true, false}, __LINE__},
        {v1::CHAT_TYPE_GROUP, RuleSpec{true, std::nullopt, true, true, false}, {false, true, true, false}, __LINE__},
        {v1::CHAT_TYPE_GROUP, RuleSpec{false, std::nullopt, false, true, true}, {true, false, true, true}, __LINE__},
        // The category's lock hides text even when the rule allows it.
        {v1::CHAT_TYPE_PRIVATE, RuleSpec{false, std::nullopt, true, true, false}, {true, true, true, true}, __LINE__},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        v1::ChatNotifyRule rule;
        if (row.rule) {
            rule.set_muted(row.rule->muted);
            // An unset until means a mute without end, so the field is touched only when the row
            // has a time; calling mutable_until() alone would already make it present.
            if (row.rule->untilInSecs)
                *rule.mutable_until() = toTimestamp(now.addSecs(*row.rule->untilInSecs));
            rule.set_sound(row.rule->sound);
            rule.set_show_text(row.rule->showText);
            rule.set_hide_text(row.rule->hideText);
        }
        const Decision d = decide(&prefs, row.rule ? &rule : nullptr, row.chat, now);
        EXPECT_EQ(d.notify, row.expected.notify);
        EXPECT_EQ(d.sound, row.expected.sound);
        EXPECT_EQ(d.showText, row.expected.showText);
        EXPECT_EQ(d.textHidden, row.expected.textHidden);
    }
    // With no settings at all everything is on and nothing is hidden, even for a channel, which
    // the settings above switch off.
    const Decision unloaded = decide(nullptr, nullptr, v1::CHAT_TYPE_CHANNEL, now);
    EXPECT_TRUE(unloaded.notify && unloaded.sound && unloaded.showText && !unloaded.textHidden);
}

TEST(NotificationRules, InApp) {
    struct Row {
        Decision decision;
        std::optional<std::tuple<bool, bool, bool>> inApp; // sound, showText, whenOpen
        InAppInput input;
        Shown expected;
        int line;
    };
    const Decision full{true, true, true, false};
    // The tuple runs sound, showText, whenOpen, but the expected Shown runs show, withText, sound.
    // Text needs the decision and the in-app setting to allow it; textHidden or a true second
    // input removes it and keeps the sound. With the first input true, nothing is shown unless
    // whenOpen is set, and a decision not to notify clears all three.
    const Row rows[] = {
        {full, {}, {false, false}, {true, true, true}, __LINE__},
        {full, {}, {true, false}, {false, false, false}, __LINE__}, // absent set: "when open" is off
        {full, std::tuple{true, true, true}, {true, false}, {true, true, true}, __LINE__},
        {full, std::tuple{false, true, false}, {false, false}, {true, true, false}, __LINE__},
        {full, std::tuple{true, false, false}, {false, false}, {true, false, true}, __LINE__},
        {full, std::tuple{true, true, false}, {false, true}, {true, false, true}, __LINE__},
        {{true, true, true, true}, {}, {false, false}, {true, false, true}, __LINE__},
        {{true, false, false, false}, {}, {false, false}, {true, false, false}, __LINE__},
        {{false, true, true, false}, {}, {false, false}, {false, false, false}, __LINE__},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        v1::NotificationPrefs prefs;
        if (row.inApp) {
            prefs.set_inapp_sound(std::get<0>(*row.inApp));
            prefs.set_inapp_show_text(std::get<1>(*row.inApp));
            prefs.set_inapp_when_open(std::get<2>(*row.inApp));
        }
        const Shown shown = showInApp(row.decision, row.inApp ? &prefs : nullptr, row.input);
        EXPECT_EQ(shown.show, row.expected.show);
        EXPECT_EQ(shown.withText, row.expected.withText);
        EXPECT_EQ(shown.sound, row.expected.sound);
    }
}
