/*
 * Answers the app's push calls on a platform with no push token: the registration calls finish at
 * once, and a test push ends in a StateError. What holds real data is in core::Preferences, namely
 * one installation id per account and the hide-preview switch. The session pointer is shared by
 * the whole process: init and syncRegistration set it, and the test push for the current session
 * checks it first.
 */
#include "shell/push_service.h"

#include "core/errors.h"
#include "core/logging.h"
#include "core/preferences.h"
#include "shell/background_bridge.h"

#include <QUuid>

namespace zuno {

namespace {
// Borrowed, not owned, and null until init or syncRegistration sets it. The last call wins, and a
// null session passed in clears it.
ZunoSession* g_session = nullptr;
} // namespace

QCoro::Task<bool> PushService::init(ZunoSession* session) {
    g_session = session;
    co_return false;
}

ZunoSession* PushService::session() { return g_session; }

QCoro::Task<> PushService::syncRegistration(ZunoSession* session) {
    g_session = session;
    co_return; // without a platform token there is nothing to register
}

QCoro::Task<PushStatus> PushService::status() { co_return PushStatus{}; }

// The one place the key is built, so the reading and the creating method look at the same entry:
// account 42 gives "zuno.push.installation.42". Changing the prefix would orphan the stored ids,
// and each account would get a new one.
QString PushService::installationKey(qint64 accountId) {
    return QStringLiteral("zuno.push.installation.") + QString::number(accountId);
}

QCoro::Task<QString> PushService::installationId(qint64 accountId) {
    core::Preferences& prefs = core::Preferences::I();
    const QString key = installationKey(accountId);
    // An empty stored string counts as missing, so the id returned here is never blank.
    if (const auto stored = prefs.getString(key); stored && !stored->isEmpty())
        co_return *stored;
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // A failed write still gives this run an id; the next run makes another.
    if (!prefs.setString(key, id))
        qCWarning(lcPush) << "installation id not stored";
    co_return id;
}

QCoro::Task<QString> PushService::registeredInstallationId(qint64 accountId) {
    co_return core::Preferences::I().getString(installationKey(accountId)).value_or(QString());
}

QCoro::Task<bool> PushService::hidePreview() {
    co_return core::Preferences::I().getBool(hidePreviewKey).value_or(false);
}

QCoro::Task<> PushService::setHidePreview(bool value) {
    if (!core::Preferences::I().setBool(hidePreviewKey, value))
        qCWarning(lcPush) << "hide-preview switch not stored";
    // Reached after a refused write too, so the native side hears the new value even when the
    // stored one stays as it was.
    co_await BackgroundBridge::setHidePreview(value);
}

QString PushService::distributorTitle(const QString& packageId) { return pushDistributorTitle(packageId); }

QCoro::Task<bool> PushService::useDistributor(QString) { co_return false; }
QCoro::Task<> PushService::retryRegistration() { co_return; }
QCoro::Task<> PushService::disable() { co_return; }

QCoro::Task<int> PushService::sendTestForCurrentSession() {
    // The missing session is reported before the missing endpoint, so the caller can tell the two
    // cases apart by the text.
    if (!g_session)
        throw StateError(QStringLiteral("сессия не готова"));
    co_return co_await sendTestPush();
}

QCoro::Task<int> PushService::sendTestPush() {
    throw StateError(QStringLiteral("push-endpoint не готов"));
    // Never reached, but the co_return makes this function a coroutine: the StateError is kept in
    // the task and comes out where the task is awaited, not at the call.
    co_return 0;
}

} // namespace zuno
