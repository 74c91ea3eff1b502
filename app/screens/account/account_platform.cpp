#include "screens/account/account_platform.h"

#include "core/completer.h"
#include "kit/snack_bar.h"
#include "l10n/l10n.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QMimeData>
#include <QPointer>
#include <QStandardPaths>
#include <QUrl>

namespace zuno {

namespace {

// Larger files are no avatar: they are refused before they are read.
constexpr qint64 kMaxPickedBytes = 50LL * 1024 * 1024;

QCoro::Task<std::optional<QByteArray>> pickWithDialog(QWidget* context) {
    QPointer<QFileDialog> dialog = new QFileDialog(context ? context->window() : nullptr, L::profileChangeAvatar());
    dialog->setObjectName(QStringLiteral("avatarFileDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilter(pick(u"Изображения", u"Pictures") +
                          QStringLiteral(" (*.png *.jpg *.jpeg *.webp *.bmp *.gif *.heic)"));
    dialog->setDirectory(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation));
    core::Completer<std::optional<QString>> picked;
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [picked](const QString& path) mutable {
        picked.complete(path);
    });
    QObject::connect(dialog, &QDialog::finished, dialog, [picked](int) mutable { picked.complete(std::nullopt); });
    // A dialog closed with its window still gives an answer.
    QObject::connect(dialog, &QObject::destroyed, [picked]() mutable { picked.complete(std::nullopt); });
    dialog->open();
    const std::optional<QString> path = co_await picked.wait();
    if (!path || path->isEmpty())
        co_return std::nullopt;
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxPickedBytes)
        co_return QByteArray();
    co_return file.readAll();
}

// The desktop has no share sheet: the picture and the text go to the clipboard,
// ready to paste into any other program.
QCoro::Task<> shareByClipboard(QWidget* context, QString text, QString filePath) {
    auto* data = new QMimeData;
    data->setText(text);
    data->setUrls({QUrl::fromLocalFile(filePath)});
    if (const QImage image(filePath); !image.isNull())
        data->setImageData(image);
    QApplication::clipboard()->setMimeData(data);
    if (auto* snacks = context ? kit::SnackBarHost::of(context) : nullptr)
        snacks->post(L::qrProfileCopied());
    co_return;
}

} // namespace

AccountPlatform& AccountPlatform::I() {
    static AccountPlatform platform = [] {
        AccountPlatform p;
        p.reset();
        return p;
    }();
    return platform;
}

void AccountPlatform::reset() {
    pickImage = pickWithDialog;
    documentsDir = [] { return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation); };
    share = shareByClipboard;
}

} // namespace zuno
