#pragma once

#include "store/local_db.h"

#include "zuno/v1/model.pb.h"

#include <QList>
#include <QString>

#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

namespace zuno {

class ZunoSession;

// The chat's title as the search shows it; the saved-messages chat, which has
// none of its own, is named as in the chat list. None for an unknown chat.
std::optional<QString> searchChatTitle(const ZunoSession& session, qint64 chatId);

// What the device holds for a query: the matching chats in display order, the
// newest matching messages, and what the directory's rows are checked against.
struct DeviceMatches {
    static constexpr int maxMessageHits = 30;

    std::vector<qint64> chatHits;
    std::vector<SearchHit> messageHits;
    // The groups and channels of the chat list: the user is a member.
    std::set<qint64> communityChatIds;
    // Account id → the private chat with that account, for the chat list's private chats.
    std::unordered_map<qint64, qint64> peerChats;

    bool isChatHit(qint64 chatId) const;
};

// What the search needs of one chat of the chat list, read once per session
// change rather than on every keystroke.
struct ListedChat {
    qint64 chatId = 0;
    v1::ChatType type = v1::CHAT_TYPE_PRIVATE;
    std::optional<qint64> peerId;
    QString address; // the peer's user name, else the chat's
    QString title;
};
// The visible chats, latest activity first.
std::vector<ListedChat> listChats(const ZunoSession& session);

// The local search of the search screen, run on every keystroke: chats by
// relevance of their address and title (then by their place in the chat list),
// messages newest first. Hidden chats never match. A blank query matches nothing.
// `listed` is listChats() of the session as it is now.
DeviceMatches searchDevice(const ZunoSession& session, const std::vector<ListedChat>& listed, const QString& query);
inline DeviceMatches searchDevice(const ZunoSession& session, const QString& query) {
    return searchDevice(session, listChats(session), query);
}

// One row of the global section: a person or a community the directory found.
struct DirectoryEntry {
    int rank = 0;
    QString address;
    std::optional<v1::Account> account;
    std::optional<qint64> privateChat; // a person's private chat with the user
    std::optional<v1::Chat> community;
};

// People and communities of the directory in one list, by relevance and then by
// address; those already listed among the chat hits are left out.
std::vector<DirectoryEntry> mergeDirectory(const DeviceMatches& device, const QList<v1::Account>& accounts,
                                           const std::vector<v1::Chat>& channels, const QString& query);

} // namespace zuno
