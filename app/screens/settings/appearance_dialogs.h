#pragma once

#include <QColor>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

class QWidget;

namespace zuno {

// Minutes after midnight as HH:MM ("22:00" for 1320).
QString hoursMinutesText(int minutes);

// The colour picker: a preview bar and hue, saturation and lightness sliders,
// starting from `initial`. The colour at full opacity on Apply; nothing on
// Cancel or any other close. Values of `initial` outside a slider's range
// stay as they are until that slider moves. Dialog "colorPickerDialog".
QCoro::Task<std::optional<QColor>> showColorPicker(QWidget* context, QColor initial, QString hint);

// Picks a time of day starting at `initialMinutes` under `title`; minutes
// after midnight, or nothing when cancelled. Dialog "timePickerDialog".
QCoro::Task<std::optional<int>> pickTimeOfDay(QWidget* context, QString title, int initialMinutes);

} // namespace zuno
