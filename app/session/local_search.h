#pragma once

#include <QList>
#include <QString>

#include <utility>

namespace zuno {

class LocalDb;
class ReadModel;
struct ChatSearchHit;
struct SearchHit;

// First the chat hits, then the message hits.
using LocalSearchResult = std::pair<QList<ChatSearchHit>, QList<SearchHit>>;

// Chats by title and messages by text, without the server: the account's
// database first (null when none is open), then what the read model holds that
// the database does not have yet. Chat hits keep the database's order with the
// model's additions after it; message hits are the newest 50. Never fails.
LocalSearchResult searchLocal(const ReadModel& model, LocalDb* db, const QString& query);

} // namespace zuno
