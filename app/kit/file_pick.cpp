#include "kit/file_pick.h"

#include "core/completer.h"
#include "core/user_folders.h"

#include <QDir>
#include <QFileDialog>
#include <QPointer>

namespace kit {

namespace {

QCoro::Task<std::optional<QString>> runFileDialog(QPointer<QFileDialog> dialog) {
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

QFileDialog* makeDialog(QWidget* context, const FilePickOptions& options) {
    auto* dialog = new QFileDialog(context ? context->window() : nullptr, options.title);
    dialog->setObjectName(options.objectName);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    if (!options.nameFilter.isEmpty())
        dialog->setNameFilter(options.nameFilter);
    if (options.directory)
        dialog->setDirectory(*options.directory);
    return dialog;
}

} // namespace

QCoro::Task<std::optional<QString>> pickExistingFile(QWidget* context, FilePickOptions options) {
    QFileDialog* dialog = makeDialog(context, options);
    dialog->setFileMode(QFileDialog::ExistingFile);
    co_return co_await runFileDialog(dialog);
}

QCoro::Task<std::optional<QString>> pickSaveFile(QWidget* context, FilePickOptions options, QString suggestedName) {
    QFileDialog* dialog = makeDialog(context, options);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    // Saved files land in Downloads unless the caller names a place, never in
    // whatever folder the program happened to start in.
    if (!options.directory) {
        const QString downloads = core::downloadsFolder();
        dialog->setDirectory(QDir(downloads).exists() ? downloads : QDir::homePath());
    }
    dialog->selectFile(suggestedName);
    co_return co_await runFileDialog(dialog);
}

} // namespace kit
