#pragma once

#include "core/connectivity.h"
#include "domain/media_kind.h"
#include "session/calls_link/call_link.h"
#include "session/community/community_options.h"
#include "session/local_search.h"
#include "session/messages/poll_options.h"
#include "session/session_state.h"

#include "zuno/v1/model.pb.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QDateTime;

namespace zuno {

// Named here by pointer, reference or in declarations only: their headers stay
// with the sources that use them.
namespace v1 {
class AdminLog;
class CallbackAnswered;
class CallHistoryEntry;
class ChannelBanInfo;
class ChannelPreview;
class ChatNotifyRule;
class DeviceInfo;
class EmojiSetList;
class InviteList;
class InvitePreview;
class JoinRequestInfo;
class MessagePage;
class NotificationPrefs;
class OwnerTransferOffer;
class QrLoginPreview;
class ScheduledPostInfo;
class SessionInfo;
class SuggestedPostInfo;
class TaskHistory;
enum ChannelRole : int;
enum MemberAction : int;
} // namespace v1

class AttachmentMedia;
class AttachmentRelay;
class AttachmentUploader;
class AvatarSource;
class ChatTabs;
class ComposerDrafts;
class DesktopAlerts;
class LocalDb;
class PrefsZunoStore;
class SecureVault;
class ZunoConnection;
enum class SendStatus;
struct AccountSearchResult;
struct AccountSettingsView;
struct BlockedUser;
struct BytesUpload;
struct ChannelJoin;
struct ChatEntry;
struct ChatListRow;
struct ChatMemberInfo;
struct ConversationCandidate;
struct ExpiredMediaContext;
struct InstallEmojiSetOptions;
struct NotifyDecision;
struct OutboxItem;
struct PendingMediaSend;
struct PostContent;
struct ProfileChange;

// What a sign-in asks of the server besides the credentials.
struct AuthenticateOptions {
    std::optional<QString> nickname;
    std::optional<QString> username;
    std::optional<QString> displayName;
    bool register_ = false;
};

// The one client session: it restores the stored sign-in, owns the account's
// local database and the server connection, and holds the read model that
// every screen queries. Screens connect to `changed()` and query again, or
// follow the per-chat signals to update only what changed.
class ZunoSession : public QObject, public CallSignaling {
    Q_OBJECT
public:
    struct Private;

    ZunoSession(std::unique_ptr<PrefsZunoStore> store, SecureVault& vault, QObject* parent = nullptr);
    ~ZunoSession() override;

    // A session over the process-wide vault; start-up then calls restore().
    static QCoro::Task<std::unique_ptr<ZunoSession>> withPrefs();
    static QStringList defaultEndpoints();
    // The device as sign-in requests describe it.
    static QCoro::Task<v1::DeviceInfo> collectDeviceInfo();
    // The local UTC offset now, "+03:00" / "-05:30".
    static QString _tzOffset();

