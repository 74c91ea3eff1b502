#pragma once

#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <optional>

namespace zuno {

// Asks for an option to suggest in a poll: one line of at most 100
// characters. The trimmed text, or none when cancelled or dismissed.
QCoro::Task<std::optional<QString>> askPollOption(QWidget* anchor);

} // namespace zuno
