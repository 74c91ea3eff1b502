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
    // What went wrong, for callers that word it themselves.
    enum class Reason { other, status, tooLarge, shortRead, cancelled };

    explicit UpdateDownloadError(const QString& message, Reason reason = Reason::other)
        : Error(message), _reason(reason) {}
    static UpdateDownloadError badStatus(int status);
    static UpdateDownloadError shortRead(qint64 received, qint64 total);

    Reason reason() const { return _reason; }
    int status() const { return _status; }
    qint64 received() const { return _received; }
    qint64 total() const { return _total; }

private:
    Reason _reason;
    int _status = 0;
    qint64 _received = 0;
    qint64 _total = 0;
};

struct UpdateDownloadOptions {
    // A complete earlier download (a file that is not empty) is kept as it is.
    bool reuse = false;
    // Larger packages are refused while they arrive.
    qint64 maxBytes = qint64(1) << 30;
    std::chrono::milliseconds connectLimit{20000};
    // A transfer that stalls this long is given up.
    std::chrono::milliseconds stallLimit{60000};
    // At most this many redirects are followed.
    int maxRedirects = 50;
    // Asked before each chunk is written; true ends the transfer (Reason::cancelled).
    std::function<bool()> cancelled = {};
};

// Streams `url` (redirects followed, never from https down to http) into the
// file `path`, chunk by chunk, reporting after each. The file appears only
// complete: on any failure nothing is left under `path` and UpdateDownloadError
// is thrown.
QCoro::Task<> downloadUpdate(QUrl url, QString path, UpdateProgress progress, UpdateDownloadOptions options = {});

} // namespace zuno
