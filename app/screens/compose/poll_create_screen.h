#pragma once

#include <QCoro/QCoroTask>
#include <QtGlobal>

class QWidget;

namespace zuno {

class ZunoSession;

// Pushes the poll creation page for the chat on the navigator of `context`;
// completes when the page is closed, whether a poll was created or not.
QCoro::Task<> openPollCreateScreen(QWidget* context, ZunoSession& session, qint64 chatId);

} // namespace zuno
