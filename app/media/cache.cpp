#include "media/cache.h"

#include "core/preferences.h"
#include "media/cache_backend_io.h"

#include <QDir>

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

QString _appSupportDir() { return core::privateAppDataDir().value_or(QDir::tempPath()); }

// The folder itself is made by the first operation that needs it, so a
// failure there is retried by the next one.
std::unique_ptr<MediaCacheBackend> createCacheBackend() {
    return std::make_unique<IoMediaCache>(_appSupportDir() + QStringLiteral("/media_cache"));
}

} // namespace zuno
