#pragma once

#include "core/completer.h"
#include "core/life_token.h"
#include "core/log_limit.h"
#include "protocol/api_error.h"
#include "domain/auth_rules.h"
#include "core/errors.h"
#include "core/version.h"

#include "zuno/v1/envelope.pb.h"

#include <QObject>
#include <QPointer>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QNetworkAccessManager;
class QWebSocket;

namespace zuno {

struct ConnectionClosed {
    std::optional<int> closeCode; // the server's WebSocket close code, when it sent one
};

// One long-poll answer cut into its parts, each a 32-bit little-endian length
// and that many bytes. `broken` when a length runs past the end: the parts
// before it are kept, nothing after it is read. Counted before any is used:
// more parts than one batch may hold throw TooLargeError.
struct LpParts {
    std::vector<QByteArray> parts;
    bool broken = false;
};
LpParts splitLpParts(const QByteArray& body);

// One transport life of the server connection: open, handshake, requests
// matched by id, pushes, and one `closed`. It never reconnects by itself.
class ZunoConnection : public QObject {
    Q_OBJECT
public:
    explicit ZunoConnection(QUrl url, bool longPoll = false, QObject* parent = nullptr);
    ~ZunoConnection() override;

    const QUrl& url() const { return _url; }
    bool longPoll() const { return _longPoll; }
    const std::optional<v1::HelloAck>& helloAck() const { return _helloAck; }

