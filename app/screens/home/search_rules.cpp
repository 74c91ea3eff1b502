/*
 * Turns a typed query into the chats, messages and directory rows that the search shows.
 * listChats() flattens the session's chat list, searchDevice() ranks that list together with the
 * stored hits, and mergeDirectory() drops the directory's answers that the device result already
 * shows. The order matters: mergeDirectory() reads peerChats and chatHits, so it needs the
 * DeviceMatches of the same query, and searchDevice() uses the list's order to break ties.
 */
#include "screens/home/search_rules.h"

#include "l10n/texts_session.h"
#include "session/chat_entry.h"
#include "session/session.h"
#include "ui/people/person_ranking.h"

#include <algorithm>
#include <unordered_set>

namespace zuno {

namespace {

QString text(const std::string& s) { return QString::fromStdString(s); }

} // namespace

// The fallback name needs the session to hold the chat; otherwise the title goes back as found. An
// empty title of another chat type stays an empty string, which value_or() in the callers does not
// replace.
std::optional<QString> searchChatTitle(const ZunoSession& session, qint64 chatId) {
    std::optional<QString> title = session.chatTitle(chatId);
    if ((!title || title->isEmpty()) && session.chatTypeOf(chatId) == v1::CHAT_TYPE_FAVORITES && session.chatOf(chatId))
        return L::favorites();
    return title;
}

bool DeviceMatches::isChatHit(qint64 chatId) const {
    return std::find(chatHits.begin(), chatHits.end(), chatId) != chatHits.end();
}

std::vector<ListedChat> listChats(const ZunoSession& session) {
    const std::vector<ChatListRow> rows = session.chatsList();
    std::vector<ListedChat> out;
    out.reserve(rows.size());
    for (const ChatListRow& row : rows) {
        ListedChat chat;
        chat.chatId = row.chatId;
        chat.type = row.chat.type();
        const v1::Account* peer = session.peerOf(row.chatId);
        if (peer)
            chat.peerId = peer->id();
        chat.address = peer ? text(peer->username()) : text(row.chat.username());
        chat.title = searchChatTitle(session, row.chatId).value_or(text(row.chat.title()));
        out.push_back(std::move(chat));
    }
    return out;
}

DeviceMatches searchDevice(const ZunoSession& session, const std::vector<ListedChat>& listed, const QString& query) {
    DeviceMatches out;
    const QString q = query.trimmed();
    // The early return leaves peerChats and communityChatIds empty too, not just the hits.
    if (q.isEmpty())
        return out;
    const LocalSearchResult local = session.searchLocal(q);

    std::unordered_map<qint64, int> rank;
    std::unordered_map<qint64, qint64> position;
    // Chats the database matched are ranked by title alone. The loop over the listed chats then
    // overwrites the rank of each chat it also knows, so the listed address and title decide, even
    // when they give no match.
    for (const ChatSearchHit& hit : local.first)
        if (!session.isChatHidden(hit.chatId))
            rank[hit.chatId] = searchRelevance(QString(), hit.title, q);

    for (size_t i = 0; i < listed.size(); ++i) {
        const ListedChat& chat = listed[i];
        position[chat.chatId] = qint64(i);
        if (chat.peerId)
            out.peerChats[*chat.peerId] = chat.chatId;
        if (chat.type == v1::CHAT_TYPE_GROUP || chat.type == v1::CHAT_TYPE_CHANNEL)
            out.communityChatIds.insert(chat.chatId);
        // Set for every listed chat, so one the database did not return still becomes a hit when
        // its address or title matches.
        rank[chat.chatId] = searchRelevance(chat.address, chat.title, q);
    }

    struct Ranked {
        qint64 chatId;
        int rank;
        qint64 position;
    };
    std::vector<Ranked> ranked;
    for (const auto& [chatId, r] : rank) {
        if (r >= kNoMatch)
            continue;
        // A chat only the database knows sorts by its id, after the listed chats in practice.
        const auto at = position.find(chatId);
        ranked.push_back({chatId, r, at != position.end() ? at->second : chatId});
    }
    // The map yields its entries in no fixed order, so the comparison has to end in the unique
    // chat id. Ranks 0, 1, 0 at positions 4, 0, 2 come out as positions 2, 4, 0.
    std::sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) {
        if (a.rank != b.rank)
            return a.rank < b.rank;
        if (a.position != b.position)
            return a.position < b.position;
        return a.chatId < b.chatId;
    });
    out.chatHits.reserve(ranked.size());
    for (const Ranked& r : ranked)
        out.chatHits.push_back(r.chatId);

    // Messages of hidden chats are dropped before the cut, so they take up none of the 30 places.
    for (const SearchHit& hit : local.second)
        if (!session.isChatHidden(hit.chatId))
            out.messageHits.push_back(hit);
    std::stable_sort(out.messageHits.begin(), out.messageHits.end(),
                     [](const SearchHit& a, const SearchHit& b) { return a.createdAt > b.createdAt; });
    if (out.messageHits.size() > size_t(DeviceMatches::maxMessageHits))
        out.messageHits.resize(size_t(DeviceMatches::maxMessageHits));
    return out;
}

std::vector<DirectoryEntry> mergeDirectory(const DeviceMatches& device, const QList<v1::Account>& accounts,
                                           const std::vector<v1::Chat>& channels, const QString& query) {
    const QString q = query.trimmed();
    std::vector<DirectoryEntry> out;
    std::unordered_set<qint64> seenPeople;
    for (const v1::Account& account : accounts) {
        if (!seenPeople.insert(account.id()).second)
            continue;
        std::optional<qint64> privateChat;
        if (const auto it = device.peerChats.find(account.id()); it != device.peerChats.end()) {
            // Already shown through the chat.
            if (device.isChatHit(it->second))
                continue;
            // The chat exists but did not match the query: the person stays in the list and
            // carries the chat's id.
            privateChat = it->second;
        }
        DirectoryEntry entry;
        entry.rank = searchRelevance(text(account.username()), text(account.display_name()), q);
        entry.address = text(account.username());
        entry.account = account;
        entry.privateChat = privateChat;
        out.push_back(std::move(entry));
    }
    std::unordered_set<qint64> seenCommunities;
    for (const v1::Chat& chat : channels) {
        if (!seenCommunities.insert(chat.id()).second || device.isChatHit(chat.id()))
            continue;
        DirectoryEntry entry;
        // The rank only sorts here: an entry that ranks as no match is still kept.
        entry.rank = searchRelevance(text(chat.username()), text(chat.title()), q);
        entry.address = text(chat.username());
        entry.community = chat;
        out.push_back(std::move(entry));
    }
    // Stable, so at equal rank and address a person stays ahead of a community.
    std::stable_sort(out.begin(), out.end(), [](const DirectoryEntry& a, const DirectoryEntry& b) {
        if (a.rank != b.rank)
            return a.rank < b.rank;
        return a.address < b.address;
    });
    return out;
}

} // namespace zuno