    // ---- lifecycle ----
    // Restores the stored sign-in, opens its database, loads the model, starts.
    QCoro::Task<> restore();
    // The same, but it completes once the chat list's rows are in (each chat's
    // newest message and the unread counts), so they can be painted at once; the
    // rest of the stored history waits for loadStoredHistory(), which also starts
    // the connection.
    QCoro::Task<> restoreChatListFirst();
    // What restoreChatListFirst() left out, read off the event loop and added a
    // slice per turn, each told with its chats and rows as any other change is
    // (no modelReset); on the turn after the last the session starts. Returns at
    // once; nothing when nothing is left out or the load is under way.
    void loadStoredHistory();
    // From restoreChatListFirst() until that start.
    bool storedHistoryPending() const;
    // Starts a loop pass unless online or a reconnect is already scheduled.
    void start();
    // Signs out completely; always completes locally.
    QCoro::Task<> logout();
    // Ends this sign-in's session at the server (at most 3 s; errors ignored)
    // and leaves everything local as it is: for a quit whose sign-in could not
    // be remembered, so no server session outlives the run.
    QCoro::Task<> endServerSession();
    // Logs in (or registers) on a fresh connection and brings the session online.
    QCoro::Task<> authenticate(std::optional<QString> email, QString password, QString serverUrl,
                               AuthenticateOptions options = {});
    // Signs in with tokens obtained elsewhere; returns the signed-in account.
    QCoro::Task<v1::Account> loginWithTokens(QString accessToken, QString refreshToken, QString serverUrl);
    // The app shell reports every connectivity change here.
    void connectivityChanged(const ConnectivityResults& results);
    // The app is back in the foreground: reconnect soon when offline.
    void networkCameBack();
    // One catch-up sync while online, so presence is current; never fails.
    QCoro::Task<> _refreshPresenceOnce();
    // The root view has gone: nothing is notified afterwards.
    void dispose();
    // The call engine registers here; nullptr unregisters it.
    void setCallEvents(CallEvents* events);
    ZunoConnection* signalingConnection() const override;

    // ---- state ----
    SessionState state() const;
    ZunoConnection* connection() const;
    LocalDb* localDb() const;
    const std::optional<v1::Account>& account() const;
    std::optional<qint64> myAccountId() const;
    // The best endpoint, none when the list is empty.
    std::optional<QString> url() const;
    // None without a stored sign-in; else its first URL ("" when it has none).
    std::optional<QString> savedServerUrl() const;
    // A sign-in is stored but its tokens do not open with the secure store this
    // start reaches (missing, locked or another one): it is kept, untouched, for
    // a start that can, and this one starts signed out.
    bool storedSignInOutOfReach() const;
    bool isOnline(qint64 accountId) const;
    qint64 generation() const;
    std::optional<quint64> modelToken() const;
    const std::vector<OutboxItem>& outbox() const;
    const std::vector<OutboxItem>& failedItems() const;
    // Without a working secret store unsent messages live in memory only and
    // would not survive a restart; the user is told.
    bool outboxKeptInMemory() const;
    // What arrived is not all in the local database yet: it refuses writes (another
    // program holds the file, or the disk is full). Held in memory meanwhile and
    // stored once it takes writes again; changed() tells when this flips.
    bool localStoreBehind() const;
    // Throws StateError "нет соединения" unless a connection is adopted and online.
    void _requireConn() const;

    // ---- read model queries (valid until the next change notification) ----
    const v1::Chat* chatOf(qint64 chatId) const;
    const v1::Account* peerOf(qint64 chatId) const;
    std::optional<QString> chatTitle(qint64 chatId) const;
    v1::ChatType chatTypeOf(qint64 chatId) const;
    std::optional<QString> avatarFileIdOf(qint64 chatId) const;
    quint32 chatAutoDeleteAfter(qint64 chatId) const;
    std::optional<qint64> pinnedOf(qint64 chatId) const;
    const v1::Message* cachedMessage(qint64 chatId, qint64 seq) const;
    const v1::MessageReactions* reactionsOf(qint64 chatId, qint64 seq) const;
    const v1::ChannelPostMeta* postMeta(qint64 chatId, qint64 seq) const;
    const v1::PollResults* pollResultsOf(qint64 chatId, qint64 seq) const;
    const v1::TaskListSnapshot* taskListOf(qint64 chatId, qint64 seq) const;
    const v1::LocationSnapshot* locationOf(qint64 chatId, qint64 seq) const;
    const std::vector<ChatMemberInfo>* cachedMembers(qint64 chatId) const;
    const ChatMemberInfo* memberOf(qint64 chatId, qint64 accountId) const;
    bool isChatMuted(qint64 chatId) const;
    bool isChatHidden(qint64 chatId) const;
    std::optional<SendStatus> statusOf(const QString& clientMsgId) const;
    const v1::ReplyKeyboardMarkup* replyKeyboardFor(qint64 chatId) const;
    // The chat's rows in display order; rebuilt only after the chat changed.
    const std::vector<ChatEntry>& messagesOf(qint64 chatId) const;
    std::vector<ChatListRow> chatsList() const;
    // One chat's row of chatsList(), without building the others; none when the list does not show it.
    std::optional<ChatListRow> chatRow(qint64 chatId) const;
    int unreadCount(qint64 chatId) const;
    // The unread count of every chat in the chat list that is not muted.
    int unreadOutsideMuted() const;
    // The unread count of every chat in the chat list, muted ones included.
    int unreadInChatList() const;
    // Names of members typing now; re-notifies once 6 s later so lapsed names go.
    QStringList typingNames(qint64 chatId);
    qint64 missedSeenMs() const;
    const std::optional<QList<v1::Account>>& cachedContacts() const;
    qint64 contactsVersion() const;
    // The last answer of a bot to an inline-button press, until the model resets.
    const std::optional<v1::CallbackAnswered>& callbackAnswer() const;
    // How many answers came so far: a screen tells a new answer from the one it handled.
    quint64 callbackAnswerCount() const;
    const std::vector<QString>& expiredFileIds() const;
    // Chats by title and messages by text in the local database and the model;
    // synchronous, never fails (the search screen calls it on every keystroke).
    LocalSearchResult searchLocal(const QString& query) const;

