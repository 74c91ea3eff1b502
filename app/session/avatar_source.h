#pragma once

#include "core/errors.h"

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace zuno {

// Where avatar pictures come from: the media pipeline's cache, else a download
// that the pipeline counts in the traffic meter and puts into the cache.
class AvatarSource {
public:
    virtual ~AvatarSource() = default;
    // The bytes the cache holds for the file, none when it holds none; never downloads,
    // so it is asked even while offline.
    virtual QCoro::Task<std::optional<QByteArray>> cachedAvatarBytes(QString fileId);
    // Downloads the file (the session is online when this is asked); none when the
    // server has no bytes for it. Transport and server errors pass through.
    virtual QCoro::Task<std::optional<QByteArray>> avatarBytes(QString fileId) = 0;
};

// The session was asked for a picture before a media pipeline was set.
class NoAvatarSourceError : public StateError {
public:
    NoAvatarSourceError() 
        : StateError(QStringLiteral("no avatar source: media is not available")) {}
};

} // namespace zuno
