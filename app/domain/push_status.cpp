#include "domain/push_status.h"

namespace zuno {

QString pushDistributorTitle(const QString& packageId) {
    if (packageId == u"io.heckel.ntfy")
        return QStringLiteral("ntfy");
    if (packageId == u"org.unifiedpush.distributor.nextpush")
        return QStringLiteral("NextPush");
    return packageId;
}

PushHooks& PushHooks::I() {
    static PushHooks hooks;
    return hooks;
}

} // namespace zuno
