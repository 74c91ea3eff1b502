#pragma once

// What every request module of the loopback service shares: accounts, chats, emoji sets,
// the connections with who is signed in on each, the handshake settings, and
// the pushes that state changes queue for the accounts they concern. The
// modules (loopback_modules.h) answer requests on top of it; LoopbackService
// owns it.

#include "devserver/loopback_accounts.h"
#include "devserver/loopback_call_history.h"
#include "devserver/loopback_channel_desk.h"
#include "devserver/loopback_chat_tabs.h"
#include "devserver/loopback_chats.h"
#include "devserver/loopback_community.h"
#include "devserver/loopback_drafts.h"
#include "devserver/loopback_emoji_sets.h"
#include "devserver/loopback_group_calls.h"
#include "devserver/loopback_notify_settings.h"
#include "devserver/loopback_qr_approvals.h"
#include "devserver/loopback_social.h"
#include "devserver/loopback_polls.h"

#include "zuno/v1/call_links.pb.h"
#include "zuno/v1/envelope.pb.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>

#include <map>
#include <set>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace testsupport {

class LoopbackBots;
class LoopbackMediaStore;

class LoopbackServer;

class LoopbackState {
public:
    // One client of one endpoint: a WebSocket, or a long-poll session.
    struct Client {
        LoopbackServer* server = nullptr;
        QByteArray id;
        bool greeted = false;
        qint64 accountId = 0; // 0: signed out
        QString sessionId;
    };
    using ClientKey = std::pair<const LoopbackServer*, QByteArray>;

    enum class ResumePolicy {
        honour,      // grant valid resume tokens of this epoch
        refuse,      // never grant (the server lost its sessions)
        grantAlways, // claim a resume for any token; binds the connection only to a known session
    };

    LoopbackState();

    LoopbackAccounts accounts;
    LoopbackChats chats;
    LoopbackEmojiSets emojiSets;
    LoopbackCallHistory callHistory;
    LoopbackNotifySettings notifySettings;
    LoopbackSocial social;
    LoopbackPolls polls; // polls, task lists and locations beside their messages
    LoopbackChatTabs chatTabs; // every account's chat folders
    LoopbackDrafts drafts;     // every account's composer drafts
    // Uploaded media and its bytes (loopback_media.h); made by addMediaStoreRequests.
    std::shared_ptr<LoopbackMediaStore> media;
    // The bots the service runs itself (loopback_bot.h); made by addBotRequests.
    std::shared_ptr<LoopbackBots> bots;
    std::map<ClientKey, Client> clients;
    std::vector<LoopbackServer*> endpoints; // in the order they were added

    // ---- handshake ----
    QString epoch = QStringLiteral("epoch-1");
    ResumePolicy resumePolicy = ResumePolicy::honour;
    std::optional<QList<QUrl>> advertised; // nullopt: the endpoints' own URLs
    QList<zuno::v1::IceServer> iceServers;
    bool canRefreshCallIce = false;
    bool conferenceAdmission = false;
    // Every relayed call; a conference is the running group call of its chat. Gone with the process.
    LoopbackCalls calls;
    // The one live link of a conference, by token: its call and when it stops working.
    struct ConferenceLinkRecord {
        qint64 callId = 0;
        qint64 expiresAtUnix = 0;
    };
    std::map<std::string, ConferenceLinkRecord> conferenceLinks;

    int syncPageSize = 100;
    // Pending ownership offers by chat: the chat listing shows one to its addressee.
    std::map<qint64, zuno::v1::OwnerTransferOffer> ownerOffers;
    // The QR sign-in codes signed-in clients may confirm (not owned; nullptr: none).
    QrApprovals* qrApprovals = nullptr;
    // tokenAuth / tokenRefresh answered as this other account (a broken server).
    std::map<zuno::v1::Envelope::BodyCase, qint64> impostors;

    // ---- channels: pending posts, the admin log (join requests are the community's) ----
    LoopbackChannelPosts channelPosts;
    LoopbackAdminLog adminLog;

