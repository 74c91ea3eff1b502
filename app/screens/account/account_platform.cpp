/*
 * Fills the replaceable functions of one shared AccountPlatform with desktop defaults: a file
 * dialog that reads the picked picture, the documents folder, and a clipboard copy. Callers reach
 * them through I(), so a function put in by a test serves every later call until reset().
 */
#include "screens/account/account_platform.h"

#include "kit/file_pick.h"
#include "kit/snack_bar.h"
#include "l10n/texts_sign_in.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QImage>
#include <QMimeData>
#include <QStandardPaths>
#include <QUrl>

namespace zuno {

namespace {

// Larger files are no avatar: they are refused before they are read.
constexpr qint64 kMaxPickedBytes = 50LL * 1024 * 1024;

QCoro::Task<std::optional<QByteArray>> pickWithDialog(QWidget* context) {
    kit::FilePickOptions options{
        .title = L::profileChangeAvatar(),
        .objectName = QStringLiteral("avatarFileDialog"),
        .nameFilter = L::pictures() +
                      QStringLiteral(" (*.png *.jpg *.jpeg *.webp *.bmp *.gif *.heic)"),
        .directory = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation)};
    auto picking = kit::pickExistingFile(context, std::move(options));
    const std::optional<QString> path = co_await std::move(picking);
    if (!path)
        co_return std::nullopt;
    QFile file(*path);
    // Empty bytes, unlike nullopt, mean that a file was picked but cannot be used. Exactly 50 MiB
    // (52,428,800 bytes) still passes.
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
    // A file that does not decode as an image still goes out as text and file URL.
    if (const QImage image(filePath); !image.isNull())
        data->setImageData(image);
    // The clipboard takes ownership of `data`, so it is not deleted here.
    QApplication::clipboard()->setMimeData(data);
    if (auto* snacks = context ? kit::SnackBarHost::of(context) : nullptr)
        snacks->post(L::qrProfileCopied());
    co_return;
}

} // namespace

AccountPlatform& AccountPlatform::I() {
    // Built on the first call, with the defaults in place before any caller sees it.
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