    // ---- local-only marks ----
    void toggleReplyKeyboard(qint64 chatId);
    void hideChatLocally(qint64 chatId);
    void unhideChatLocally(qint64 chatId);

    // ---- the outbox ----
    struct EnqueueOptions {
        std::optional<qint64> replyTo;
        v1::MessageKind kind = v1::MESSAGE_KIND_TEXT;
        std::optional<v1::Attachment> attachment;
    };
    // The new client message id; the item's first write runs in the background.
    QString enqueueMessage(qint64 chatId, QString text, EnqueueOptions options);
    QString enqueueMessage(qint64 chatId, QString text) { return enqueueMessage(chatId, std::move(text), {}); }
    // Completes once the item is stored; a refused write removes it and fails.
    QCoro::Task<QString> enqueueMessageDurable(qint64 chatId, QString text, std::vector<v1::Entity> entities = {},
                                               std::optional<qint64> replyTo = std::nullopt);
    void resend(const QString& clientMsgId);
    // Copies of a cached message with an attribution line, one new outbox item per
    // target (in their order); their client message ids.
    QCoro::Task<QList<QString>> forwardToChats(QList<qint64> targets, qint64 sourceChatId, qint64 seq);
    // "mention" entities for the @mentions of the chat's cached members in `text`.
    std::vector<v1::Entity> buildMentionEntities(qint64 chatId, const QString& text) const;
    // Until the outbox is empty, at most 60 s; never fails.
    QCoro::Task<> waitOutboxDrained();

    // ---- media messages (session_attachments.cpp) ----
    // The media pipeline that uploads attachments and fetches forwarded ones;
    // not owned, nullptr unregisters. Until one is set, media items wait.
    void setMediaPipeline(AttachmentUploader* uploader, AttachmentRelay* relay);
    // Stores the picked file and queues its message (shown at once as sending);
    // the new client message id once the item is stored. AttachmentTooLargeError
    // for an empty file or one over 100 MiB.
    QCoro::Task<QString> enqueuePendingMedia(PendingMediaSend send);
    // Uploads bytes in memory now (online only) and returns the attachment.
    QCoro::Task<v1::Attachment> uploadMedia(BytesUpload upload);
    // Cancels a queued media send: the message goes, its files go, the server drops the upload.
    QCoro::Task<> cancelPendingMedia(QString clientMsgId);

