#pragma once

#include "core/life_token.h"
#include "kit/app_bar.h"
#include "media/cache_backend.h"

#include <QCoro/QCoroTask>

#include <optional>

class QVBoxLayout;

namespace zuno {

class TrafficCard;

// Data and storage: what the app occupies on disk by kind, with a cleanup of
// the media cache; the network traffic by category; and the automatic media
// download rules. It keeps nothing: it measures when it opens and after a
// cleanup, and edits the process-wide traffic meter and download policy.
class StoragePage : public kit::Page {
    Q_OBJECT
public:
    // `appDataFolder`: the folder to measure; the per-user application-data folder when empty.
    explicit StoragePage(QString appDataFolder = {}, QWidget* parent = nullptr);
    ~StoragePage() override;

    bool loading() const { return _loading; }
    const CacheStats& stats() const { return _stats; }
    qint64 cacheBytes() const { return _cacheBytes; }
    qint64 databaseBytes() const { return _databaseBytes; }
    qint64 otherBytes() const { return _otherBytes; }
    TrafficCard* trafficCard() const { return _traffic; }

    QCoro::Task<> recalc();
    // Asks which kinds to clear, frees them and measures again.
    QCoro::Task<> clearCache();

private:
    void _rebuildUsage();

    QString _folder;
    CacheStats _stats;
    qint64 _cacheBytes = 0;
    qint64 _databaseBytes = 0;
    qint64 _otherBytes = 0;
    bool _loading = true;
    QVBoxLayout* _usageColumn = nullptr;
    QWidget* _usage = nullptr;
    TrafficCard* _traffic = nullptr;
    core::LifeToken _life;
};

// Pushes the storage page on the navigator of `context`; completes when it is closed.
QCoro::Task<> openStoragePage(QWidget* context);

} // namespace zuno
