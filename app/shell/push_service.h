#pragma once

#include "domain/push_status.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <array>
#include <functional>
#include <optional>

namespace zuno {

class ZunoSession;

// Push integration of the app shell. No push provider runs on this platform:
// the status is always `unsupported` and registration does nothing. What stays
// live is the per-account installation id that call messages carry, the
// device's hide-preview switch and the provider table for display.
class PushService {
public:
    static inline const QString hidePreviewKey = QStringLiteral("zuno.push.hidePreview");
    static const std::array<PushDistributor, 2>& distributors() { return pushDistributors(); }

    // Records the session the push integration serves (none in the registration
    // start); answers false: nothing was registered.
    static QCoro::Task<bool> init(ZunoSession* session);
    static ZunoSession* session();
    // The session's connection loop calls this after every connect.
    static QCoro::Task<> syncRegistration(ZunoSession* session);

    static QCoro::Task<PushStatus> status();

    // The id under "zuno.push.installation.<accountId>"; a missing or empty one
    // is replaced by a new version-4 UUID, stored and returned. Never fails.
    static QCoro::Task<QString> installationId(qint64 accountId);
    // The stored id, "" when there is none; never creates one.
    static QCoro::Task<QString> registeredInstallationId(qint64 accountId);
    static QString installationKey(qint64 accountId);

    // False when unset or unreadable.
    static QCoro::Task<bool> hidePreview();
    // Stores the switch (a refused write is ignored) and tells the native side.
    static QCoro::Task<> setHidePreview(bool value);

    // The provider's title from the table, else the id itself.
    static QString distributorTitle(const QString& packageId);
    static QCoro::Task<bool> useDistributor(QString packageId);
    static QCoro::Task<> retryRegistration();
    static QCoro::Task<> disable();

    // The number of subscriptions a test push went to. StateError "сессия не
    // готова" without a session, else "push-endpoint не готов": there is no
    // push endpoint on this platform.
    static QCoro::Task<int> sendTestForCurrentSession();
    static QCoro::Task<int> sendTestPush();

    // Process-wide slots the push setup page fills while it is shown.
    static std::function<void()>& onStatusChanged() { return PushHooks::I().onStatusChanged; }
    static std::function<void()>& onTestDelivered() { return PushHooks::I().onTestDelivered; }
};

// The platform push-token service; it never holds a token here.
class FcmPush {
public:
    static bool hasToken() { return false; }
};

} // namespace zuno
