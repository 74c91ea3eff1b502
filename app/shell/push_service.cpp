#include "shell/push_service.h"

#include "core/logging.h"

#include "core/preferences.h"

#include <QLoggingCategory>
#include <QUuid>


namespace zuno {

namespace {
ZunoSession* g_session = nullptr;
} // namespace

QCoro::Task<> PushService::init(ZunoSession* session) {
    g_session = session;
    co_return;
}

ZunoSession* PushService::session() { return g_session; }

QString PushService::installationKey(qint64 accountId) {
    return QStringLiteral("zuno.push.installation.") + QString::number(accountId);
}

QCoro::Task<QString> PushService::installationId(qint64 accountId) {
    core::Preferences& prefs = core::Preferences::I();
    const QString key = installationKey(accountId);
    if (const auto stored = prefs.getString(key); stored && !stored->isEmpty())
        co_return *stored;
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // A failed write still gives this run an id; the next run makes another.
    if (!prefs.setString(key, id))
        qCWarning(lcPush) << "installation id not stored";
    co_return id;
}

} // namespace zuno
