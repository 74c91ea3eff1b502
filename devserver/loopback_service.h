#pragma once

// A stateful Zuno service on 127.0.0.1, on top of LoopbackServer: accounts and
// sign-in tokens, chats with members and messages, every account's update log
// with paged sync, read states, and pushes to each signed-in connection. All
// state is in memory and belongs to one LoopbackService; its endpoints (one or
// more ports) share it. LoopbackStateFile can keep what should outlive the
// process in a file (the program zuno_devserver does, with --state).
//
//   LoopbackService service;                          // one endpoint; LoopbackService service(2) for two
//   ZunoConnection conn(service.wsUrl());             // wsUrl(1) for the second endpoint
//   runTask(conn.connect());
//   runTask(conn.register_(device, "Ann", "ann@example.com", "Str0ng!password", "ann"));
//
// What it answers (every other request: ERROR_CODE_NOT_IMPLEMENTED):
//   hello            HelloAck: protocol 1, serverEpoch, endpoints (by default the ws URLs of all
//                    endpoints), ICE servers and flags; resumeGranted for a resume token it issued
//                    in this epoch that has not expired nor been revoked (see ResumePolicy).
//   register/login   AuthResult with a new sign-in session: account, access token (JWT form, "exp"
//                    claim), refresh token, resume token, sessionId. Conflicts: ERROR_CODE_CONFLICT
//                    "email уже занят" / "username уже занят"; bad credentials: ERROR_CODE_UNAUTHORIZED.
//   tokenAuth        AuthResult (account, sessionId) for a valid unexpired access token.
//   tokenRefresh     AuthResult with fresh tokens; the old refresh and resume tokens stop working.
//   heartbeat        HeartbeatAck. Every request below needs a signed-in connection, else
//                    ERROR_CODE_UNAUTHORIZED.
//   sendMessage      MessageAccepted; idempotent by (sender, clientMsgId). A new message goes to the
//                    update log of every member and as a newMessage push to every signed-in connection
//                    of every member, the sender's own included (the client's echo).
//   sync             UpdateBatch pages of syncPageSize updates after lastUpdateId, with nextCursor,
//                    hasMore and the presence of the accounts the user shares a chat with.
//   updateReadState  UpdateReadStateAck; a raised mark logs and pushes (updateBatch) a READ_STATE
//                    update to every member.
//   getMessages      MessagePage: before/after a seq, by seqs, or with threadSeq the thread's comments
//                    (the messages replying to that seq), at most 100.
//   getChatMembers   MemberList of the chat's members with their accounts; members hidden from the
//                    list are left out, except the asker.
//   getFile          FileDownload of a file attached in one of the user's chats (NOT_FOUND otherwise or
//                    when expired); openedAtMs is echoed, which takes the explicit-open report.
//                    Files of the media store carry their downloadUrl; the uploader may ask for its own.
//   uploadFile, verifiedMedia, mediaUploadStatusRequest, completeMediaUpload, abortMediaUpload
//                    the media store (loopback_media.h, reached through mediaStore()): the verified
//                    negotiation, single and multipart PUT and GET on its own 127.0.0.1 port, expiry.
//   activeConferenceRequest  ActiveConference of a chat of the asker's: the preview of the group
//                    call running there (placed by a member or by setActiveConference), else without;
//                    NOT_IMPLEMENTED unless conference admission is on.
//   setChatAutoDelete ok; 0 or 3600 to 2592000 s (else BAD_REQUEST); in groups the right to edit the
//                    profile, in channels administrators (else FORBIDDEN). Members hear CHAT_UPDATED; a
//                    message older than the period is deleted for everyone (MESSAGE_UPDATED, deleted, no
//                    content) at its time on core::Clock or with the first request after it.
//   listCalls        CallHistory of the asker's calls, newest first, at most `limit` (0: 50, at most
//                    200), only missed incoming ones with missedOnly. Calls are filed by fileCall.
//   setChatMute      ok; the asker's mute of a chat it is a member of (else NOT_FOUND / FORBIDDEN):
//                    -1 no end, 0 unmutes, a unix time; earlier than -1 is BAD_REQUEST.
//   getNotificationPrefs / setNotificationPrefs   the asker's whole preferences (all on until set).
//   listChatNotifyRules / setChatNotifyRule       the asker's per-chat rules; a request without a rule
//                    removes the chat's rule; members only.
//   listChats, getOrCreatePrivateChat, getOrCreateFavorites, listSessions,
//   revokeSession, revokeOtherSessions, callIceConfigRequest; diagEvent and crashReport → ok.
//   emoji sets       createEmojiSet, addEmoji, publishEmojiSet, installEmojiSet, getEmojiSet →
//                    emojiSetEvent (the set as this user sees it); renameEmojiSet, deleteEmoji,
//                    uninstallEmojiSet → ok; listEmojiSets "mine" / "installed" / "published" →
//                    emojiSetList. Everyone has the default set (id 1, isDefault) installed, first;
//                    its emoji are named as the client's default emoji pictures and it cannot be
//                    uninstalled (ERROR_CODE_FORBIDDEN). Another user's set changes are FORBIDDEN;
//                    an unpublished set of someone else is NOT_FOUND, also by its install token.
//   channels         previewChannel / joinChannel by user name: public channels (a member finds their
//                    own); with joinRequestsRequired a join files a join request (requested, not
//                    joined). searchChannels: public channels whose title or @username holds the query.
//                    linkDiscussion (channel administrators, a group they administer, one channel per
//                    group) pushes CHAT_UPDATED to the members. schedulePost / listScheduledPosts /
//                    cancelScheduledPost for owner, administrators and editors (an editor withdraws only
//                    their own); a post goes out as the author's message at publishAt on core::Clock, or
//                    with the first request after it. suggestPost by any member; listSuggestedPosts /
//                    decideSuggestedPost for administrators (approved: published by the approver, with
//                    newText when given). editMessage in a channel: administrators every post, editors
//                    their own. getAdminLog (administrators' actions, newest first) and channelStats
//                    (counts from the state) for administrators.
//   deleteMessage    Ok; the sender's own everywhere, others' in groups and channels with the right to
//                    delete them. Logs and pushes MESSAGE_UPDATED (deleted, text and attachment gone)
//                    and REACTIONS without groups when it had any.
//   setReaction      Ok; one reaction per member and message (empty takes it back); logs and pushes
//                    REACTIONS with the message's whole groups to every member.
//   groups, channels createGroup (members by user name; an unknown one, or one who blocked the creator,
//                    refuses the whole group; addMember to a group refuses one who blocked the asker),
//                    createChannel (a public one needs a free address), updateGroup, deleteGroup (owner),
//                    leaveGroup (not the owner while others remain), addMember, removeMember,
//                    setMemberRights, setChannelMemberRole, setGroupBan / setChannelBan (a banned user
//                    is removed and cannot come back), list…Bans, listJoinRequests, decideJoinRequest;
//                    repeated creations with one clientMsgId answer with the first chat. Rights as the
//                    Member mask says (loopback_community_access.h); members hear of changes as
//                    CHAT_ADDED / CHAT_UPDATED / MEMBER_ADDED / MEMBER_REMOVED updates.
//   drafts           getComposerDraft / setComposerDraft: one versioned draft per account and chat
//                    (members only), the same on every device; a write on another version is a
//                    conflict answered with the server's draft. Nothing is pushed.
//   invitations      createInvite, listInvites, revokeInvite, getInvitePreview, joinByInvite: lifetime
//                    and use limit on the clock, refused with the client's known invitation texts;
//                    ownerTransferOffer / ownerTransferRespond: the offer reaches its addressee as
//                    OWNERSHIP_OFFER and lapses after 24 hours.
//   callbackQuery    ok for an inline button of a bot's message in the asker's chat (else NOT_FOUND /
//                    BAD_REQUEST); the press goes to the bot's log as CALLBACK_QUERY. Bots the service runs
//                    (loopback_bot.h) answer with a callbackAnswered push to the presser's connections.
//
// Scripting beyond the protocol:
//   addAccount / addChat / addMember / postMessage   state made directly (postMessage pushes as a send would)
//   postHistoryOnly                                   a message in the history pages only, never synced
//   requestToJoin                                     a join request filed, as a join of the chat would
//   editChat / editMessage / setOwnerOffer           changed on the server with nothing logged or pushed, as a
//                                                      client that missed the update sees it
//   messages(chat), countByClientMsgId, readState, updates(account)   what the service stored
//   setFault(kind, {Reply::silence()})                 a request kind answered otherwise (also after it took
//                                                      effect: afterApplying), for `times` requests;
//   setFault(kind, Fault::slow(300ms))                 or answered as usual, only that much later
//   setReplyDelay(kind, 500ms)                         the same: the service's own answer, as it was when asked, later
//   endpoint(i).stopListening() / resumeListening()    one endpoint refuses; endpoint(i).setHandler(kHello, …)
//                                                      overrides one request kind on one endpoint
//   setServerEpoch, setAdvertisedEndpoints, setResumePolicy, set…Lifetime, issueAccessToken,
//   answerTokenRequestAs(kTokenRefresh, otherAccount)  a broken server naming another account
//   addEmojiSet / emojiSet(id) / installedEmojiSets     emoji sets made directly, and what the service stored
//   addBot / scriptBot / postBotMessage                 bot accounts, what they say and answer (loopback_bot.h)
//   seedDemo()                                         the demo world (loopback_demo.h)
//   seedLarge({chats, messages})                       a large account's world (loopback_large_seed.h)
//   lastingState() / restoreLastingState(json)         accounts, sign-in sessions, chats, messages, update
//                                                      logs and emoji sets as JSON (loopback_state_json.h; LoopbackStateFile
//                                                      keeps them in a file)
// Time (token expiry, message times) is core::Clock, so a manual clock drives "exp".
// The service is each endpoint's fallback handler: LoopbackServer::resetHandlers() detaches it.
// Requests are answered by domain modules (loopback_modules.h) through one table keyed by the
// envelope's body case (loopback_request_table.h).

