#pragma once

#include "session/media/attachment_download.h"
#include "session/avatar_source.h"
#include "session/session.h"

#include <QPointer>

namespace zuno {

// The media pipeline's side of received files, handed to the session at
// start-up: cache lookups, and downloads through mediaGetBytes / the streamed
// GET into MediaCache::I(), each counted in TrafficMeter::I() and shown in
// MediaTransfers::I(). Avatars are asked for on the session's current connection.
class ReceivedMedia final : public AttachmentMedia, public AvatarSource {
public:
    explicit ReceivedMedia(ZunoSession& session) : _session(&session) {}

    QCoro::Task<std::optional<QString>> cachedFile(QString cacheKey) override;
    QCoro::Task<std::optional<QByteArray>> cachedBytes(QString cacheKey) override;
    QCoro::Task<FetchedMedia> fetch(AttachmentFetch fetch) override;
    bool isTagMismatch(std::exception_ptr failure) const override;

    QCoro::Task<std::optional<QByteArray>> cachedAvatarBytes(QString fileId) override;
    QCoro::Task<std::optional<QByteArray>> avatarBytes(QString fileId) override;

    // Avatar pictures are small; anything larger is no avatar.
    static constexpr qint64 kMaxAvatarBytes = 10 * 1024 * 1024;

private:
    QPointer<ZunoSession> _session;
};

} // namespace zuno
