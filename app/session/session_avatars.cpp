// ZunoSession's avatar pictures: the media pipeline does the caching and the
// download; the session decides whether a download may start.

#include "session/session.h"
#include "session/session_private.h"

#include "core/clock.h"
#include "core/no_connection_error.h"
#include "session/avatar_source.h"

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
            throw NoConnectionError();
    }
    _requireConn();
    if (!source)
        throw NoAvatarSourceError();
    co_return co_await source->avatarBytes(std::move(fileId));
}

QCoro::Task<> ZunoSession::Private::primeAvatarCache(QString fileId) {
    constexpr int kAttempts = 3;
    constexpr qint64 kPauseMs = 500;
    if (fileId.isEmpty())
        co_return;
    const QPointer<ZunoSession> self(&q);
    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
        bool fetched = false;
        try {
            auto fetching = q.fetchAvatarBytes(fileId);
            co_await std::move(fetching);
            fetched = true;
        } catch (...) {
            // Tried again below; the last failure is dropped: the avatar view fetches on its own.
        }
        if (fetched || !self || attempt == kAttempts)
            co_return;
        auto pausing = core::Clock::I().sleep(kPauseMs);
        co_await std::move(pausing);
        if (!self)
            co_return;
    }
}

} // namespace zuno