#include "devserver/loopback_bot.h"
#include "devserver/loopback_demo.h"
#include "devserver/loopback_large_seed.h"
#include "devserver/loopback_request_table.h"
#include "devserver/loopback_server.h"
#include "devserver/loopback_state.h"
#include "devserver/loopback_state_json.h"

#include "zuno/v1/envelope.pb.h"

#include <QList>
#include <QObject>
#include <QUrl>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace testsupport {

class LoopbackService : public QObject {
    Q_OBJECT
public:
    explicit LoopbackService(int endpoints = 1, QObject* parent = nullptr);
    // One endpoint per port (0: any free port); throws std::runtime_error when a port cannot be had.
    explicit LoopbackService(const QList<quint16>& ports, QObject* parent = nullptr);
    ~LoopbackService() override;

    // ---- endpoints ----
    LoopbackServer& endpoint(int index = 0) { return *_endpoints.at(size_t(index)); }
    int endpointCount() const { return int(_endpoints.size()); }
    LoopbackServer& addEndpoint(quint16 port = 0); // 0: any free port
    QUrl wsUrl(int index = 0) const { return _endpoints.at(size_t(index))->wsUrl(); }

    // ---- handshake ----
    using ResumePolicy = LoopbackState::ResumePolicy;
    void setResumePolicy(ResumePolicy policy) { _state.resumePolicy = policy; }
    void setServerEpoch(const QString& epoch) { _state.epoch = epoch; } // a new epoch reads as a server reset
    const QString& serverEpoch() const { return _state.epoch; }
    void setAdvertisedEndpoints(std::optional<QList<QUrl>> urls) { _state.advertised = std::move(urls); }
    void setIceServers(QList<zuno::v1::IceServer> servers) { _state.iceServers = std::move(servers); }
    void setCanRefreshCallIce(bool on) { _state.canRefreshCallIce = on; }
    void setConferenceAdmission(bool on) { _state.conferenceAdmission = on; }
    // Puts a running group call in the chat (its participants joined, the rest of
    // `occupied` held by nobody) that members may join; none ends the chat's call unheard.
    void setActiveConference(qint64 chatId, std::optional<zuno::v1::ConferencePreview> preview);

