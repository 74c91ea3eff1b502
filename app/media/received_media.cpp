/*
 * Serves received attachments and avatars to the session, from the media cache or by download.
 * Cache lookups go straight to MediaCache, while both download paths run through fetchAttachment
 * and then count the received bytes. For an avatar the server is first asked for a download
 * address over the session's connection.
 */
#include "media/received_media.h"

#include "core/logging.h"
#include "core/no_connection_error.h"
#include "media/cache.h"
#include "media/crypto.h"
#include "media/media_fetch.h"
#include "protocol/api_error.h"
#include "protocol/connection.h"
#include "session/session.h"
#include "store/traffic_meter.h"

namespace zuno {

namespace {

// The meter only loses a count when it cannot save it; the file is still good.
QCoro::Task<> countTraffic(MediaKind kind, qint64 bytes) {
    try {
        co_await TrafficMeter::I().record(TrafficMeter::classifyKind(kind), bytes);
    } catch (const std::exception& e) {
        qCWarning(lcMedia) << "could not count a download:" << e.what();
    }
}

} // namespace

QCoro::Task<std::optional<QString>> ReceivedMedia::cachedFile(QString cacheKey) {
    const std::optional<MediaRef> ref = co_await MediaCache::I().get(cacheKey);
    if (!ref)
        co_return std::nullopt;
    co_return ref->path();
}

QCoro::Task<std::optional<QByteArray>> ReceivedMedia::cachedBytes(QString cacheKey) {
    return MediaCache::I().getBytes(std::move(cacheKey));
}

// Taken by value: the coroutine frame then keeps the strings alive while the download is
// suspended.
QCoro::Task<FetchedMedia> ReceivedMedia::fetch(AttachmentFetch fetch) {
    FetchedAttachment got = co_await fetchAttachment(fetch.url, fetch.progressKey, fetch.keyB64, fetch.kind,
                                                     fetch.expectedBlobBytes, fetch.cacheKey, fetch.wantBytes);
    co_await countTraffic(fetch.kind, got.blobBytes);
    FetchedMedia out;
    out.path = got.file.path();
    // Without wantBytes the caller gets only the path, and out.bytes keeps its default.
    if (fetch.wantBytes)
        out.bytes = std::move(got.bytes);
    co_return out;
}

// An exception_ptr cannot be inspected directly, so it is rethrown and caught by type. It must not
// be null, which rethrow_exception does not allow.
bool ReceivedMedia::isTagMismatch(std::exception_ptr failure) const {
    try {
        std::rethrow_exception(failure);
    } catch (const MediaAuthenticationError&) {
        return true;
    } catch (...) {
        return false;
    }
}

QCoro::Task<std::optional<QByteArray>> ReceivedMedia::cachedAvatarBytes(QString fileId) {
    return MediaCache::I().getBytes(std::move(fileId));
}

QCoro::Task<std::optional<QByteArray>> ReceivedMedia::avatarBytes(QString fileId) {
    // The QPointer turns null once the session is destroyed, and that is reported as a missing
    // connection.
    if (!_session)
        throw NoConnectionError();
    _session->_requireConn();
    QPointer<ZunoConnection> connection(_session->connection());
    v1::FileDownload reply;
    try {
        auto request = connection->requestDownload(fileId);
        reply = co_await std::move(request);
    } catch (const ZunoApiError& e) {
        // An unknown file means there is no avatar, which is a normal answer; other API errors go
        // on to the caller.
        if (e.code() == v1::ERROR_CODE_NOT_FOUND)
            co_return std::nullopt;
        throw;
    }
    // The size the server states is checked before anything is downloaded. The limit is 10485760
    // bytes, and a file of exactly that size still passes.
    if (reply.download_url().empty() || reply.size() > kMaxAvatarBytes)
        co_return std::nullopt;
    // Avatars are public: stored as uploaded, without a content key.
    auto fetching = fetchAttachment(QString::fromStdString(reply.download_url()), fileId, {}, MediaKind::photo,
                                    reply.size(), {}, /*wantBytes=*/true);
    FetchedAttachment got = co_await std::move(fetching);
    co_await countTraffic(MediaKind::photo, got.blobBytes);
    co_return std::move(got.bytes);
}

} // namespace zuno
