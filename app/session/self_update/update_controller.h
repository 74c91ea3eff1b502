#pragma once

#include "domain/update_manifest.h"

#include <QDateTime>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace zuno {

// Decides when the manifest is checked and which newer version may be offered;
// remembers offers and postponements in the preferences. A version is offered
// once: after that only the settings card still shows it.
class UpdateController {
public:
    static constexpr qint64 kCheckIntervalMs = 6LL * 60 * 60 * 1000;
    static constexpr qint64 kPostponeMs = 24LL * 60 * 60 * 1000;

    static inline const QString kLastCheckKey = QStringLiteral("zuno.update.lastCheck");
    static inline const QString kOfferedKey = QStringLiteral("zuno.update.offered");
    static inline const QString kSkipVersionKey = QStringLiteral("zuno.update.skipVersion");
    static inline const QString kSkipUntilKey = QStringLiteral("zuno.update.skipUntil");

    using Fetch = std::function<QCoro::Task<std::optional<UpdateManifest>>()>;

    // Reads the stored state; `fetch` defaults to the update service's.
    explicit UpdateController(Fetch fetch = {});

    // The check at start, whenever the last one was: the manifest to offer, or none.
    QCoro::Task<std::optional<UpdateManifest>> start();
    // On every return to the foreground; checks only when 6 hours have passed.
    QCoro::Task<std::optional<UpdateManifest>> onResume();
    void markOffered(const QString& version);
    // Not offered again for 24 hours.
    void skip(const QString& version);

private:
    QCoro::Task<std::optional<UpdateManifest>> _check(bool forced);

    Fetch _fetch;
    QString _currentVersion;
    std::optional<QString> _skippedVersion;
    std::optional<QDateTime> _skippedUntil;
    std::optional<QDateTime> _lastCheck;
    std::optional<QString> _offeredVersion;
};

} // namespace zuno
