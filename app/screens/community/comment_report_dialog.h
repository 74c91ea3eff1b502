#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

class QWidget;

namespace zuno {

// Asks why a comment is reported: the typed reason as typed (possibly empty)
// on "Send" or Enter, none on "Cancel" or when dismissed.
QCoro::Task<std::optional<QString>> askReportReason(QWidget* context);

} // namespace zuno
