/*
 * Makes switch rows, groups rows into a card and opens settings pages. The switch inside a row
 * holds its state: a tap on the row clicks the switch, whose toggled signal then calls the
 * handler, while setSwitchRow changes it silently.
 */
#include "screens/settings/settings_rows.h"

#include "core/logging.h"
#include "kit/navigator.h"
#include "kit/toggles.h"
#include "ui/settings_kit.h"

#include <QSignalBlocker>
#include <QVBoxLayout>

namespace zuno {

SettingsItem* makeSwitchRow(const QString& icon, const QString& title, bool on, std::function<void(bool)> onToggle) {
    auto* toggle = new kit::Switch;
    toggle->setChecked(on);
    toggle->setAccessibleName(title);
    auto* row = new SettingsItem(icon, title, {.trailing = toggle});
    // Connected after the initial setChecked, so building a row does not call the handler.
    QObject::connect(toggle, &QAbstractButton::toggled, row, std::move(onToggle));
    row->setOnTap([toggle] {
        if (toggle->isEnabled())
            toggle->click();
    });
    return row;
}

kit::Switch* switchOf(const SettingsItem* row) { return row ? qobject_cast<kit::Switch*>(row->trailing()) : nullptr; }

void setSwitchRow(SettingsItem* row, bool on) {
    if (auto* toggle = switchOf(row); toggle && toggle->isChecked() != on) {
        // Keeps a change made by code from reaching onToggle as if the user had made it.
        const QSignalBlocker quiet(toggle);
        toggle->setChecked(on);
    }
}

QCoro::Task<> pushSettingsPage(QWidget* context, QWidget* page, const char* what) {
    kit::Navigator* nav = kit::Navigator::of(context);
    if (!nav) {
        qCWarning(lcScreens) << what << ": no navigator to open the page on";
        // The page was never shown, so it is freed here.
        delete page;
        co_return;
    }
    auto showing = nav->pushAny(page);
    co_await std::move(showing);
}

QWidget* settingsRowsCard(const QList<QWidget*>& rows) {
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (QWidget* row : settingsRows(rows))
        column->addWidget(row);
    return new SettingsCard(body);
}

} // namespace zuno
