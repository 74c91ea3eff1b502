#include "session/local_search.h"

#include "domain/wire_time.h"
#include "session/lowered_text.h"
#include "session/read_model.h"
#include "store/local_db.h"

#include <QList>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <limits>
#include <set>
#include <vector>

namespace zuno {

namespace {

constexpr qsizetype kMessageHitLimit = 50;
// Below this many messages a search is quick enough on one thread.
constexpr size_t kMessagesPerPart = 20'000;

// A message hit before it is one: the texts and times of the few that make the
// newest 50 are all that get built.
struct Candidate {
    qint64 when;                // as QDateTime orders: invalid times before every valid one
    qsizetype order;            // database hits first, then the model's in its order
    const v1::Message* message; // null for a database hit
};

// The model's messages that match, in the model's order. A search walks every
// loaded message, and the walk waits on memory more than on work, so large
// models are split by chat over the pool's threads while the caller waits: the
// model does not change meanwhile, and each part has its own search state.
std::vector<Candidate> matchingMessages(const ReadModel& model, const LoweredSearch& search,
                                        const std::set<std::pair<qint64, qint64>>& listed) {
    using Chat = ReadModel::ByChat<ReadModel::BySeq<v1::Message>>::const_iterator;
    std::vector<std::vector<Chat>> parts(1);
    const int threads = std::max(1, QThreadPool::globalInstance()->maxThreadCount());
    size_t total = 0;
    for (auto chat = model.messages.begin(); chat != model.messages.end(); ++chat)
        total += chat->second.size();
    const size_t perPart = std::max<size_t>(kMessagesPerPart, total / size_t(threads) + 1);
    size_t inPart = 0;
    for (auto chat = model.messages.begin(); chat != model.messages.end(); ++chat) {
        if (inPart >= perPart) {
            parts.emplace_back();
            inPart = 0;
        }
        parts.back().push_back(chat);
        inPart += chat->second.size();
    }
    const auto scan = [&](const std::vector<Chat>& chats) {
        LoweredSearch own = search;
        std::vector<Candidate> found;
        for (const Chat& chat : chats) {
            for (const auto& [seq, message] : chat->second) {
                if (message.deleted() || !own.foundIn(message.text()) || listed.contains({chat->first, seq}))
                    continue;
                // A UTC time made from these milliseconds, always valid.
                found.push_back({msFromTimestamp(message.created_at()), 0, &message});
            }
        }
        return found;
    };
    if (parts.size() == 1)
        return scan(parts.front());
    std::vector<std::vector<Candidate>> results(parts.size());
    QList<size_t> indexes;
    for (size_t i = 0; i < parts.size(); ++i)
        indexes.append(i);
    QtConcurrent::blockingMap(indexes, [&](size_t i) { results[i] = scan(parts[i]); });
    std::vector<Candidate> all;
    for (auto& part : results)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Comparing a local time with a UTC one converts it each time; once is enough.
qint64 orderOf(const QDateTime& at) {
    return at.isValid() ? at.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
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
        // The model has every stored message once the cache was loaded whole,
        // and a superset of what LIKE matches: scanning the table again would
        // only find the same rows, at many times the cost.
        if (!model.holdsStoredMessages)
            messageHits = db->searchMessages(trimmed);
    }
    LoweredSearch lowered(trimmed.toLower());

    std::set<qint64> listedChats;
    for (const auto& hit : std::as_const(chatHits))
        listedChats.insert(hit.chatId);
    for (const auto& [chatId, chat] : model.chats) {
        if (listedChats.contains(chatId) || !lowered.foundIn(chat.title()))
            continue;
        chatHits.append({chatId, QString::fromStdString(chat.title())});
        listedChats.insert(chatId);
    }

    std::set<std::pair<qint64, qint64>> listedMessages;
    std::vector<Candidate> candidates;
    for (const auto& hit : std::as_const(messageHits)) {
        listedMessages.emplace(hit.chatId, hit.seq);
        candidates.push_back({orderOf(hit.createdAt), qsizetype(candidates.size()), nullptr});
    }
    for (Candidate& c : matchingMessages(model, lowered, listedMessages)) {
        c.order = qsizetype(candidates.size());
        candidates.push_back(c);
    }
    // Newest first; hits of the same moment keep their order (the database's first).
    const auto newest = std::min<qsizetype>(kMessageHitLimit, qsizetype(candidates.size()));
    std::partial_sort(candidates.begin(), candidates.begin() + newest, candidates.end(),
                      [](const Candidate& a, const Candidate& b) {
                          if (a.when != b.when)
                              return a.when > b.when;
                          return a.order < b.order;
                      });
    QList<SearchHit> kept;
    kept.reserve(newest);
    for (qsizetype i = 0; i < newest; ++i) {
        const Candidate& c = candidates[size_t(i)];
        if (!c.message) {
            kept.append(messageHits[c.order]);
            continue;
        }
        kept.append({c.message->chat_id(), c.message->seq(), QString::fromStdString(c.message->text()),
                     fromTimestamp(c.message->created_at()), c.message->sender_id()});
    }
    messageHits = std::move(kept);
    return result;
}

} // namespace zuno