    // The expired view of my own message: its context, none unless the row's media
    // expired (a channel post or comment names its channel and post). Never fail.
    std::optional<ExpiredMediaContext> expiredMediaContext(const ChatEntry& row,
                                                           std::optional<qint64> channelChatId = std::nullopt,
                                                           std::optional<qint64> postSeq = std::nullopt) const;
    bool canResendExpiredMedia(const ExpiredMediaContext& context) const;
    QCoro::Task<bool> hasExpiredLocalOriginal(ExpiredMediaContext context);
    // Sends the cached original again as a new media message; its client message id.
    // StateError "Local original is unavailable" / "Media send is no longer available".
    QCoro::Task<QString> resendExpiredMedia(ExpiredMediaContext context);

    // ---- read marks and the open chat ----
    void markChatOpen(std::optional<qint64> chatId);
    void markOpenChatRead();
    // Marks everything loaded of the chat read without opening it (a notification's button).
    void markChatRead(qint64 chatId);
    std::optional<qint64> openChatId() const;
    // The desktop window's focus, reported by the app shell.
    void setAppOnScreen(bool focused);
    // Set by the push wake start before restore(): while on, every new message
    // takes the background notification path even when the app is seen.
    void setWakeMode(bool on);
    bool wakeMode() const;

    // ---- loading on demand: offline they answer false, none or the cached list ----
    // True when the page (up to 50 messages before `beforeSeq`) brought any into the model.
    QCoro::Task<bool> loadHistory(qint64 chatId, qint64 beforeSeq);
    // A channel post's comment thread in its discussion chat.
    QCoro::Task<std::optional<v1::MessagePage>> loadCommentHistory(qint64 chatId, qint64 threadSeq,
                                                                   std::optional<qint64> beforeSeq = std::nullopt);
    QCoro::Task<std::optional<std::vector<ChatMemberInfo>>> loadMembers(qint64 chatId, bool force = false);
    static v1::Account peerFromMember(const ChatMemberInfo& row);

    // ---- notification decisions ----
    // The app shell's toast service; nullptr unregisters it.
    void setDesktopAlerts(DesktopAlerts* alerts);
    const std::optional<v1::NotificationPrefs>& notificationPrefs() const;
    std::optional<NotifyDecision> notifyDecisionFor(qint64 chatId) const;
    QString memberName(qint64 chatId, qint64 accountId) const;
    static QString messagePreview(const v1::Message& message);

    // ---- media-open reports ----
    // [server URL, server epoch, account id] as JSON; none while signed out.
    std::optional<QString> mediaOpenScope() const;
    // Called by a viewer when the user really opens the file; records it once.
    std::function<void()> mediaOpenReporter(const v1::Attachment& attachment);

    // ---- permissions and chat facts ----
    bool canDeleteOthers(qint64 chatId) const;
    bool canPublishIn(qint64 chatId) const;
    bool isDiscussionOfChannel(qint64 chatId) const;

    // ---- actions: one request on the current connection, then the patch ----
    QCoro::Task<> toggleReaction(qint64 chatId, qint64 seq, QString emoji);
    QCoro::Task<> deleteMessage(qint64 chatId, qint64 seq);
    QCoro::Task<> pinMessage(qint64 chatId, qint64 seq);
    QCoro::Task<> unpinMessage(qint64 chatId);
    QCoro::Task<> reportMessage(qint64 chatId, qint64 seq, QString reason);
    QCoro::Task<> sendCallbackQuery(qint64 chatId, qint64 seq, QString callbackData);
    // Completes once the server accepted the new text; the model follows its update.
    QCoro::Task<> editMessage(qint64 chatId, qint64 seq, QString text, std::vector<v1::Entity> entities);
    QCoro::Task<> setChatAutoDelete(qint64 chatId, quint32 seconds);
    QCoro::Task<qint64> openChatByUsername(QString username);
    QCoro::Task<qint64> favoritesChatId();
    void notifyTyping(qint64 chatId);
    QCoro::Task<> loadMissingCallChat(qint64 chatId);
    // Renews the comment data of a channel's posts loaded from the local database,
    // once; nothing while offline. Fails with the request's error.
    QCoro::Task<> refreshCachedPostMeta(qint64 chatId);

