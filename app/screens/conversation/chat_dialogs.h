#pragma once

#include "screens/conversation/chat_menu_rules.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include <optional>

namespace zuno::chat_dialogs {

// The auto-delete choice over the window of `page`: a row per offered period,
// the current one ticked, and a way to another period. Completes with the
// chosen period in seconds (0: off), or none when dismissed. A custom period
// out of range is told on a snack bar and leaves the choice open.
QCoro::Task<std::optional<quint32>> askAutoDelete(QWidget* page, quint32 current);

struct CustomPeriod {
    qint64 number = 1;
    chat_menu::PeriodUnit unit = chat_menu::PeriodUnit::hours;
};
// A number from 1 to 10000 and a unit; Done with anything else keeps the
// dialog open. None when cancelled or dismissed.
QCoro::Task<std::optional<CustomPeriod>> askCustomPeriod(QWidget* anchor);

// The invitation link as selectable text, with Copy (to the clipboard, then a
// snack bar) and Done.
QCoro::Task<> showInviteLink(QWidget* page, QString link);

} // namespace zuno::chat_dialogs
