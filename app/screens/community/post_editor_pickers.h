#pragma once

#include <QDate>
#include <QString>
#include <QTime>

#include <QCoro/QCoroTask>

#include <optional>

class QWidget;

namespace zuno {

// The system's file dialog for one photo or video.
QCoro::Task<std::optional<QString>> pickPostMediaFile(QWidget* context, bool video);
// A day between `first` and `last`; none when cancelled.
QCoro::Task<std::optional<QDate>> pickPostDay(QWidget* context, QDate initial, QDate first, QDate last);
// An hour and minute; none when cancelled.
QCoro::Task<std::optional<QTime>> pickPostTime(QWidget* context, QTime initial);

} // namespace zuno
