#include "session/local_search.h"

#include "domain/wire_time.h"
#include "session/read_model.h"

#include <algorithm>
#include <set>

namespace zuno {

namespace {

constexpr qsizetype kMessageHitLimit = 50;

bool containsLowered(const std::string& utf8, const QString& loweredQuery) {
    return QString::fromStdString(utf8).toLower().contains(loweredQuery);
}

} // namespace

LocalSearchResult searchLocal(const ReadModel& model, LocalDb* db, const QString& query) {
    const QString trimmed = query.trimmed();
    if (trimmed.isEmpty())
        return {};
    LocalSearchResult result;
    auto& [chatHits, messageHits] = result;
    if (db && db->isOpen()) {
        chatHits = db->searchChats(trimmed);
        messageHits = db->searchMessages(trimmed);
    }
    const QString lowered = trimmed.toLower();

    std::set<qint64> listedChats;
    for (const auto& hit : std::as_const(chatHits))
        listedChats.insert(hit.chatId);
    for (const auto& [chatId, chat] : model.chats) {
        if (listedChats.contains(chatId) || !containsLowered(chat.title(), lowered))
            continue;
        chatHits.append({chatId, QString::fromStdString(chat.title())});
        listedChats.insert(chatId);
    }

    std::set<std::pair<qint64, qint64>> listedMessages;
    for (const auto& hit : std::as_const(messageHits))
        listedMessages.emplace(hit.chatId, hit.seq);
    for (const auto& [chatId, bySeq] : model.messages) {
        for (const auto& [seq, message] : bySeq) {
            if (message.deleted() || listedMessages.contains({chatId, seq}))
                continue;
            if (!containsLowered(message.text(), lowered))
                continue;
            messageHits.append({chatId, seq, QString::fromStdString(message.text()), fromTimestamp(message.created_at())});
            listedMessages.emplace(chatId, seq);
        }
    }
    // Stable, so hits of the same moment keep the database's order.
    std::stable_sort(messageHits.begin(), messageHits.end(),
                     [](const SearchHit& a, const SearchHit& b) { return a.createdAt > b.createdAt; });
    if (messageHits.size() > kMessageHitLimit)
        messageHits.resize(kMessageHitLimit);
    return result;
}

} // namespace zuno
