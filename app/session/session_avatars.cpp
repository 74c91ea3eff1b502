// ZunoSession's avatar pictures: the media pipeline does the caching and the
// download; the session decides whether a download may start.

#include "session/session.h"
#include "session/session_private.h"

#include <QPointer>

namespace zuno {

QCoro::Task<std::optional<QByteArray>> AvatarSource::cachedAvatarBytes(QString) { co_return std::nullopt; }

void ZunoSession::setAvatarSource(AvatarSource* source) { d->avatarSource = source; }

QCoro::Task<std::optional<QByteArray>> ZunoSession::fetchAvatarBytes(QString fileId) {
    // Read the pointer once: the session may change its source while this waits.
    AvatarSource* source = d->avatarSource;
    if (source) {
        QPointer<ZunoSession> self(this);
        std::optional<QByteArray> cached = co_await source->cachedAvatarBytes(fileId);
        if (cached)
            co_return cached;
        if (!self)
            throw StateError(texts::noConnection());
    }
    _requireConn();
    if (!source)
        throw NoAvatarSourceError();
    co_return co_await source->avatarBytes(std::move(fileId));
}

} // namespace zuno
