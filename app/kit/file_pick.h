#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

class QWidget;

namespace kit {

struct FilePickOptions {
    QString title;
    QString objectName;
    QString nameFilter;
    std::optional<QString> directory;
};

// Opens the system's file dialog for one existing file over `context`'s window;
// completes with its path, or nothing when the dialog was closed without one
// (also when it went with its window).
QCoro::Task<std::optional<QString>> pickExistingFile(QWidget* context, FilePickOptions options);

// The system's save dialog over `context`'s window, offering `suggestedName`;
// completes with the chosen path (the caller writes it), or nothing when closed.
QCoro::Task<std::optional<QString>> pickSaveFile(QWidget* context, FilePickOptions options, QString suggestedName);

} // namespace kit
