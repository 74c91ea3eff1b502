#pragma once

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>

namespace zuno {

namespace downloadlimits {
// The largest blob the upload limit allows: 100 MiB of plaintext plus 28.
constexpr qint64 kMaxBodyBytes = 100LL * 1024 * 1024 + 28;
constexpr qint64 kHeadLimitMs = 60'000;
constexpr qint64 kIdleLimitMs = 60'000;
} // namespace downloadlimits

using DownloadProgress = std::function<void(qint64 received, qint64 total)>; // total 0: not announced

// GET of one media blob into memory. Fails (and returns nothing partial) on a
// status other than 200 (StateError "скачивание из хранилища: HTTP " + code),
// 60 s without a response head or between body chunks (TimeoutError), a body
// longer than its Content-Length or than `maxBytes` (DownloadTooLargeError: at
// once for a Content-Length above it, else as soon as one byte more arrived;
// the network side never reads far ahead of it), a body shorter than its
// Content-Length, and connection errors (TransportError).
QCoro::Task<QByteArray> mediaGetBytes(QString url, DownloadProgress onProgress = {},
                                      qint64 maxBytes = downloadlimits::kMaxBodyBytes);

// The same, streamed into `path` (written under a temporary name and renamed
// once complete, so a failed download leaves nothing there). Returns the bytes.
QCoro::Task<qint64> mediaGetToFile(QString url, QString path, DownloadProgress onProgress = {},
                                   qint64 maxBytes = downloadlimits::kMaxBodyBytes);

} // namespace zuno
