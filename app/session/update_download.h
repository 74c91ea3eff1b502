#pragma once

#include "core/errors.h"

#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

namespace zuno {

// Bytes received so far, and the total when the server gave a length.
using UpdateProgress = std::function<void(qint64 received, std::optional<qint64> total)>;

// Why a package download failed ("HTTP 404", "short read: 10 of 20", …); kept
// for the log, never shown.
class UpdateDownloadError : public Error {
public:
    using Error::Error;
};

struct UpdateDownloadOptions {
    // A complete earlier download (a file that is not empty) is kept as it is.
    bool reuse = false;
    // Larger packages are refused while they arrive.
    qint64 maxBytes = qint64(1) << 30;
    std::chrono::milliseconds connectLimit{20000};
    // A transfer that stalls this long is given up.
    std::chrono::milliseconds stallLimit{60000};
};

// Streams `url` (redirects followed, never from https down to http) into the
// file `path`, chunk by chunk, reporting after each. The file appears only
// complete: on any failure nothing is left under `path` and UpdateDownloadError
// is thrown.
QCoro::Task<> downloadUpdate(QUrl url, QString path, UpdateProgress progress, UpdateDownloadOptions options = {});

} // namespace zuno
