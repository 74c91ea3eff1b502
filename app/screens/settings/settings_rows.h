#pragma once

#include <QList>
#include <QString>

#include <functional>

#include <QCoro/QCoroTask>

class QWidget;

namespace kit {
class Switch;
}

namespace zuno {

class SettingsItem;

// A settings row whose trailing part is a switch; a tap anywhere on the row
// flips it, and every flip (row or switch) reports the new state.
SettingsItem* makeSwitchRow(const QString& icon, const QString& title, bool on, std::function<void(bool)> onToggle);
// The row's switch; nullptr for a row that has none.
kit::Switch* switchOf(const SettingsItem* row);
// Sets the switch without reporting it.
void setSwitchRow(SettingsItem* row, bool on);

// Pushes `page` on the navigator of `context` and completes when it is closed;
// without a navigator the page is dropped and the reason logged under `what`.
QCoro::Task<> pushSettingsPage(QWidget* context, QWidget* page, const char* what);

// The rows in one card with dividers between them, as a group without a heading.
QWidget* settingsRowsCard(const QList<QWidget*>& rows);

} // namespace zuno
