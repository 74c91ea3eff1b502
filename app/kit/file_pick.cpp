#include "kit/file_pick.h"

#include "core/completer.h"

#include <QFileDialog>
#include <QPointer>

namespace kit {

QCoro::Task<std::optional<QString>> pickExistingFile(QWidget* context, FilePickOptions options) {
    QPointer<QFileDialog> dialog = new QFileDialog(context ? context->window() : nullptr, options.title);
    dialog->setObjectName(options.objectName);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilter(options.nameFilter);
    if (options.directory)
        dialog->setDirectory(*options.directory);
    core::Completer<std::optional<QString>> picked;
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [picked](const QString& path) mutable {
        picked.complete(path);
    });
    QObject::connect(dialog, &QDialog::finished, dialog, [picked](int) mutable { picked.complete(std::nullopt); });
    // A dialog closed with its window still gives an answer.
    QObject::connect(dialog, &QObject::destroyed, [picked]() mutable { picked.complete(std::nullopt); });
    dialog->open();
    std::optional<QString> path = co_await picked.wait();
    if (path && path->isEmpty())
        path.reset();
    co_return path;
}

} // namespace kit
