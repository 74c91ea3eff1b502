#pragma once

#include "domain/id_list.h"

#include <QtGlobal>

#include <span>

namespace zuno {

class LocalDb;

// The call ids the user hid from the calls tab, kept in the account's database
// ("hidden_calls" in the meta table). Hiding only adds: the server's history
// stays as it is.
namespace hidden_calls {

// A missing or unreadable row gives the empty set; pieces that are not ids are skipped.
OrderedIdSet read(LocalDb* db);
// Reads, adds and writes back in one step, so two hides never lose one another;
// returns the set as it now is. Without a database only the set read (empty)
// with the ids added comes back. A failed write raises.
OrderedIdSet add(LocalDb* db, std::span<const qint64> ids);

} // namespace hidden_calls
} // namespace zuno
