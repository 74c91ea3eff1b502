#pragma once

#include "domain/push_status.h"

#include <QString>
#include <QMap>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace zuno {

struct ProviderDownloadOptions {
    std::function<void(qint64 received, std::optional<qint64> total)> onProgress = {};
    std::function<bool()> cancelled = {};
    // The package's address; the built-in release address when unset. Only
    // HTTPS is fetched (plain HTTP only from this machine, for the development server).
    std::optional<QUrl> url = std::nullopt;
};

// Fetches the package of a push provider app and hands it to the native
// installer. Nothing downloaded is ever run by this app: the file is written
// without the executable bit and only passed to the platform's package
// installer, which this platform lacks ("unsupported").
class PushProviderInstaller {
public:
    static constexpr qint64 maxBytes = 134217728; // 128 MiB
    static constexpr int maxRedirects = 4;
    static const QUrl& releaseUrl();
    static QString fileName();

    // The target file in "push-provider" of the temporary directory (created).
    static QCoro::Task<QString> destinationFile();
    // The downloaded file's path. DownloadException with the Russian texts the
    // settings screen shows, or DownloadCancelledException; nothing is left behind.
    static QCoro::Task<QString> download(ProviderDownloadOptions options = {});
    // "status" and "detail" of the native installer.
    static QCoro::Task<QMap<QString, QString>> install(QString path);
};

} // namespace zuno
