/*
 * Fetches the package of a push provider app into a temporary folder and hands it to the native
 * installer. download() checks the address, runs the shared update download with its own limits
 * and turns that code's errors into exceptions for the setup page. The path it returns is what
 * install() expects, so the two are called in that order.
 */
#include "shell/push_provider_installer.h"

#include "core/logging.h"
#include "session/self_update/update_download.h"
#include "shell/background_bridge.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>

namespace zuno {

namespace {

const QString kTooLarge = QStringLiteral("файл больше границы размера");

// Plain http is accepted only for this same machine. The name "localhost" is compared as text
// because QHostAddress parses numeric addresses and does not look names up.
bool fetchable(const QUrl& url) {
    if (!url.isValid())
        return false;
    if (url.scheme() == u"https")
        return true;
    const QHostAddress host(url.host());
    return url.scheme() == u"http" && (url.host() == u"localhost" || host.isLoopback());
}

} // namespace

const QUrl& PushProviderInstaller::releaseUrl() {
    // The release folder and fileName() both carry the version, so 1.25.2 has to be changed in
    // both places together.
    static const QUrl url(QStringLiteral("https://github.com/binwiederhier/ntfy-android/releases/download/v1.25.2/")
                          + fileName());
    return url;
}

QString PushProviderInstaller::fileName() {
    return QStringLiteral("ntfy-") + QStringLiteral("1.25.2") + QStringLiteral("-fdroid.apk");
}

// The name is fixed per version, so a repeated download uses the same path instead of piling up
// files.
QCoro::Task<QString> PushProviderInstaller::destinationFile() {
    const QString folder = QDir::temp().filePath(QStringLiteral("push-provider"));
    QDir().mkpath(folder);
    co_return QDir(folder).filePath(fileName());
}

QCoro::Task<QString> PushProviderInstaller::download(ProviderDownloadOptions options) {
    const QString path = co_await destinationFile();
    const QUrl url = options.url.value_or(releaseUrl());
    // Tested before the transfer starts, so a refused address leaves an earlier file at the path
    // untouched.
    if (!fetchable(url))
        throw DownloadException(QStringLiteral("адрес загрузки не HTTPS"));
    UpdateDownloadOptions transfer;
    transfer.maxBytes = maxBytes;
    transfer.maxRedirects = maxRedirects;
    transfer.connectLimit = std::chrono::milliseconds(15000);
    transfer.cancelled = options.cancelled;
    try {
        co_await downloadUpdate(url, path, options.onProgress, transfer);
    } catch (const UpdateDownloadError& e) {
        // Removes what a failed or cancelled transfer left, so no partial package stays where
        // install() would look for it.
        QFile::remove(path);
        qCInfo(lcPush).noquote() << QStringLiteral("provider download failed: ") + e.text();
        switch (e.reason()) {
        // Cancelling has an exception type of its own, so the caller can tell the user's choice
        // from a failure.
        case UpdateDownloadError::Reason::cancelled: throw DownloadCancelledException();
        case UpdateDownloadError::Reason::status:
            throw DownloadException(QStringLiteral("источник ответил ") + QString::number(e.status()));
        case UpdateDownloadError::Reason::tooLarge: throw DownloadException(kTooLarge);
        case UpdateDownloadError::Reason::shortRead:
            throw DownloadException(QStringLiteral("файл недокачан: %1 из %2").arg(e.received()).arg(e.total()));
        // Leaves the switch to throw with the error's own text below.
        case UpdateDownloadError::Reason::other: break;
        }
        throw DownloadException(e.text());
    }
    // Only ever handed to a package installer: never executable here.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    co_return path;
}

// Both keys are present in the map; a missing detail becomes an empty text.
QCoro::Task<QMap<QString, QString>> PushProviderInstaller::install(QString path) {
    const InstallerAnswer answer = co_await BackgroundBridge::installProviderApk(std::move(path));
    co_return QMap<QString, QString>{{QStringLiteral("status"), answer.status},
                                     {QStringLiteral("detail"), answer.detail.value_or(QString())}};
}

} // namespace zuno
