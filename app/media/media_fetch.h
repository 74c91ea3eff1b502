#pragma once

#include "media/media_ref.h"

#include "domain/media_kind.h"

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace zuno {

struct FetchedAttachment {
    MediaRef file;                   // the decrypted copy in the media cache (may be trimmed away already)
    std::optional<QByteArray> bytes; // the plaintext: always when asked for, else when it was held anyway
    qint64 blobBytes = 0;            // what came over the network
};

// One received attachment from its download address to the media cache:
// the GET reports progress in MediaTransfers under `fileId` (finished or failed
// when the body has arrived or not), the blob is decrypted with `keyB64`
// (an empty key: stored as it came) and put in MediaCache::I(). A body longer
// than `expectedBlobBytes` (when given) fails with DownloadTooLargeError as
// soon as it passes it. Blobs over 1 MiB (by `expectedBlobBytes`, or unknown
// sizes) are streamed through temporary files and never held whole; smaller
// ones are decrypted in memory and their bytes are handed back. With
// `wantBytes` the plaintext comes back whatever its size, read before the
// cache takes the file, and a failed cache write only costs the cached copy:
// a caller never rereads a cache file that may be gone already (a file larger
// than the cache is trimmed at once).
// Nothing reaches the cache unless the tag verified. The copy is cached under
// `cacheKey` when one is given (a derived copy of the file).
QCoro::Task<FetchedAttachment> fetchAttachment(QString url, QString fileId, QString keyB64, MediaKind kind,
                                               qint64 expectedBlobBytes = 0, QString cacheKey = {},
                                               bool wantBytes = false);

} // namespace zuno
