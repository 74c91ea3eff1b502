#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>
#include <vector>

class QWidget;

namespace zuno::settings_dialogs {

struct Choice {
    qint64 value = 0;
    QString label;
};

// A simple dialog over the window of `context`: the title and one row per
// choice, unmarked. A tap on a row closes it with that row's value; a
// dismissal gives none. The rows are named `objectName` + "-" + the value.
QCoro::Task<std::optional<qint64>> askChoice(QWidget* context, QString title, std::vector<Choice> choices,
                                             QString objectName);

} // namespace zuno::settings_dialogs
