/*
 * Runs Qt's file dialog as a coroutine that answers with one path or nothing. Both pick functions
 * build the dialog with makeDialog, set its mode and then await runFileDialog, which turns the
 * dialog's signals into a single answer. The caller is suspended meanwhile, not held in a nested
 * event loop. The dialog deletes itself when closed, so nobody here keeps or frees it afterwards.
 */
#include "kit/file_pick.h"

#include "core/completer.h"
#include "core/user_folders.h"

#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QPointer>

namespace kit {

namespace {

// Qt's file list writes sizes and dates in the system's locale; these follow the
// app's language instead, like the rest of the dialog.
class AppLocaleFileColumns final : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    // Only the display text of the size and date columns is replaced; other roles and columns pass
    // through. The index belongs to this proxy, so it is mapped to the source before the file
    // model is asked about it.
    QVariant data(const QModelIndex& index, int role) const override {
        if (role == Qt::DisplayRole && (index.column() == sizeColumn || index.column() == timeColumn))
            if (auto* files = qobject_cast<const QFileSystemModel*>(sourceModel())) {
                const QModelIndex source = mapToSource(index);
                if (index.column() == sizeColumn)
                    return files->isDir(source) ? QString() : QLocale().formattedDataSize(files->size(source));
                return QLocale().toString(files->lastModified(source), QLocale::ShortFormat);
            }
        return QIdentityProxyModel::data(index, role);
    }

private:
    // QFileSystemModel's fixed column order is name, size, type, date, counted from 0.
    static constexpr int sizeColumn = 1;
    static constexpr int timeColumn = 3;
};

QCoro::Task<std::optional<QString>> runFileDialog(QPointer<QFileDialog> dialog) {
    core::Completer<std::optional<QString>> picked;
    // The handlers each hold a copy of the completer, and the copies must share one answer for the
    // wait below to end.
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [picked](const QString& path) mutable {
        picked.complete(path);
    });
    QObject::connect(dialog, &QDialog::finished, dialog, [picked](int) mutable { picked.complete(std::nullopt); });
    // A dialog closed with its window still gives an answer.
    QObject::connect(dialog, &QObject::destroyed, [picked]() mutable { picked.complete(std::nullopt); });
    // open() returns at once, so the handlers must be connected before it.
    dialog->open();
    std::optional<QString> path = co_await picked.wait();
    // An empty path counts as no choice: callers get a non-empty path or nullopt.
    if (path && path->isEmpty())
        path.reset();
    co_return path;
}

QFileDialog* makeDialog(QWidget* context, const FilePickOptions& options) {
    auto* dialog = new QFileDialog(context ? context->window() : nullptr, options.title);
    dialog->setObjectName(options.objectName);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The proxy is a child of the dialog and goes with it.
    dialog->setProxyModel(new AppLocaleFileColumns(dialog));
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
        // A Downloads folder that does not exist on disk falls back to the home folder.
        const QString downloads = core::downloadsFolder();
        dialog->setDirectory(QDir(downloads).exists() ? downloads : QDir::homePath());
    }
    // Comes after the folder is settled, because the suggestion is normally a bare name.
    dialog->selectFile(suggestedName);
    co_return co_await runFileDialog(dialog);
}

} // namespace kit
