#include "models/hidden_calls.h"

#include "store/local_db.h"

namespace zuno::hidden_calls {

namespace {
const QString kKey = QStringLiteral("hidden_calls");
const QString kQuery = QStringLiteral("SELECT value FROM meta WHERE key = 'hidden_calls'");
} // namespace

OrderedIdSet read(LocalDb* db) {
    OrderedIdSet ids;
    if (!db)
        return ids;
    try {
        const auto rows = db->queryMeta(kQuery);
        if (rows.isEmpty())
            return ids;
        for (qint64 id : parseIdList(rows.first().value(QStringLiteral("value")).toString()))
            ids.insert(id);
    } catch (const std::exception&) {
        ids.clear();
    }
    return ids;
}

OrderedIdSet add(LocalDb* db, std::span<const qint64> added) {
    // Nothing may wait between the read and the write: each hide starts from
    // the stored set as the one before left it.
    OrderedIdSet ids = read(db);
    bool grew = false;
    for (qint64 id : added)
        grew = ids.insert(id) || grew;
    if (db && grew)
        db->executeMeta(kKey, idListText(ids));
    return ids;
}

} // namespace zuno::hidden_calls
