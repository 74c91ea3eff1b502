#include "push/push_service.h"

#include "kit/preferences.h"

#include <QLoggingCategory>
#include <QUuid>

Q_LOGGING_CATEGORY(lcPush, "zuno.push")

namespace zuno {

QString PushService::installationKey(qint64 accountId) {
    return QStringLiteral("zuno.push.installation.") + QString::number(accountId);
}

QCoro::Task<QString> PushService::installationId(qint64 accountId) {
    kit::Preferences& prefs = kit::Preferences::I();
    const QString key = installationKey(accountId);
    if (const auto stored = prefs.getString(key); stored && !stored->isEmpty())
        co_return *stored;
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // A failed write still gives this run an id; the next run makes another.
    if (!prefs.setString(key, id))
        qCWarning(lcPush) << "zuno.push: installation id not stored";
    co_return id;
}

} // namespace zuno