    // ---- what the clients report about themselves ----
    // The diagnostic events received, oldest first; past the bound the oldest go.
    static constexpr size_t kKeptDiagEvents = 200;
    std::vector<zuno::v1::DiagEventRequest> diagEvents;
    void recordDiagEvent(zuno::v1::DiagEventRequest event);

    // ---- sign-ins ----
    void revokeSession(const QString& sessionId); // its connections are signed out
    QStringList activeSessions(qint64 accountId) const;
    // Ends the account's sessions unused for longer than its auto-end limit, if it has one.
    void endIdleSessions(qint64 accountId, const QDateTime& at);
    int signedInConnections(qint64 accountId) const;
    bool online(qint64 accountId) const { return signedInConnections(accountId) > 0; }
    // The accounts with a signed-in connection now.
    std::set<qint64> onlineAccounts() const;
    // Everyone who shares a chat with an account that came online or went offline
    // since `before` hears it as presenceEvent (a catch-up alone would leave them
    // guessing until their next one).
    void announcePresenceSince(const std::set<qint64>& before);

    // ---- state changes that others hear of ----
    // `at`: when it happened, the clock's now unless a history is made up after the fact.
    LoopbackChats::ChatRecord& createChat(zuno::v1::ChatType type, const QList<qint64>& members, const QString& title,
                                          std::optional<QDateTime> at = std::nullopt);
    void join(LoopbackChats::ChatRecord& chat, qint64 accountId, quint64 rights);
    // Stamped with `at` (the clock's now by default), logged for every member and pushed as newMessage.
    const zuno::v1::Message& store(LoopbackChats::ChatRecord& chat, zuno::v1::Message message,
                                   std::optional<QDateTime> at = std::nullopt);
    zuno::v1::Update chatAdded(const LoopbackChats::ChatRecord& chat, qint64 forAccount) const;
    void logAndPush(qint64 accountId, zuno::v1::Update update);
    // Pushed to the account's connections only, never logged: what is over in seconds (typing).
    void pushUnlogged(qint64 accountId, zuno::v1::Envelope push) { _queuePush(accountId, std::move(push)); }
    // The chat's pinned message (0: none) reaches every member as PINNED; the update
    // logs are where it is kept.
    void pin(const LoopbackChats::ChatRecord& chat, qint64 seq);
    // The member's one reaction to the message: a new one replaces the old, an empty
    // one takes it back; groups keep the order they first appeared in. Every member
    // hears the message's whole reactions as REACTIONS.
    void react(LoopbackChats::ChatRecord& chat, qint64 seq, qint64 accountId, const std::string& emoji);

    // ---- groups and channels (loopback_community_state.cpp) ----
    LoopbackCommunity community;
    // Files the account's request to join a chat that admits by an administrator's decision.
    // False when the account is a member already or has a request pending; ServiceError
    // (ERROR_CODE_FORBIDDEN) when it is banned there.
    bool requestToJoin(LoopbackChats::ChatRecord& chat, qint64 accountId);
    // The member leaves or is removed: every member, the departed one too, hears MEMBER_REMOVED.
    void part(LoopbackChats::ChatRecord& chat, qint64 accountId);
    // The member's rights changed: every member hears MEMBER_ADDED with the new record and no
    // account, so that member lists are read again and no "joined" line is shown.
    void memberChanged(LoopbackChats::ChatRecord& chat, qint64 accountId);
    // The chat's changed settings reach every member as CHAT_UPDATED.
    void chatChanged(const LoopbackChats::ChatRecord& chat);
    // The chat goes: every member hears of its own removal; invitations, bans, requests and
    // the ownership offer go with it.
    void deleteChat(qint64 chatId);

    // Pushes wait here until flushed, so a request's own answer goes out first.
    bool hasQueuedPushes() const { return !_pushQueue.empty(); }
    void flushPushes();

private:
    void _queuePush(qint64 accountId, zuno::v1::Envelope push);

    std::vector<std::pair<qint64, zuno::v1::Envelope>> _pushQueue;
};

} // namespace testsupport