    // ---- emoji sets: one request each, nothing in the read model changes ----
    // A list holding the server's default set also renews the default emoji index.
    QCoro::Task<v1::EmojiSetList> listEmojiSets(QString scope);
    QCoro::Task<v1::EmojiSetList> listEmojiSetsForPanel();
    QCoro::Task<v1::EmojiSet> getEmojiSet(QString installToken);
    QCoro::Task<v1::EmojiSet> installEmojiSet(InstallEmojiSetOptions options);
    QCoro::Task<> uninstallEmojiSet(qint64 setId);
    QCoro::Task<v1::EmojiSet> publishEmojiSet(qint64 setId);
    QCoro::Task<> renameEmojiSet(qint64 setId, QString name);
    QCoro::Task<v1::EmojiSet> addEmoji(qint64 setId, QString fileId, QString name);
    QCoro::Task<> deleteEmoji(qint64 setId, qint64 emojiId);
    QCoro::Task<v1::EmojiSet> createEmojiSet(QString name);
    // "assets/openmoji/<code>.png" for an emoji of the default set, else none.
    std::optional<QString> defaultEmojiAssetPath(const QString& fileId);

    // ---- call history, mutes and notification settings (session_calls_mutes.cpp) ----
    // Reads the server's history (at most 200 calls) into the cache and notifies; fails
    // offline, and with the service-unavailable text when the connection changed meanwhile.
    QCoro::Task<QList<v1::CallHistoryEntry>> callHistory();
    // None before the first successful read.
    const std::optional<QList<v1::CallHistoryEntry>>& cachedCallHistory() const;
    // Missed incoming calls in the cached history after the calls tab was last looked at.
    int missedCallsCount();
    void markMissedCallsSeen();
    QCoro::Task<> setChatMute(qint64 chatId, bool muted);
    // Takes a complete copy of notificationPrefs(); shown before the server answers.
    QCoro::Task<> setNotificationPrefs(v1::NotificationPrefs prefs);
    QCoro::Task<QList<v1::ChatNotifyRule>> listChatNotifyRules();
    // No rule removes the chat's rule.
    QCoro::Task<> setChatNotifyRule(qint64 chatId, std::optional<v1::ChatNotifyRule> rule);
    // ---- account, contacts, blocks and sessions ----
    QCoro::Task<QList<v1::SessionInfo>> listSessions();
    QCoro::Task<> revokeSession(QString sessionId);
    // Keeps this device's session; fails at once when its id is not known.
    QCoro::Task<> revokeOtherSessions();
    QCoro::Task<AccountSettingsView> accountSettings();
    QCoro::Task<> setAutoSessionDays(quint32 days);
    QCoro::Task<> setAutoDeletePrivateAfter(std::optional<quint32> seconds);
    // The server's answer becomes the signed-in account.
    QCoro::Task<> updateProfileEx(QString displayName, ProfileChange change);
    QCoro::Task<> updateProfileEx(QString displayName);
    QCoro::Task<> setProfilePrivacy(quint32 privacy);
    QCoro::Task<AccountSearchResult> searchAccounts(QString query, bool includeBots = false);
    QCoro::Task<v1::Account> lookupProfile(QString username);
    QCoro::Task<> qrLoginConfirm(QString token);
    QCoro::Task<v1::QrLoginPreview> qrLoginPreview(QString token);
    // The cached list once the server's was loaded, unless `refresh`.
    QCoro::Task<QList<v1::Account>> contacts(bool refresh = false);
    QCoro::Task<v1::Account> addContact(QString username);
    QCoro::Task<> removeContact(qint64 accountId);
    // Never fails; after a failed load it does not try again for 30 s.
    QCoro::Task<> ensureContactsLoaded();
    // Then the blocked users are reloaded.
    QCoro::Task<> block(QString username);
    QCoro::Task<> unblock(QString username);
    bool isContact(qint64 accountId) const;
    bool isBlocked(qint64 accountId) const;
    // In the order of the server's list.
    std::vector<BlockedUser> blockedMap() const;
    // The people one can talk to, unranked: contacts, then private chats' peers.
    std::vector<ConversationCandidate> communicationCandidates() const;
    // ---- polls, task lists and locations: the reply is the new snapshot, stored and shown at once ----
    QCoro::Task<v1::PollResults> pollVote(qint64 chatId, qint64 seq, qint32 optionIdx);
    QCoro::Task<v1::PollResults> pollAddOption(qint64 chatId, qint64 seq, QString text);
    QCoro::Task<v1::PollResults> createPoll(qint64 chatId, QString question, QList<QString> options,
                                            CreatePollOptions settings = {});
    QCoro::Task<v1::TaskListSnapshot> createTaskList(qint64 chatId, QString title, QList<QString> tasks);
    // An assignee or due time (Unix seconds) of 0 is not sent.
    QCoro::Task<v1::TaskListSnapshot> addTask(qint64 chatId, qint64 seq, QString text, qint64 assigneeId = 0,
                                              qint64 dueAtUnix = 0, QString note = {}, qint32 priority = 0);
    // `text` is the task's current text; a change of it goes in `changes.textNew`.
    QCoro::Task<v1::TaskListSnapshot> updateTask(qint64 chatId, qint64 seq, qint64 taskId, QString text,
                                                 qint32 baseVersion, TaskChanges changes = {});
    QCoro::Task<v1::TaskListSnapshot> setTaskDone(qint64 chatId, qint64 seq, qint64 taskId, bool done,
                                                  qint32 baseVersion);
    QCoro::Task<v1::TaskListSnapshot> setTaskStatus(qint64 chatId, qint64 seq, qint64 taskId, v1::TaskStatus status,
                                                    qint32 baseVersion);
    QCoro::Task<v1::TaskListSnapshot> deleteTask(qint64 chatId, qint64 seq, qint64 taskId, qint32 baseVersion);
    QCoro::Task<v1::TaskListSnapshot> closeTaskList(qint64 chatId, qint64 seq, bool closed);
    QCoro::Task<v1::TaskHistory> getTaskHistory(qint64 chatId, qint64 seq, qint64 taskId);
    QCoro::Task<v1::LocationSnapshot> sendLocation(qint64 chatId, v1::GeoPoint point);
    // Once the server took it, this device reports my position until it stops or expires.
    QCoro::Task<v1::LocationSnapshot> startLiveLocation(qint64 chatId, v1::GeoPoint point, qint32 durationSeconds);
    QCoro::Task<v1::LocationSnapshot> updateLiveLocation(qint64 chatId, qint64 seq, v1::GeoPoint point);
    QCoro::Task<v1::LocationSnapshot> stopLiveLocation(qint64 chatId, qint64 seq);
    // The cached snapshot, else the server's; none offline or when the request fails.
    QCoro::Task<std::optional<v1::PollResults>> loadPoll(qint64 chatId, qint64 seq);
    QCoro::Task<std::optional<v1::TaskListSnapshot>> loadTaskList(qint64 chatId, qint64 seq, bool force = false);
    QCoro::Task<std::optional<v1::LocationSnapshot>> loadLocation(qint64 chatId, qint64 seq);
    // Whether this device is reporting my position for that live location.
    bool sendsLiveLocation(qint64 chatId, qint64 seq) const;
    // ---- channels: joining, posts, statistics ----
    // One request each ("нет соединения" offline); a user name loses one leading "@".
    QCoro::Task<ChannelJoin> joinChannel(QString username);
    QCoro::Task<v1::ChannelPreview> previewChannel(QString username);
    QCoro::Task<std::vector<v1::Chat>> searchChannels(QString query);
    // 0 unlinks the channel's discussion group.
    QCoro::Task<> linkDiscussion(qint64 chatId, qint64 discussionChatId);
    QCoro::Task<> schedulePost(qint64 chatId, PostContent post, QDateTime publishAt);
    QCoro::Task<> cancelScheduledPost(qint64 chatId, qint64 postId);
    QCoro::Task<> suggestPost(qint64 chatId, PostContent post);
    QCoro::Task<> decideSuggestedPost(qint64 chatId, qint64 postId, bool approve, QString newText);
    // The edited post; the model has it at once.
    QCoro::Task<v1::Message> editPost(qint64 chatId, qint64 seq, QString text,
                                      std::optional<v1::Attachment> attachment = std::nullopt,
                                      bool removeAttachment = false, std::vector<v1::Entity> entities = {});
    QCoro::Task<std::vector<v1::ScheduledPostInfo>> listScheduledPosts(qint64 chatId);
    QCoro::Task<std::vector<v1::SuggestedPostInfo>> listSuggestedPosts(qint64 chatId);
    QCoro::Task<v1::AdminLog> adminLog(qint64 chatId);
    QCoro::Task<v1::ChannelStats> channelStats(qint64 chatId);

