/*
 * Checks a custom auto-delete period and turns it into seconds, and separately indexes a
 * blocked-account list by user name.
 */
#include "domain/chat_settings_rules.h"

namespace zuno {

namespace auto_delete {
std::optional<quint32> customSeconds(qint64 count, Unit unit) {
    // Bounding the count first keeps the product small: 10000 weeks is 6048000000, beyond quint32
    // but fine in qint64.
    if (count < 1 || count > maxCustomCount)
        return std::nullopt;
    qint64 unitSeconds = 3600;
    if (unit == Unit::days)
        unitSeconds = 86400;
    else if (unit == Unit::weeks)
        unitSeconds = 7 * 86400;
    const qint64 seconds = count * unitSeconds;
    // 30 days passes, 31 days (2678400) does not.
    if (seconds < minSeconds || seconds > maxSeconds)
        return std::nullopt;
    return quint32(seconds);
}
} // namespace auto_delete

QHash<QString, qint64> blockedByUsername(const v1::AccountList& list) {
    QHash<QString, qint64> map;
    for (const v1::Account& account : list.accounts())
        map.insert(QString::fromStdString(account.username()), account.id());
    return map;
}

} // namespace zuno