    // ---- accounts and tokens ----
    using NewAccount = LoopbackAccounts::NewAccount;
    qint64 addAccount(const NewAccount& fields); // throws ServiceError on a conflict or a bad field
    std::optional<zuno::v1::Account> account(qint64 accountId) const;
    void setBanned(qint64 accountId, bool banned);
    void setAccessTokenLifetime(qint64 seconds) { _state.accounts.accessLifetimeSecs = seconds; }
    void setRefreshTokenLifetime(qint64 seconds) { _state.accounts.refreshLifetimeSecs = seconds; }
    void setResumeTokenLifetime(qint64 seconds) { _state.accounts.resumeLifetimeSecs = seconds; }

    // The QR codes whose confirmations signed-in clients send here; nullptr: none.
    void setQrApprovals(QrApprovals* approvals) { _state.qrApprovals = approvals; }

    struct SignInTokens {
        QString sessionId;
        QString accessToken;
        QString refreshToken;
        QString resumeToken;
    };
    // A sign-in made elsewhere (another device, a QR login): its tokens, as a client would hold them.
    SignInTokens signIn(qint64 accountId);
    // A correctly signed access token of the session with this expiry (past ones too).
    QString issueAccessToken(const QString& sessionId, const QDateTime& expiresAt) const;
    void revokeSession(const QString& sessionId); // its connections are signed out
    QStringList activeSessions(qint64 accountId) const { return _state.activeSessions(accountId); }
    // Until cleared (nullopt), tokenAuth or tokenRefresh is answered with an AuthResult of
    // this other account, and nothing is signed in or rotated.
    void answerTokenRequestAs(zuno::v1::Envelope::BodyCase request, std::optional<qint64> accountId);