    // ---- community administration ----
    // Creating, changing and leaving groups and channels. One request each; offline
    // they fail with "нет соединения", createInvite and joinByInvite with the
    // localised service-unavailable text. User names lose one leading "@".
    // The new group's id; the chat reaches the database with the server's update.
    QCoro::Task<qint64> createGroup(QString title, QList<QString> memberUsernames,
                                    std::optional<QString> createKey = std::nullopt);
    QCoro::Task<qint64> createChannel(CreateChannelOptions options);
    QCoro::Task<> updateGroup(qint64 chatId, GroupChanges changes);
    QCoro::Task<> deleteGroup(qint64 chatId);
    QCoro::Task<> leaveGroup(qint64 chatId);
    // Member changes: afterwards the chat's member list is loaded again.
    QCoro::Task<> addGroupMember(qint64 chatId, QString username);
    QCoro::Task<> removeGroupMember(qint64 chatId, qint64 accountId);
    QCoro::Task<> setChannelMemberRole(qint64 chatId, qint64 accountId, v1::ChannelRole role);
    QCoro::Task<> setMemberRights(qint64 chatId, qint64 accountId, v1::MemberAction action,
                                  std::optional<quint64> rightsMask = std::nullopt);
    QCoro::Task<> setChannelBan(qint64 chatId, qint64 accountId, bool banned, QString reason = {});
    QCoro::Task<> setGroupBan(qint64 chatId, qint64 accountId, bool banned);
    QCoro::Task<> decideJoinRequest(qint64 chatId, qint64 accountId, bool approve);
    QCoro::Task<std::vector<v1::ChannelBanInfo>> listChannelBans(qint64 chatId);
    QCoro::Task<std::vector<v1::ChannelBanInfo>> listGroupBans(qint64 chatId);
    QCoro::Task<std::vector<v1::JoinRequestInfo>> listJoinRequests(qint64 chatId);
    QCoro::Task<v1::InviteList> listInvites(qint64 chatId);
    QCoro::Task<v1::InvitePreview> getInvitePreview(QString token);
    // The invitation link: "zuno://join/" and the token.
    QCoro::Task<QString> createInvite(qint64 chatId, InviteOptions options = {});
    QCoro::Task<> revokeInvite(qint64 chatId, QString token);
    // The joined chat's id.
    QCoro::Task<qint64> joinByInvite(QString token);
    QCoro::Task<> offerOwnership(qint64 chatId, qint64 accountId, bool stayAdmin);
    QCoro::Task<> respondOwnershipOffer(qint64 chatId, bool accept);
    // The pending ownership offer to me for the chat, unless it has lapsed; works offline.
    std::optional<v1::OwnerTransferOffer> ownershipOfferFor(qint64 chatId) const;

