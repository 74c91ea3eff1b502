/*
 * Supplies the settings home with its page rows as plain data: key, icon, texts and a function
 * that opens the page. The home screen turns each entry into a widget in the order given here, so
 * moving an entry moves its row. Texts are looked up when a table is built, so a language change
 * takes effect by building the tables again. The two subtitle helpers turn the current theme and
 * locale into a row's second line.
 */
#include "screens/settings/settings_home_rows.h"

#include "l10n/texts_settings.h"
#include "l10n/texts_sign_in.h"
#include "models/theme_controller.h"
#include "screens/home/chat_tabs_screen.h"
#include "screens/settings/about_page.h"
#include "screens/settings/appearance_page.h"
#include "screens/settings/emoji_sets_page.h"
#include "screens/settings/language_page.h"
#include "screens/settings/my_bots_page.h"
#include "screens/settings/notifications_page.h"
#include "screens/settings/permissions_page.h"
#include "screens/settings/power_page.h"
#include "screens/settings/privacy_page.h"
#include "screens/settings/profile_privacy_page.h"
#include "screens/settings/storage_page.h"

namespace zuno {

std::vector<SettingsHomeRow> settingsAccountRows(ZunoSession& session) {
    // The closures outlive this call, so they hold a copy of the pointer; the session itself must
    // live as long as a row can be tapped.
    ZunoSession* s = &session;
    return {
        {QStringLiteral("myBots"), QStringLiteral("smart_toy"), L::myBots(), L::myBotsSub(),
         [s](QWidget* context) { return openMyBotsPage(context, *s); }},
    };
}

// Keys are more than labels: the home screen finds the "appearance" row by its key to update the
// subtitle when the theme changes, so renaming it here alone would stop that update. The language
// subtitle needs no such lookup, because a locale change rebuilds the list.
std::vector<SettingsHomeRow> settingsAppRows(ZunoSession& session, ThemeController& theme) {
    ZunoSession* s = &session;
    ThemeController* t = &theme;
    return {
        {QStringLiteral("chatTabs"), QStringLiteral("tab"), L::chatTabs(), std::nullopt,
         [s](QWidget* context) { return openChatTabs(context, *s); }},
        {QStringLiteral("notifications"), QStringLiteral("notifications_none"), L::notifications(),
         L::notificationsSub(), [s](QWidget* context) { return openNotificationsPage(context, *s); }},
        {QStringLiteral("permissions"), QStringLiteral("checklist"), L::permTitle(), L::permSub(),
         [s](QWidget* context) { return openPermissionsPage(context, *s); }},
        {QStringLiteral("privacy"), QStringLiteral("lock_outline"), L::privacy(), L::privacySub(),
         [s](QWidget* context) { return openPrivacyPage(context, *s); }},
        {QStringLiteral("profilePrivacy"), QStringLiteral("visibility_off"), L::profPrivTitle(), L::profPrivSub(),
         [s](QWidget* context) { return openProfilePrivacyPage(context, *s); }},
        {QStringLiteral("appearance"), QStringLiteral("palette"), L::appearance(), appearanceSubtitle(theme),
         [t](QWidget* context) { return openAppearancePage(context, *t); }},
        {QStringLiteral("storage"), QStringLiteral("data_usage"), L::storage(), L::storageSub(),
         [](QWidget* context) { return openStoragePage(context); }},
        {QStringLiteral("power"), QStringLiteral("battery_saver"), L::power(), L::powerSub(),
         [](QWidget* context) { return openPowerPage(context); }},
        {QStringLiteral("language"), QStringLiteral("language"), L::language(), languageSubtitle(),
         [](QWidget* context) { return openLanguagePage(context); }},
        {QStringLiteral("emojiSets"), QStringLiteral("sentiment_satisfied"), L::emojiSets(), L::emojiSetsSub(),
         [s](QWidget* context) { return openEmojiSetsPage(context, *s); }},
        {QStringLiteral("about"), QStringLiteral("info_outline"), L::aboutTitle(), L::aboutHubSub(),
         [s](QWidget* context) { return openAboutPage(context, *s); }},
    };
}

// The schedule wins over the mode: with the schedule on and the mode set to light, the row still
// shows the schedule text.
QString appearanceSubtitle(const ThemeController& theme) {
    if (theme.scheduleOn())
        return L::darkSchedule();
    switch (theme.mode()) {
    case ThemeMode::light: return L::themeLight();
    case ThemeMode::dark: return L::themeDark();
    case ThemeMode::system: break;
    }
    // Reached for the system mode, which breaks out of the switch.
    return L::themeSystem();
}

// Only "en" selects the English name; any other code gives the Russian one.
QString languageSubtitle() { return localeCode() == u"en" ? L::languageEn() : L::languageRu(); }

} // namespace zuno
