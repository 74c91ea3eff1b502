// The abort records of cancelled media sends: "mediaAbort." + the account's
// scope tag + "." + client message id, valued with what the clean-up needs.
#include "store/prefs_store.h"

#include "core/errors.h"
#include "core/preferences.h"

namespace zuno {

// The closing dot keeps one tag from matching a longer tag that begins with it.
QString PrefsZunoStore::_mediaAbortPrefix(const StoreScope& scope) {
    return QStringLiteral("mediaAbort.") + scope.tag() + u'.';
}

// Account 42 gives "mediaAbort.42.". adoptOldLayout() moves the keys found under this prefix to
// the scoped one.
QString PrefsZunoStore::_oldMediaAbortPrefix(qint64 accountId) {
    return QStringLiteral("mediaAbort.") + QString::number(accountId) + u'.';
}

void PrefsZunoStore::saveMediaAbort(const StoreScope& scope, const QString& clientMsgId, std::optional<QString> record) {
    auto& prefs = core::Preferences::I();
    const QString key = _mediaAbortPrefix(scope) + clientMsgId;
    // Only nullopt removes the record; an empty string is still stored. A refused removal throws
    // just as a refused write does.
    const bool written = record ? prefs.setString(key, *record) : prefs.remove(key);
    if (!written)
        throw StateError(QStringLiteral("could not persist media abort"));
}

std::map<QString, QString> PrefsZunoStore::loadMediaAborts(const StoreScope& scope) {
    auto& prefs = core::Preferences::I();
    const QString prefix = _mediaAbortPrefix(scope);
    std::map<QString, QString> records;
    for (const QString& key : prefs.keys()) {
        // A key that is the bare prefix names no message, so it is skipped.
        if (!key.startsWith(prefix) || key.size() == prefix.size())
            continue;
        // A value that does not read as a string leaves its message out of the result.
        if (auto value = prefs.getString(key))
            records[key.mid(prefix.size())] = *value;
    }
    return records;
}

} // namespace zuno
