#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace zuno {

class ThemeController;
class ZunoSession;

// One row of the settings home that opens a page: pushed over `context`,
// completing when the page is closed.
struct SettingsHomeRow {
    using Opener = std::function<QCoro::Task<>(QWidget* context)>;

    QString key; // the row's object name is "settingsRow-" + key
    QString icon;
    QString title;
    std::optional<QString> subtitle;
    // Empty while that page does not exist in this build: the row is left out,
    // never shown as a dead button.
    Opener open;
};

// The Account group's page rows after Saved messages and Devices.
std::vector<SettingsHomeRow> settingsAccountRows(ZunoSession& session);
// The App settings group, in order.
std::vector<SettingsHomeRow> settingsAppRows(ZunoSession& session, ThemeController& theme);

// The Appearance row's second line: the schedule while it is on, else the mode.
QString appearanceSubtitle(const ThemeController& theme);
// The Language row's second line: the current language in its own words.
QString languageSubtitle();

} // namespace zuno
