/*
 * Checks for a newer version at start and on resume, and decides whether it may be offered. Both
 * entry points run the same check, which notes the time, fetches the manifest, records the outcome
 * in LatestUpdate and then filters it by the offered and the postponed version. The stored state
 * is read once, in the constructor; later changes go to the member and its preference together.
 */
#include "session/self_update/update_controller.h"

#include "core/clock.h"
#include "core/logging.h"
#include "core/preferences.h"
#include "core/version.h"
#include "session/self_update/update_service.h"

namespace zuno {

namespace {

std::optional<QDateTime> timeAt(std::optional<qint64> ms) {
    if (!ms)
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(*ms, Qt::UTC);
}

} // namespace

UpdateController::UpdateController(Fetch fetch)
    : _fetch(fetch ? std::move(fetch) : Fetch(&UpdateService::fetch)),
      _currentVersion(QString::fromLatin1(core::kClientVersion)) {
    const core::Preferences& prefs = core::Preferences::I();
    _lastCheck = timeAt(prefs.getInt(kLastCheckKey));
    _offeredVersion = prefs.getString(kOfferedKey);
    _skippedVersion = prefs.getString(kSkipVersionKey);
    _skippedUntil = timeAt(prefs.getInt(kSkipUntilKey));
}

QCoro::Task<std::optional<UpdateManifest>> UpdateController::start() { return _check(true); }

QCoro::Task<std::optional<UpdateManifest>> UpdateController::onResume() { return _check(false); }

QCoro::Task<std::optional<UpdateManifest>> UpdateController::_check(bool forced) {
    const QDateTime now = core::Clock::I().now();
    if (!forced && _lastCheck) {
        const qint64 since = _lastCheck->msecsTo(now);
        // A last check "in the future" (the clock was set back) does not hold checks off.
        if (since >= 0 && since < kCheckIntervalMs)
            co_return std::nullopt;
    }
    // Noted before the fetch suspends, so a resume during a slow fetch finds a fresh time and
    // starts no second one. A failed fetch uses up the interval too.
    _lastCheck = now;
    core::Preferences::I().setInt(kLastCheckKey, now.toMSecsSinceEpoch()); // a failed write only means an early check

    const std::optional<UpdateManifest> manifest = co_await _fetch();
    if (!manifest)
        co_return std::nullopt; // a failed check changes nothing
    if (!manifest->isNewerThan(_currentVersion)) {
        LatestUpdate::I().set(std::nullopt);
        co_return std::nullopt;
    }
    // Recorded ahead of the two filters below, so a version that is not offered again is still
    // known here.
    LatestUpdate::I().set(manifest);
    if (_offeredVersion == manifest->version)
        co_return std::nullopt;
    // A postponement holds for one version: with 1.4 skipped, 1.5 passes at once. The clock is
    // read again because the fetch may have taken a while.
    if (_skippedVersion == manifest->version && _skippedUntil && *_skippedUntil > core::Clock::I().now())
        co_return std::nullopt;
    qCInfo(lcShell).noquote() << "update" << manifest->version << "is available";
    co_return manifest;
}

void UpdateController::markOffered(const QString& version) {
    _offeredVersion = version;
    core::Preferences::I().setString(kOfferedKey, version);
}

void UpdateController::skip(const QString& version) {
    _skippedVersion = version;
    _skippedUntil = core::Clock::I().now().addMSecs(kPostponeMs);
    core::Preferences::I().setString(kSkipVersionKey, version);
    core::Preferences::I().setInt(kSkipUntilKey, _skippedUntil->toMSecsSinceEpoch());
}

} // namespace zuno
