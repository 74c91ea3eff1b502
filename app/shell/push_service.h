#pragma once

#include <QString>

#include <QCoro/QCoroTask>

namespace zuno {

// Push integration of the app shell: the per-account installation id that the
// call messages carry.
class ZunoSession;

class PushService {
public:
    // Records the session the push integration serves (none in the registration
    // start). No push provider runs on this platform, so nothing else starts.
    static QCoro::Task<> init(ZunoSession* session);
    static ZunoSession* session();

    // The id under "zuno.push.installation.<accountId>"; a missing or empty one
    // is replaced by a new version-4 UUID, stored and returned. Never fails.
    static QCoro::Task<QString> installationId(qint64 accountId);

    static QString installationKey(qint64 accountId);
};

} // namespace zuno
