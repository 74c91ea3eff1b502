/*
 * Looks up one meta row on the LocalDb's own connection, so it also sees writes still uncommitted
 * there.
 */
#include "store/local_db_meta.h"

#include "store/local_db.h"
#include "store/local_db_opener_io.h"

namespace zuno {

std::optional<QString> readMetaValue(LocalDb& db, const QString& key) {
    sqlite3* handle = db.nativeHandle();
    if (!handle)
        throw DatabaseError(SQLITE_MISUSE, QStringLiteral("the local database is closed"));
    Statement st(handle, "SELECT value FROM meta WHERE key = ?");
    st.bindAll(key);
    // A row holding SQL null counts as absent; an empty text is returned as a value.
    if (!st.step() || st.isNull(0))
        return std::nullopt;
    return st.qtext(0);
}

} // namespace zuno
