/*
 * Keeps the table of known push providers, finds titles in it, and holds the one shared set of
 * push hooks.
 */
#include "domain/push_status.h"

namespace zuno {

const std::array<PushDistributor, 2>& pushDistributors() {
    static const std::array<PushDistributor, 2> table{{
        {QStringLiteral("io.heckel.ntfy"), QStringLiteral("https://f-droid.org/packages/io.heckel.ntfy/"),
         QStringLiteral("ntfy")},
        {QStringLiteral("org.unifiedpush.distributor.nextpush"),
         QStringLiteral("https://f-droid.org/packages/org.unifiedpush.distributor.nextpush/"),
         QStringLiteral("NextPush")},
    }};
    return table;
}

QString pushDistributorTitle(const QString& packageId) {
    for (const auto& row : pushDistributors())
        if (row.packageId == packageId)
            return row.title;
    return packageId;
}

PushHooks& PushHooks::I() {
    // Both slots start empty, and calling an empty std::function throws, so a caller has to test a
    // slot first.
    static PushHooks hooks;
    return hooks;
}

} // namespace zuno