    // ---- chats and messages ----
    // Private: two members; favourites: one; groups and channels: the first is the owner.
    qint64 addChat(zuno::v1::ChatType type, const QList<qint64>& members, const QString& title = {});
    void addMember(qint64 chatId, qint64 accountId, quint64 rights = 0);
    // As if the sender's own client had sent it: stored, logged and pushed.
    zuno::v1::Message postMessage(qint64 chatId, qint64 senderId, const QString& text,
                                  const QString& clientMsgId = {});
    // Only in the chat's history, in nobody's update log: what a new device's sync leaves
    // for the history pages (as with old messages on a real server).
    zuno::v1::Message postHistoryOnly(qint64 chatId, qint64 senderId, const QString& text);
    QList<zuno::v1::Message> messages(qint64 chatId) const; // in seq order
    // Silent changes: nothing is logged or pushed. The chat's id and a message's chat and seq stay.
    void editChat(qint64 chatId, const std::function<void(zuno::v1::Chat&)>& edit);
    // The chat as stored now reaches every member as CHAT_UPDATED (after an editChat, say).
    void announceChat(qint64 chatId);
    void editMessage(qint64 chatId, qint64 seq, const std::function<void(zuno::v1::Message&)>& edit);
    // The offer the chat listing shows its addressee (`to_account`); none withdraws it.
    void setOwnerOffer(qint64 chatId, std::optional<zuno::v1::OwnerTransferOffer> offer);
    int countByClientMsgId(qint64 chatId, const QString& clientMsgId) const;
    // As if the account had asked to join a chat that admits by decision (LoopbackState::requestToJoin).
    bool requestToJoin(qint64 chatId, qint64 accountId);
    std::optional<zuno::v1::ReadState> readState(qint64 chatId, qint64 accountId) const;

    // ---- emoji sets ----
    static constexpr qint64 kDefaultEmojiSetId = LoopbackEmojiSets::kDefaultSetId;
    struct NewEmoji {
        QString fileId;
        QString name;
    };
    // As if the owner had made and filled it (and published it, when asked); its id.
    qint64 addEmojiSet(qint64 ownerId, const QString& name, const QList<NewEmoji>& emoji = {}, bool published = false);
    std::optional<zuno::v1::EmojiSet> emojiSet(qint64 setId) const; // as stored, without a viewer's fields
    QList<qint64> installedEmojiSets(qint64 accountId) const;         // the default set first

    // ---- bots (loopback_service_bots.cpp) ----
    // A bot account (password unknown: nobody signs in as it); silent until scripted.
    qint64 addBot(const QString& username, const QString& displayName);
    // What the bot says and answers from now on (loopback_bot.h).
    void scriptBot(qint64 botId, LoopbackBot script);
    // As if the bot had sent it: stored, logged and pushed.
    zuno::v1::Message postBotMessage(qint64 chatId, qint64 botId, const QString& text,
                                     const zuno::v1::Keyboard& keyboard);