    QCoro::Task<v1::HelloAck> connect(std::optional<QString> resumeToken = std::nullopt);
    QCoro::Task<v1::Envelope> _call(v1::Envelope envelope, std::chrono::milliseconds timeout = std::chrono::seconds(15));
    QCoro::Task<v1::HeartbeatAck> heartbeat(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    QCoro::Task<> close();

    // Completes once, by the first of a transport failure and close().
    QCoro::Task<ConnectionClosed> closed();
    bool isClosed() const { return _closed.isCompleted(); }
    // Requests sent and not yet answered.
    int requestsInFlight() const { return int(_pending.size()); }

    static QUrl lpUrlFor(const QUrl& wsUrl);
    static constexpr qsizetype kParseAwayBytes = 256 * 1024;
    // An envelope from the server. Throws TooLargeError beyond the size cap or the
    // limits of envelope_limits (checked before parsing), DecodeError for bytes that
    // are no envelope.
    static v1::Envelope parseServerEnvelope(const QByteArray& bytes);
    QUrl _lpBase() const { return lpUrlFor(_url); }

    // ---- typed requests (one per request kind) --------------------------
    // Each builds one request, sends it through _call and yields the reply's
    // member (its empty default when the reply holds another one) or nothing.
    // A std::optional argument is sent only when given, unless noted.

    // Messages and their history.
    QCoro::Task<v1::MessageAccepted> sendMessage(qint64 chatId, QString clientMsgId, QString text,
                                                 std::optional<v1::Attachment> attachment,
                                                 QList<v1::Entity> entities, v1::MessageKind kind,
                                                 std::optional<qint64> replyToSeq = std::nullopt);
    QCoro::Task<v1::MessageUpdated> editMessage(qint64 chatId, qint64 seq, QString text,
                                                QList<v1::Entity> entities,
                                                std::optional<v1::Attachment> attachment = std::nullopt,
                                                bool removeAttachment = false);
    QCoro::Task<> deleteMessage(qint64 chatId, qint64 seq);
    QCoro::Task<> pinMessage(qint64 chatId, qint64 seq);
    QCoro::Task<> unpinMessage(qint64 chatId);
    QCoro::Task<> setReaction(qint64 chatId, qint64 seq, QString emoji);
    QCoro::Task<> sendTyping(qint64 chatId);
    QCoro::Task<> sendCallbackQuery(qint64 chatId, qint64 seq, QString callbackData);
    QCoro::Task<> reportMessage(qint64 chatId, qint64 seq, QString reason);
    struct HistoryOptions {
        std::optional<qint64> beforeSeq{};
        qint32 limit = 50;
        QList<qint64> seqs{};
        std::optional<qint64> threadSeq{};
    };
    QCoro::Task<v1::MessagePage> history(qint64 chatId); // the default options
    QCoro::Task<v1::MessagePage> history(qint64 chatId, HistoryOptions options);
    QCoro::Task<QList<v1::Message>> audioPage(qint64 chatId, std::optional<qint64> afterSeq,
                                              std::optional<qint64> beforeSeq, qint32 limit,
                                              std::optional<qint64> shuffleSeed = std::nullopt);
    QCoro::Task<v1::UpdateBatch> sync(qint64 lastUpdateId);
    QCoro::Task<v1::UpdateReadStateAck> updateReadState(qint64 chatId, qint64 deliveredSeq, qint64 readSeq);

    // Chat list, chat settings, drafts and folders.
    QCoro::Task<v1::ChatList> listChats();
    QCoro::Task<v1::PrivateChatInfo> openPrivateChat(QString peerUsername);
    QCoro::Task<qint64> getOrCreateFavorites(); // the favourites chat's id; 0 when the reply has none
    QCoro::Task<> setChatMute(qint64 chatId, qint64 mutedUntilUnix);
    QCoro::Task<> setChatAutoDelete(qint64 chatId, quint32 seconds);
    QCoro::Task<v1::ComposerDraftResult> getComposerDraft(qint64 chatId);
    // Without a draft the server's draft of the chat is removed.
    QCoro::Task<v1::ComposerDraftResult> setComposerDraft(qint64 chatId, qint64 expectedVersion,
                                                          std::optional<v1::ComposerDraft> draft);
    QCoro::Task<v1::ChatTabsResult> getChatTabs();
    QCoro::Task<v1::ChatTabsResult> setChatTabs(qint64 expectedVersion, QList<v1::ChatTab> tabs);

    // Task lists, polls and locations. The create calls make a fresh client message id each time.
    QCoro::Task<v1::TaskListSnapshot> createTaskList(qint64 chatId, QString title, QList<QString> tasks);
    QCoro::Task<v1::TaskListSnapshot> getTaskList(qint64 chatId, qint64 seq);
    // assigneeId and dueAtUnix are sent only when greater than 0.
    QCoro::Task<v1::TaskListSnapshot> addTask(qint64 chatId, qint64 seq, QString text, qint64 assigneeId,
                                              qint64 dueAtUnix, QString note, qint32 priority);
    QCoro::Task<v1::TaskListSnapshot> updateTask(qint64 chatId, qint64 seq, qint64 taskId, QString text,
                                                 qint32 baseVersion,
                                                 std::optional<qint64> assigneeId = std::nullopt,
                                                 std::optional<qint64> dueAtUnix = std::nullopt,
                                                 std::optional<QString> textNew = std::nullopt,
                                                 std::optional<QString> note = std::nullopt,
                                                 std::optional<qint32> priority = std::nullopt);
    QCoro::Task<v1::TaskListSnapshot> setTaskStatus(qint64 chatId, qint64 seq, qint64 taskId,
                                                    v1::TaskStatus status, qint32 baseVersion);
    QCoro::Task<v1::TaskListSnapshot> setTaskDone(qint64 chatId, qint64 seq, qint64 taskId, bool done,
                                                  qint32 baseVersion);
    QCoro::Task<v1::TaskListSnapshot> deleteTask(qint64 chatId, qint64 seq, qint64 taskId, qint32 baseVersion);
    QCoro::Task<v1::TaskListSnapshot> closeTaskList(qint64 chatId, qint64 seq, bool closed);
    QCoro::Task<v1::TaskHistory> getTaskHistory(qint64 chatId, qint64 seq, qint64 taskId);
    QCoro::Task<v1::PollResults> createPoll(qint64 chatId, QString question, QList<QString> options,
                                            bool anonymous, QList<qint32> correctIdx,
                                            std::optional<qint32> durationSeconds, bool multiple, bool quiz,
                                            bool suggestOptions);
    QCoro::Task<v1::PollResults> pollVote(qint64 chatId, qint64 seq, qint32 optionIdx);
    QCoro::Task<v1::PollResults> pollAddOption(qint64 chatId, qint64 seq, QString text);
    QCoro::Task<v1::PollResults> getPoll(qint64 chatId, qint64 seq);
    QCoro::Task<v1::LocationSnapshot> sendLocation(qint64 chatId, v1::GeoPoint point);
    QCoro::Task<v1::LocationSnapshot> startLiveLocation(qint64 chatId, v1::GeoPoint point, qint32 durationSeconds);
    QCoro::Task<v1::LocationSnapshot> updateLiveLocation(qint64 chatId, qint64 seq, v1::GeoPoint point);
    QCoro::Task<v1::LocationSnapshot> stopLiveLocation(qint64 chatId, qint64 seq);
    QCoro::Task<v1::LocationSnapshot> getLocation(qint64 chatId, qint64 seq);

    // Groups, members, invitations and bans.
    QCoro::Task<v1::MemberList> chatMembers(qint64 chatId);
    QCoro::Task<v1::MemberInfo> addMember(qint64 chatId, QString username);
    QCoro::Task<> removeMember(qint64 chatId, qint64 accountId);
    // An empty clientMsgId is not sent.
    QCoro::Task<v1::GroupInfo> createGroup(QString title, QList<QString> memberUsernames,
                                           std::optional<QString> clientMsgId = std::nullopt);
    QCoro::Task<v1::GroupInfo> updateGroup(qint64 chatId, std::optional<QString> avatarFileId,
                                           std::optional<QString> description,
                                           std::optional<bool> joinRequestsRequired,
                                           std::optional<QString> title, std::optional<QString> username,
                                           std::optional<QString> welcomeMessage);
    QCoro::Task<> deleteGroup(qint64 chatId);
    QCoro::Task<> leaveGroup(qint64 chatId);
    QCoro::Task<v1::InviteInfo> createInvite(qint64 chatId, std::optional<qint32> durationSeconds = std::nullopt,
                                             std::optional<qint32> maxUses = std::nullopt);
    QCoro::Task<v1::InviteList> listInvites(qint64 chatId);
    QCoro::Task<> revokeInvite(qint64 chatId, QString token);
    QCoro::Task<v1::InvitePreview> getInvitePreview(QString token);
    QCoro::Task<v1::GroupInfo> joinByInvite(QString token);
    QCoro::Task<v1::JoinRequestList> listJoinRequests(qint64 chatId);
    QCoro::Task<> decideJoinRequest(qint64 chatId, qint64 accountId, bool approve);
    QCoro::Task<> setGroupBan(qint64 chatId, qint64 accountId, bool banned); // with an empty reason
    QCoro::Task<v1::GroupBanList> listGroupBans(qint64 chatId);
    QCoro::Task<v1::MemberInfo> setMemberRights(qint64 chatId, qint64 accountId, v1::MemberAction action,
                                                std::optional<quint64> rightsMask = std::nullopt);
    QCoro::Task<> offerOwnership(qint64 chatId, qint64 accountId, bool stayAdmin);
    QCoro::Task<> respondOwnershipOffer(qint64 chatId, bool accept);

    // Channels, discovery and administration.
    QCoro::Task<v1::ChannelInfo> createChannel(QString title, std::optional<QString> clientMsgId,
                                               QString description, bool isPublic, bool joinRequestsRequired,
                                               QString username);
    QCoro::Task<v1::ChannelPreview> previewChannel(QString username);
    QCoro::Task<v1::JoinChannelResult> joinChannel(QString username);
    QCoro::Task<v1::SearchChannelsResult> searchChannels(QString query);
    QCoro::Task<v1::MemberInfo> setChannelMemberRole(qint64 chatId, qint64 accountId, v1::ChannelRole role);
    QCoro::Task<v1::MemberInfo> addChannelSubscriber(qint64 chatId, QString username);
    QCoro::Task<> setChannelBan(qint64 chatId, qint64 accountId, bool banned, QString reason);
    QCoro::Task<v1::ChannelBanList> listChannelBans(qint64 chatId);
    QCoro::Task<v1::ChannelStats> channelStats(qint64 chatId);
    QCoro::Task<v1::AdminLog> getAdminLog(qint64 chatId);
    QCoro::Task<> linkDiscussion(qint64 chatId, qint64 discussionChatId);

    // Scheduled and suggested posts.
    QCoro::Task<v1::ScheduledPostInfo> schedulePost(std::optional<v1::Attachment> attachment, qint64 chatId,
                                                    v1::MessageKind kind, QDateTime publishAt, QString text);
    QCoro::Task<v1::ScheduledPostList> listScheduledPosts(qint64 chatId);
    QCoro::Task<> cancelScheduledPost(qint64 chatId, qint64 postId);
    QCoro::Task<v1::SuggestedPostInfo> suggestPost(std::optional<v1::Attachment> attachment, qint64 chatId,
                                                   v1::MessageKind kind, QString text);
    QCoro::Task<v1::SuggestedPostList> listSuggestedPosts(qint64 chatId);
    QCoro::Task<> decideSuggestedPost(qint64 chatId, qint64 postId, bool approve, QString newText);

    // Calls. Every call starts as an audio call; participants ring only those accounts.
    QCoro::Task<v1::CallStarted> callStart(qint64 chatId, QString sdpOffer, QString installationId,
                                           std::optional<QList<qint64>> participants = std::nullopt);
    QCoro::Task<> callAccept(qint64 callId, QString sdpAnswer, QString installationId);
    QCoro::Task<> callEnd(qint64 callId,
                          v1::CallEndReason reason = v1::CallEndReason::CALL_END_REASON_UNSPECIFIED);
    QCoro::Task<> callIce(qint64 callId, QString candidate, qint64 toId);
    QCoro::Task<> callRenegotiate(qint64 callId, QString sdp, bool isAnswer, qint64 toId);
    QCoro::Task<> callMediaState(qint64 callId, bool micOn, bool screenOn, bool speaking, bool videoOn,
                                 v1::CallVideoPolicy videoPolicy);
    QCoro::Task<v1::CallInvited> callInvite(qint64 callId, QList<qint64> accounts);
    QCoro::Task<v1::CallJoined> callJoin(qint64 callId, QString installationId);
    QCoro::Task<v1::CallStateSnapshot> callState(qint64 callId);
    // Fresh from the server when the hello reply allows it, else the hello reply's own.
    QCoro::Task<QList<v1::IceServer>> callIceServers();
    QCoro::Task<v1::CallHistory> listCalls();

    // Conferences. admitConference makes a fresh attempt id on every call.
    QCoro::Task<v1::CallJoined> admitConference(qint64 callId, QString installationId,
                                                std::optional<QString> token = std::nullopt);
    // None when no conference runs or the server has no conferences (then nothing is sent).
    QCoro::Task<std::optional<v1::ConferencePreview>> activeConference(qint64 chatId);
    QCoro::Task<v1::ConferencePreview> previewConferenceLink(QString token);
    QCoro::Task<v1::ConferenceLink> createConferenceLink(qint64 callId);
    QCoro::Task<> revokeConferenceLink(qint64 callId);
    QCoro::Task<> kickConferenceMember(qint64 callId, qint64 accountId);

    // Media transfer. These fail with a state error when the reply lacks its member.
    QCoro::Task<v1::FileUpload> requestUpload(qint64 chatId, qint64 size, QString mime, QString sha256,
                                              QString operationId, bool publicFlag, QString resumeKey);
    QCoro::Task<v1::FileUpload> verifiedMedia(QString fileId, bool finishPublic = false,
                                              std::optional<QByteArray> proof = std::nullopt,
                                              std::optional<QByteArray> uploadKey = std::nullopt);
    QCoro::Task<v1::MediaUploadStatus> mediaUploadStatus(QString fileId, bool complete);
    QCoro::Task<> abortMediaUpload(QString resumeKey);
    QCoro::Task<v1::FileDownload> requestDownload(QString fileId, bool normalize = false,
                                                  std::optional<qint64> openedAtMs = std::nullopt);

    // Sign-in, profile and sessions.
    QCoro::Task<v1::AuthResult> register_(v1::DeviceInfo deviceInfo, QString displayName, QString email,
                                          QString password, QString username);
    // A missing email or nickname goes out as the empty text.
    QCoro::Task<v1::AuthResult> login(v1::DeviceInfo deviceInfo, std::optional<QString> email,
                                      std::optional<QString> nickname, QString password);
    QCoro::Task<v1::AuthResult> tokenAuth(QString accessToken);
    QCoro::Task<v1::AuthResult> tokenRefresh(QString refreshToken);
    QCoro::Task<v1::Account> updateProfileEx(QString displayName, std::optional<QString> avatarFileId = std::nullopt,
                                             std::optional<QString> bio = std::nullopt,
                                             std::optional<QString> newUsername = std::nullopt,
                                             std::optional<quint32> privacy = std::nullopt);
    QCoro::Task<v1::Account> lookupProfile(QString username);
    struct AccountSearch {
        QList<v1::Account> accounts{};
        bool queryTooShort = false;
    };
    QCoro::Task<AccountSearch> searchAccounts(QString query, bool includeBots);
    QCoro::Task<v1::ListSessionsResult> listSessions(QString currentSessionId);
    QCoro::Task<> revokeSession(QString sessionId);
    QCoro::Task<> revokeOtherSessions(QString keepSessionId);
    QCoro::Task<v1::GetAccountSettingsResult> getAccountSettings();
    struct AccountSettingsChange { // only the settings given are changed
        std::optional<quint32> autoDeletePrivateAfter{};
        std::optional<quint32> autoSessionDays{};
    };
    QCoro::Task<> setAccountSettings(AccountSettingsChange change);
    QCoro::Task<v1::QrLoginPreview> qrLoginPreview(QString token);
    QCoro::Task<> qrLoginConfirm(QString token);

    // Contacts, blocking and notifications.
    QCoro::Task<v1::Account> addContact(QString username);
    QCoro::Task<QList<v1::Account>> listContacts();
    QCoro::Task<> removeContact(qint64 accountId);
    QCoro::Task<> blockUser(QString username);
    QCoro::Task<> unblockUser(QString username);
    QCoro::Task<v1::AccountList> getBlocked();
    QCoro::Task<v1::NotificationPrefs> getNotificationPrefs();
    QCoro::Task<> setNotificationPrefs(v1::NotificationPrefs prefs);
    QCoro::Task<QList<v1::ChatNotifyRule>> listChatNotifyRules();
    // Without a rule the chat's own rule is removed.
    QCoro::Task<> setChatNotifyRule(qint64 chatId, std::optional<v1::ChatNotifyRule> rule = std::nullopt);

    // Bots and emoji sets.
    QCoro::Task<v1::MyBotsResult> myBots();
    QCoro::Task<v1::CreateBotResult> createBot(QString username, QString displayName);
    QCoro::Task<v1::RevokeBotTokenResult> revokeBotToken(qint64 botId);
    QCoro::Task<v1::EmojiSetList> listEmojiSets(QString scope);
    QCoro::Task<v1::EmojiSet> getEmojiSet(QString installToken);
    QCoro::Task<v1::EmojiSet> installEmojiSet(QString installToken, qint64 setId);
    QCoro::Task<> uninstallEmojiSet(qint64 setId);
    QCoro::Task<v1::EmojiSet> createEmojiSet(QString name);
    QCoro::Task<> renameEmojiSet(qint64 setId, QString name);
    QCoro::Task<v1::EmojiSet> publishEmojiSet(qint64 setId);
    QCoro::Task<v1::EmojiSet> addEmoji(qint64 setId, QString fileId, QString name);
    QCoro::Task<> deleteEmoji(qint64 setId, qint64 emojiId);

    // Diagnostics.
    struct DiagEvent {
        QString event{};
        QString reason{};
        QString detail{};
        QString deviceModel{};
        quint32 count = 0;
        QDateTime lastAt{};
        QString clientName = QString::fromLatin1(core::kClientName);
        QString clientVersion = QString::fromLatin1(core::kClientVersion);
    };
    QCoro::Task<> diagEvent(DiagEvent event);
    struct CrashReport {
        QString stack{};
        QDateTime occurredAt{};
        QString clientName = QStringLiteral("zuno_crash_reporter");
        QString clientVersion = QString::fromLatin1(core::kClientVersion);
        QString platform = QString::fromLatin1(client::deviceType);
    };
    QCoro::Task<> crashReport(CrashReport report);

Q_SIGNALS:
    // Push envelopes (request id 0) in arrival order. Call pushes that come
    // before the first connection to this signal are held and replayed to it.
    void pushes(const zuno::v1::Envelope& push);
    // Emitted once, with the same value `closed()` yields.
    void closedNotified(const zuno::ConnectionClosed& info);

protected:
    void connectNotify(const QMetaMethod& signal) override;

private:
    // Alive while the connection is; coroutines check it after every await.

    QCoro::Task<v1::HelloAck> _handshake(v1::Hello hello);
    void _subscribe(QWebSocket* socket);
    // An envelope as parsed, or why it was not.
    struct Parsed {
        v1::Envelope envelope;
        std::exception_ptr failure;
    };
    static Parsed _parse(const QByteArray& bytes);
    void _onData(const QByteArray& bytes); // throws as parseServerEnvelope does, but for a refused envelope
    void _onParsed(const QByteArray& bytes, Parsed parsed); // the same for an envelope parsed already
    // An envelope beyond the limits of envelope_limits fails the request it answers.
    void _refuse(const QByteArray& bytes, std::exception_ptr failure);
    void _dispatch(v1::Envelope envelope);
    // A frame of kParseAwayBytes or more is parsed on the thread pool (ten thousand
    // chats of a listing took longer than a frame to decode); the frames behind it
    // wait for it, so every frame is still taken in the order it came.
    void _onSocketFrame(const QByteArray& bytes);
    void _takeFrame(const QByteArray& bytes, Parsed* parsed);
    void _takeArrivals();
    void _fail(std::exception_ptr failure);
    void _failPending(std::exception_ptr failure);
    void _publish(const v1::Envelope& push);
    void _bufferEarlyPush(v1::Envelope push);
    void _onFirstListener();
    void _replayEarlyPushes();
    void _completeClosed(ConnectionClosed info);
    static void _count(const v1::Envelope& envelope, qsizetype bytes);

    // Long polling.
    QCoro::Task<v1::HelloAck> _connectLp(v1::Hello hello);
    QCoro::Task<v1::Envelope> _lpPost(v1::Envelope envelope, std::chrono::milliseconds timeout);
    QCoro::Task<> _pollLoop();
    QCoro::Task<> _closeLp();

    const QUrl _url;
    const bool _longPoll;
    std::optional<v1::HelloAck> _helloAck;

    core::LifeToken _life;

    QWebSocket* _socket = nullptr;          // owned; none before connect and after a failure or close
    std::vector<QMetaObject::Connection> _socketSubscription;
    bool _closeFrameSeen = false;
    qint64 _requestCounter = 0;
    std::map<qint64, core::Completer<v1::Envelope>> _pending;
    core::LogLimit _refusalLog;

    struct Arrival;
    std::deque<std::shared_ptr<Arrival>> _arrivals; // frames behind one being parsed away, in order

    std::vector<v1::Envelope> _earlyPushes; // at most 32
    bool _listened = false;
    bool _replayQueued = false;
    core::Completer<ConnectionClosed> _closed;

    QNetworkAccessManager* _http = nullptr; // long polling only
    QByteArray _lpSessionId;
    bool _lpStop = false;
    bool _lpFailed = false; // after _fail nothing more is posted
};

} // namespace zuno

Q_DECLARE_METATYPE(zuno::v1::Envelope)
Q_DECLARE_METATYPE(zuno::ConnectionClosed)
