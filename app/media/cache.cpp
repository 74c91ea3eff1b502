#include "media/cache.h"

#include "core/preferences.h"
#include "media/cache_backend_io.h"

#include <QDir>
#include <QTemporaryDir>

namespace zuno {

namespace {
MediaCache* g_override = nullptr;
} // namespace

MediaCache::MediaCache(std::unique_ptr<MediaCacheBackend> backend) : _b(std::move(backend)) {}

MediaCache& MediaCache::I() {
    if (g_override)
        return *g_override;
    static MediaCache cache(createCacheBackend());
    return cache;
}

void MediaCache::setInstance(MediaCache* cache) { g_override = cache; }

QString mediaDataFolder() {
    if (const auto dir = core::privateAppDataDir())
        return *dir;
    static QTemporaryDir fallback(QDir::tempPath() + QStringLiteral("/zuno-media-XXXXXX")); // made 0700
    return fallback.path();
}

// The folder itself is made by the first operation that needs it, so a
// failure there is retried by the next one.
std::unique_ptr<MediaCacheBackend> createCacheBackend() {
    return std::make_unique<IoMediaCache>(mediaDataFolder() + QStringLiteral("/media_cache"));
}

} // namespace zuno