    // ---- call history and notification settings (loopback_service_notify.cpp) ----
    using FinishedCall = LoopbackCallHistory::FinishedCall;
    // Filed in the caller's and every callee's history, as call handling files its calls; the call id.
    qint64 fileCall(const FinishedCall& call);
    // What listCalls answers the account (newest first).
    QList<zuno::v1::CallHistoryEntry> callHistory(qint64 accountId) const;
    // 0 when the account has not muted the chat, -1 when muted with no end.
    qint64 chatMutedUntil(qint64 accountId, qint64 chatId) const;
    zuno::v1::NotificationPrefs notificationPrefs(qint64 accountId) const;
    std::vector<zuno::v1::ChatNotifyRule> chatNotifyRules(qint64 accountId) const;

    // ---- update log and sync ----
    const LoopbackChats::UpdateLog& updates(qint64 accountId) const { return _state.chats.updates(accountId); }
    qint64 lastUpdateId(qint64 accountId) const { return _state.chats.lastUpdateId(accountId); }
    void setSyncPageSize(int size) { _state.syncPageSize = qMax(1, size); }

    // ---- faults ----
    struct Fault {
        Reply reply;               // what the client gets instead of the service's answer
        int times = -1;            // requests it applies to; -1 until cleared
        bool afterApplying = false; // the request still takes effect first (a reply lost after the commit)
        // The service's own answer, only later by reply.delay (reply's content is unused): a slow server.
        bool ownAnswerDelayed = false;
        static Fault slow(std::chrono::milliseconds delay, int times = -1) {
            return {Reply::ok().delayed(delay), times, false, true};
        }
    };
    void setFault(zuno::v1::Envelope::BodyCase request, Fault fault);
    void clearFault(zuno::v1::Envelope::BodyCase request) { _faults.erase(request); }
    void clearFaults() { _faults.clear(); }
    // The service answers requests of this kind as usual but `delay` of app time later (the
    // manual clock's, in tests), for `times` requests (-1: until cleared).
    void setReplyDelay(zuno::v1::Envelope::BodyCase request, std::chrono::milliseconds delay, int times = -1) {
        setFault(request, Fault::slow(delay, times));
    }
    void clearReplyDelay(zuno::v1::Envelope::BodyCase request) { clearFault(request); }

    // ---- chat folders ----
    zuno::v1::ChatTabsResult chatTabs(qint64 accountId) const { return _state.chatTabs.read(accountId); }
    int chatTabConflicts() const { return _state.chatTabs.conflicts(); }

    // ---- composer drafts ----
    zuno::v1::ComposerDraftResult draft(qint64 accountId, qint64 chatId) const {
        return _state.drafts.read(accountId, chatId);
    }
    int draftConflicts() const { return _state.drafts.conflicts(); }

    // ---- connections ----
    int signedInConnections(qint64 accountId) const { return _state.signedInConnections(accountId); }

    // ---- requests ----
    // The kinds a module answers; any other is ERROR_CODE_NOT_IMPLEMENTED.
    std::vector<zuno::v1::Envelope::BodyCase> requestKinds() const { return _requests.kinds(); }

    // ---- the media store (loopback_media.h) ----
    std::shared_ptr<LoopbackMediaStore> mediaStore() const { return _state.media; }

    // ---- the demo world and what outlives the process ----
    DemoSeedResult seedDemo();
    LargeSeedResult seedLarge(const LargeSeed& seed); // loopback_large_seed.h
    QByteArray lastingState() const;
    LastingStateCopy lastingCopy() const { return LastingStateCopy(_state); } // to write elsewhere
    // What a journal of the changes compares (loopback_state_journal.h).
    const LoopbackState& lastingSource() const { return _state; }
    // Throws StateFileError, and nothing changes, when the document cannot be taken whole.
    void restoreLastingState(QByteArray json);
    void restoreLastingState(const QJsonObject& root); // the document's tree

Q_SIGNALS:
    // A request was answered or the state scripted: what lasts may have changed.
    void stateTouched();

private:
    void _attach(LoopbackServer& server);
    Reply _handle(LoopbackServer& server, const LoopbackServer::Request& request);
    void _scheduleFlush();
    void _flushPushes();

    // Declared before the endpoints: the endpoints go first, while the state their callbacks reach is whole.
    LoopbackState _state;
    RequestTable _requests;
    std::vector<std::unique_ptr<LoopbackServer>> _endpoints;
    std::map<zuno::v1::Envelope::BodyCase, Fault> _faults;
    bool _flushQueued = false;
};

} // namespace testsupport
