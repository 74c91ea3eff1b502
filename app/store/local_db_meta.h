#pragma once

#include <QString>

#include <optional>

namespace zuno {

class LocalDb;

// One value of the meta table by its key. The key is bound as a parameter,
// never spliced into the statement. None when there is no such row; raises a
// DatabaseError when the database is closed or the read fails.
std::optional<QString> readMetaValue(LocalDb& db, const QString& key);

} // namespace zuno