    // ---- received attachments (session_media.cpp) ----
    // The media pipeline's side of downloads; not owned, nullptr unregisters it.
    // Until one is set, the calls below fail with NoMediaPipelineError.
    void setAttachmentMedia(AttachmentMedia* media);
    // True when the server no longer stores the file: screens show the expired view.
    bool mediaExpired(const v1::Attachment& attachment) const;
    // The decrypted file's path in the media cache: the cached copy (also offline),
    // else one download shared by every caller of the file. Expired media fails
    // with ZunoApiError NOT_FOUND "media_expired", offline "нет соединения".
    QCoro::Task<QString> downloadAttachment(v1::Attachment attachment, std::optional<MediaKind> cacheKind = {});
    // The same, remembered per file id for the session's life once it succeeded.
    QCoro::Task<QString> attachmentFile(v1::Attachment attachment, std::optional<MediaKind> cacheKind = {});
    QCoro::Task<QByteArray> attachmentBytes(v1::Attachment attachment);
    // The server's loudness-normalised copy of an audio attachment.
    QCoro::Task<QString> downloadNormalizedAudio(v1::Attachment attachment);
    // One page of the chat's audio messages from the server; "нет соединения" offline.
    QCoro::Task<QList<v1::Message>> audioPage(qint64 chatId, qint32 limit, std::optional<qint64> afterSeq = {},
                                              std::optional<qint64> beforeSeq = {},
                                              std::optional<qint64> shuffleSeed = {});

