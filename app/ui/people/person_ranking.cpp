/*
 * Scores how well people match a query and puts them in order, keeping no state between calls.
 * rankByRelevance() combines the other two measures: searchRelevance() decides first, and among
 * equal scores the place in the order of rankByCommunication() does. Raw queries are fine, as they
 * are normalized here.
 */
#include "ui/people/person_ranking.h"

#include "l10n/texts_home.h"
#include "l10n/texts_session.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace zuno {

namespace {

QString text(const std::string& s) { return QString::fromStdString(s); }

// Ascending UTF-16 code units, case-sensitive: the same order on every locale.
bool codeUnitsLess(const QString& a, const QString& b) {
    return std::lexicographical_compare(a.cbegin(), a.cend(), b.cbegin(), b.cend(),
                                        [](QChar x, QChar y) { return x.unicode() < y.unicode(); });
}

// More messages win, then the later contact, then a known time over none, then the user name. Of
// two people with 5 messages each, the one with a `lastAt` comes first whatever their names.
bool communicatesMore(const ConversationCandidate& a, const ConversationCandidate& b) {
    if (a.msgCount != b.msgCount)
        return a.msgCount > b.msgCount;
    if (a.lastAt && b.lastAt && *a.lastAt != *b.lastAt)
        return *a.lastAt > *b.lastAt;
    if (a.lastAt.has_value() != b.lastAt.has_value())
        return a.lastAt.has_value();
    return codeUnitsLess(text(a.account.username()), text(b.account.username()));
}

} // namespace

// Tests run from best to worst and the first hit decides. For user name "joanna", display name
// "Anna" and query "@an", the display name's start gives 3 before the user name's "contains" could
// give 4.
int searchRelevance(const QString& username, const QString& displayName, const QString& rawQuery) {
    const QString query = normalizePersonQuery(rawQuery);
    // Every string starts with an empty one, so without this check an empty query would match
    // everybody.
    if (query.isEmpty())
        return kNoMatch;
    const QString u = username.toLower();
    const QString d = displayName.toLower();
    if (u == query)
        return 0;
    if (d == query)
        return 1;
    if (u.startsWith(query))
        return 2;
    if (d.startsWith(query))
        return 3;
    if (u.contains(query))
        return 4;
    if (d.contains(query))
        return 5;
    return kNoMatch;
}

int personRelevance(const v1::Account& account, const QString& query) {
    return searchRelevance(text(account.username()), text(account.display_name()), query);
}

std::vector<ConversationCandidate> rankByCommunication(std::vector<ConversationCandidate> candidates) {
    std::stable_sort(candidates.begin(), candidates.end(), communicatesMore);
    return candidates;
}

std::vector<ConversationCandidate> rankByRelevance(const std::vector<ConversationCandidate>& local,
                                                   const QList<v1::Account>& remote, const QString& rawQuery) {
    const QString query = normalizePersonQuery(rawQuery);
    std::vector<ConversationCandidate> ranked = rankByCommunication(local);
    if (query.isEmpty())
        return ranked;

    // Covers all local people, including those who do not match, because the server may still
    // return one of them.
    QHash<qint64, int> position;
    for (int i = 0; i < int(ranked.size()); ++i)
        position.insert(ranked[size_t(i)].account.id(), i);

    struct Entry {
        ConversationCandidate candidate;
        int relevance;
        std::optional<int> position;
    };
    std::vector<Entry> pool;
    QSet<qint64> pooled;
    for (const ConversationCandidate& c : ranked) {
        const int relevance = personRelevance(c.account, query);
        // `pooled` lets a person in once, even if listed twice.
        if (relevance < kNoMatch && !pooled.contains(c.account.id())) {
            pooled.insert(c.account.id());
            pool.push_back({c, relevance, position.value(c.account.id())});
        }
    }
    // The server may match on more than the two names, so its results stay
    // whatever their relevance here; a person already pooled keeps the local data.
    for (const v1::Account& account : remote) {
        if (pooled.contains(account.id()))
            continue;
        pooled.insert(account.id());
        ConversationCandidate c;
        c.account = account;
        // A local person whose names miss the query but whom the server returned scores kNoMatch,
        // yet keeps the local position and so sorts ahead of strangers with that score.
        const auto known = position.constFind(account.id());
        pool.push_back({std::move(c), personRelevance(account, query),
                        known == position.cend() ? std::nullopt : std::optional<int>(*known)});
    }

    // Score first, then people with a local position in that order, then strangers by user name.
    std::stable_sort(pool.begin(), pool.end(), [](const Entry& a, const Entry& b) {
        if (a.relevance != b.relevance)
            return a.relevance < b.relevance;
        if (a.position.has_value() != b.position.has_value())
            return a.position.has_value();
        if (a.position)
            return *a.position < *b.position;
        return codeUnitsLess(text(a.candidate.account.username()), text(b.candidate.account.username()));
    });
    std::vector<ConversationCandidate> out;
    out.reserve(pool.size());
    for (Entry& e : pool)
        out.push_back(std::move(e.candidate));
    return out;
}

QString accountKind(const std::optional<v1::Account>& account) {
    if (account && account->type() == v1::ACCOUNT_TYPE_BOT)
        return L::srchBot();
    return L::srchPerson();
}

QString personName(const v1::Account& account) {
    const QString display = text(account.display_name());
    return display.isEmpty() ? text(account.username()) : display;
}

} // namespace zuno