    // ---- avatar pictures (session_avatars.cpp) ----
    // The media pipeline that caches and downloads avatar pictures; not owned,
    // nullptr unregisters it. Until one is set, fetchAvatarBytes fails.
    void setAvatarSource(AvatarSource* source);
    // The cached picture, else downloaded when online (else StateError "нет соединения");
    // none when the file has no bytes. NoAvatarSourceError without a media pipeline.
    QCoro::Task<std::optional<QByteArray>> fetchAvatarBytes(QString fileId);
    // ---- chat tabs (session_chat_tabs.cpp) ----
    // The chat folders of the current account scope (server, epoch, account). A
    // change of scope disposes the old store and makes a new one, so a holder
    // compares the store it keeps with this one. Never fails.
    ChatTabs& chatTabs();
    // ---- composer drafts (session_composer_drafts.cpp) ----
    // The drafts of the signed-in account. A change of account disposes the old
    // store and makes a new one, so a holder compares the store it keeps with
    // this one (and keeps it in a QPointer). Never fails.
    ComposerDrafts& composerDrafts();

    // The components behind this class, for tests that drive one of them.
    Private& _private() { return *d; }

Q_SIGNALS:
    // Something screens can see changed.
    void changed();
    // Every server message entering the model (new, edited, deleted, history).
    void messageChanges(const zuno::v1::Message& message);
    // Fine-grained changes for list models, emitted just before the changed()
    // that ends their batch. Chats of the chat list:
    void chatAdded(qint64 chatId);
    void chatChanged(qint64 chatId);
    void chatRemoved(qint64 chatId);
    // Server messages of a chat, by seq range (both ends included):
    void messagesAdded(qint64 chatId, qint64 fromSeq, qint64 toSeq);
    void messagesChanged(qint64 chatId, qint64 fromSeq, qint64 toSeq);
    void messagesRemoved(qint64 chatId, qint64 fromSeq, qint64 toSeq);
    // The chat's rows without a server seq (unsent, failed, service lines):
    void localRowsChanged(qint64 chatId);
    // More changed than the signals above describe (a reset, an account change):
    // every list is re-read.
    void modelReset();

private:
    std::unique_ptr<Private> d;
};

} // namespace zuno
