#pragma once

#include "core/clock.h"
#include "core/connectivity.h"
#include "session/call_link.h"
#include "session/chat_entry.h"
#include "store/outbox_item.h"
#include "session/read_model.h"
#include "session/session_state.h"
#include "store/prefs_store.h"

#include "zuno/v1/auth.pb.h"
#include "zuno/v1/envelope.pb.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace core {
template <typename T>
class Completer;
}

namespace zuno {

class LocalDb;
class SecureVault;
class ZunoConnection;

// The one client session: it restores the stored sign-in, owns the account's
// local database, the server connection and the call engine, and holds the
// read model that every screen queries. Screens connect to `changed()` and
// query again on every emission.
// What a sign-in asks of the server besides the credentials.
struct AuthenticateOptions {
    std::optional<QString> nickname;
    std::optional<QString> username;
    std::optional<QString> displayName;
    bool register_ = false;
};

class ZunoSession : public QObject, public CallSignaling {
    Q_OBJECT
public:
    ZunoSession(std::unique_ptr<PrefsZunoStore> store, SecureVault& vault, QObject* parent = nullptr);
    ~ZunoSession() override;

    // A session over the process-wide vault; start-up then calls restore().
    static QCoro::Task<std::unique_ptr<ZunoSession>> withPrefs();

    // Restores the stored sign-in, opens its database, loads the model, starts.
    QCoro::Task<> restore();
    // Starts a loop pass unless online or a reconnect is already scheduled.
    void start();
    // Signs out completely; always completes locally.
    QCoro::Task<> logout();
    // Logs in (or registers) on a fresh connection and brings the session online.
    QCoro::Task<> authenticate(std::optional<QString> email, QString password, QString serverUrl,
                               AuthenticateOptions options = {});
    // Signs in with tokens obtained elsewhere; returns the signed-in account.
    QCoro::Task<v1::Account> loginWithTokens(QString accessToken, QString refreshToken, QString serverUrl);
    // The app shell reports every connectivity change here.
    void connectivityChanged(const ConnectivityResults& results);
    // The app is back in the foreground: reconnect soon when offline.
    void networkCameBack();

    // The device as sign-in requests describe it.
    static QCoro::Task<v1::DeviceInfo> collectDeviceInfo();
    // The local UTC offset now, "+03:00" / "-05:30".
    static QString _tzOffset();
    // The wait before reconnect (or send retry) attempt `attempt`, jittered by the session's random source.
    std::chrono::milliseconds _backoff(qint64 attempt);
    // The root view has gone: nothing is notified afterwards.
    void dispose();

    SessionState state() const { return _state; }
    // The call engine registers here; nullptr unregisters it.
    void setCallEvents(CallEvents* events) { _callEvents = events; }
    ZunoConnection* signalingConnection() const override;
    ZunoConnection* connection() const { return _connection.get(); }
    LocalDb* localDb() const { return _db.get(); }
    const std::optional<v1::Account>& account() const { return _account; }
    std::optional<qint64> myAccountId() const;
    // The best endpoint, none when the list is empty.
    std::optional<QString> url() const;
    // None without a stored sign-in; else its first URL ("" when it has none).
    std::optional<QString> savedServerUrl() const;
    bool isOnline(qint64 accountId) const { return _model.onlineAccounts.contains(accountId); }
    qint64 generation() const { return _generation; }
    std::optional<quint64> modelToken() const { return _modelToken; }
    const std::vector<OutboxItem>& outbox() const { return _outbox; }
    const std::vector<OutboxItem>& failedItems() const { return _failedItems; }

    // Throws StateError "нет соединения" unless a connection is adopted and online.
    void _requireConn() const;

    static QStringList defaultEndpoints();

    // ---- read model queries (valid until the next change notification) ----
    const v1::Chat* chatOf(qint64 chatId) const { return _model.chatOf(chatId); }
    const v1::Account* peerOf(qint64 chatId) const { return _model.peerOf(chatId); }
    std::optional<QString> chatTitle(qint64 chatId) const { return _model.chatTitle(chatId); }
    v1::ChatType chatTypeOf(qint64 chatId) const { return _model.chatTypeOf(chatId); }
    std::optional<QString> avatarFileIdOf(qint64 chatId) const { return _model.avatarFileIdOf(chatId); }
    quint32 chatAutoDeleteAfter(qint64 chatId) const { return _model.chatAutoDeleteAfter(chatId); }
    std::optional<qint64> pinnedOf(qint64 chatId) const { return _model.pinnedOf(chatId); }
    const v1::Message* cachedMessage(qint64 chatId, qint64 seq) const { return _model.cachedMessage(chatId, seq); }
    const v1::MessageReactions* reactionsOf(qint64 chatId, qint64 seq) const { return _model.reactionsOf(chatId, seq); }
    const v1::ChannelPostMeta* postMeta(qint64 chatId, qint64 seq) const { return _model.postMeta(chatId, seq); }
    const v1::PollResults* pollResultsOf(qint64 chatId, qint64 seq) const { return _model.pollResultsOf(chatId, seq); }
    const v1::TaskListSnapshot* taskListOf(qint64 chatId, qint64 seq) const { return _model.taskListOf(chatId, seq); }
    const v1::LocationSnapshot* locationOf(qint64 chatId, qint64 seq) const { return _model.locationOf(chatId, seq); }
    const std::vector<ChatMemberInfo>* cachedMembers(qint64 chatId) const { return _model.cachedMembers(chatId); }
    const ChatMemberInfo* memberOf(qint64 chatId, qint64 accountId) const { return _model.memberOf(chatId, accountId); }
    bool isChatMuted(qint64 chatId) const { return _model.isChatMuted(chatId); }
    bool isChatHidden(qint64 chatId) const { return _model.isChatHidden(chatId); }
    std::optional<SendStatus> statusOf(const QString& clientMsgId) const { return _model.statusOf(clientMsgId); }
    const v1::ReplyKeyboardMarkup* replyKeyboardFor(qint64 chatId) const { return _model.replyKeyboardFor(chatId); }
    std::vector<ChatEntry> messagesOf(qint64 chatId) const;
    std::vector<ChatListRow> chatsList() const;
    int unreadCount(qint64 chatId) const { return _model.unreadCount(chatId, myAccountId()); }
    // Names of members typing now; re-notifies once 6 s later so lapsed names go.
    QStringList typingNames(qint64 chatId);
    qint64 missedSeenMs() const { return _missedSeenMs; }
    const std::optional<QList<v1::Account>>& cachedContacts() const { return _cachedContacts; }
    qint64 contactsVersion() const { return _contactsVersion; }

    // ---- local-only marks ----
    void toggleReplyKeyboard(qint64 chatId);
    void hideChatLocally(qint64 chatId);
    void unhideChatLocally(qint64 chatId);

    // The read model itself, for the session's own writers and tests.
    ReadModel& _readModel() { return _model; }
    const ReadModel& _readModel() const { return _model; }

Q_SIGNALS:
    // Something screens can see changed.
    void changed();
    // Every server message entering the model (new, edited, deleted, history).
    void messageChanges(const zuno::v1::Message& message);

private:
    void _notify();
    void _setState(SessionState state, bool notify = true);
    // Makes `account` the signed-in one; state kept for another account is dropped.
    void _setAccount(std::optional<v1::Account> account);
    void _enterAccountScope(std::optional<qint64> accountId);

    QCoro::Task<> _openLocalDb();
    void _restoreMutes();
    void _loadFromLocalDb();
    void _resetLifecycle();
    void _clearModel();
    // Starts one connection loop pass (not awaited).
    void _beginLoopPass(qint64 generation);

    // ---- connection loop (session_loop.cpp) ----
    QCoro::Task<> _loop(qint64 generation);
    QString _chooseEndpoint();
    // Makes `connection` current; the completer completes when its life ends.
    std::shared_ptr<core::Completer<bool>> _adopt(std::unique_ptr<ZunoConnection> connection);
    QCoro::Task<> _watchLife(QPointer<ZunoConnection> connection, std::shared_ptr<core::Completer<bool>> life);
    void _endPass(const QPointer<ZunoConnection>& connection, bool longPoll, qint64 lifeStartMs, bool retired);
    void _scheduleReconnect();
    QCoro::Task<> _armReconnect(qint64 token, qint64 generation, qint64 delayMs);
    void _startHeartbeat(ZunoConnection* connection);
    QCoro::Task<> _heartbeatOnce(QPointer<ZunoConnection> connection, std::shared_ptr<int> failures);
    void _startPresenceRefresh(ZunoConnection* connection);
    QCoro::Task<> _refreshPresenceOnce();
    void _startDiagFlush(ZunoConnection* connection);
    static QCoro::Task<> _flushDiagnostics(QPointer<ZunoConnection> connection);
    void _noteWsFlap(bool longPoll, qint64 lifeStartMs);
    void _adoptServerEndpoints(const v1::HelloAck& ack);
    void _promoteEndpoint(const QString& url);
    void _persistAuthUrls();
    QCoro::Task<> _applyServerEpoch(std::optional<v1::HelloAck> ack);
    QCoro::Task<> _writeOutboxLists(qint64 accountId, std::vector<OutboxItem> queued, std::vector<OutboxItem> failed);
    // Whether tokens may go to `url`: the sign-in's own host (or the service's built-in
    // hosts when it signed in there), over wss, or ws while the sign-in itself is ws.
    bool _endpointTrusted(const QString& url) const;
    QCoro::Task<> _probeConnection(QPointer<ZunoConnection> connection, qint64 probe);

    // ---- going online: where catch-up, outbox and read marks start (session_online.cpp) ----
    // Each runs for the connection just adopted; the loop checks afterwards that it is still current.
    void _dispatchPush(const v1::Envelope& push);
    QCoro::Task<> _onOnlineCatchUp(ZunoConnection* connection);   // awaited; also the presence refresh
    QCoro::Task<> _onOnlineReconcile(ZunoConnection* connection); // awaited
    QCoro::Task<> _onOnlineFlushOutbox(ZunoConnection* connection); // awaited
    void _onOutboxTick(ZunoConnection* connection);               // every 15 s while online
    void _onOnlineBackground(ZunoConnection* connection);         // not awaited: marks, blocks, preferences
    void _onConnectionLost();                                     // the current connection has ended

    // ---- sign-in (session_auth.cpp) ----
    void _setSignInEndpoints(const QString& serverUrl);
    QCoro::Task<std::optional<v1::AuthResult>> _tryAccess(ZunoConnection& connection, QString accessToken,
                                                          bool mayRefresh);
    QCoro::Task<> _finishAuth(std::unique_ptr<ZunoConnection>& connection, v1::AuthResult result);
    QCoro::Task<> _authenticate(ZunoConnection& connection);
    QCoro::Task<> _saveAuth(SavedAuth auth);
    // The stored sign-in as it stands now, with these sign-in values.
    SavedAuth _currentAuth() const;
    // Closes a connection that is no longer ours and frees it afterwards.
    static void _retire(std::unique_ptr<ZunoConnection> connection);

    // Writes of one account's stored outbox lists run one after another.
    QCoro::Task<> _orderOutboxWrite(qint64 accountId, std::function<QCoro::Task<>()> write);
    QCoro::Task<> _discardAccountOutbox(qint64 accountId, std::map<QString, QString> paths);

    // Spine.
    std::unique_ptr<PrefsZunoStore> _store;
    SecureVault& _vault;
    CallEvents* _callEvents = nullptr; // not owned
    std::unique_ptr<LocalDb> _db;
    SessionState _state = SessionState::idle;
    std::unique_ptr<ZunoConnection> _connection;
    QMetaObject::Connection _pushSubscription;
    std::unique_ptr<ZunoConnection> _handoff;
    qint64 _generation = 0;
    bool _stopping = false;
    std::optional<v1::Account> _account;
    QString _loginServer, _serverEpoch, _resumeToken, _sessionId;
    std::optional<QString> _accessToken, _refreshToken;
    std::optional<SavedAuth> _savedAuth;
    qint64 _cursor = 0;
    std::vector<OutboxItem> _outbox, _failedItems;
    QStringList _endpoints;

    // Connection loop state.
    qint64 _endpointAttempt = 0, _endpointRounds = 0, _longPollFailures = 0, _reconnectAttempt = 0;
    qint64 _reconnectToken = 0, _probeToken = 0;
    bool _longPoll = false, _reconnectNow = false;
    std::optional<qint64> _longPollUntil; // monotonic ms
    QList<qint64> _wsShortLives;          // monotonic ms of each short WebSocket life's end
    std::optional<bool> _networkUp;
    core::TimerHandle _reconnectTimer, _networkTimer, _heartbeatTimer, _presenceTimer, _diagTimer, _outboxTimer;
    QPointer<ZunoConnection> _heartbeatConnection, _presenceConnection, _diagConnection;
    // Jitter of the back-off, uniform in [0, 1); tests replace it.
    std::function<double()> _random;

    bool _loggingOut = false;
    bool _disposed = false;

    // Read model.
    ReadModel _model;
    std::optional<quint64> _modelToken;
    quint64 _lastModelToken = 0;
    std::optional<qint64> _modelAccountId;
    // The account that the kept maps (polls, mutes, pill lines, …) belong to.
    std::optional<qint64> _scopeAccountId;
    core::TimerHandle _typingTimer, _openChatTimer, _markTimer;
    std::optional<qint64> _openChatId;
    std::map<qint64, qint64> _pendingMarks;
    std::map<qint64, QString> _blockedUsers;
    std::vector<QString> _expiredFileIds;
    std::optional<v1::CallbackAnswered> lastCallbackAnswer;
    std::optional<qint64> _favoritesChatId;
    qint64 _missedSeenMs = 0;

    // Contacts cache.
    std::optional<QList<v1::Account>> _cachedContacts;
    bool _contactsLoaded = false;
    qint64 _contactsVersion = 0;

    std::map<qint64, std::shared_ptr<core::Completer<bool>>> _outboxWrites;

    // ---- sync, pushes, outbox, read marks, actions ----
public:
    // Catch-up from the stored cursor on `connection`; a second call while one
    // runs there joins it. Fails with the sync request's error or "Sync page did not advance".
    QCoro::Task<> _catchUp(ZunoConnection* connection);
    // One push envelope of the current connection.
    void _onPush(const v1::Envelope& push);
    // The last answer of a bot to an inline-button press, until the model resets.
    const std::optional<v1::CallbackAnswered>& callbackAnswer() const { return lastCallbackAnswer; }

    // Applying server state; these patch the model and the database at once.
    // False when the model already held exactly this copy.
    bool _ingestServerMessage(const v1::Message& message, bool autoDownload = true);
    void _applyUpdate(const v1::Update& update);
    void _applyPostMeta(qint64 chatId, qint64 seq, const std::optional<v1::ChannelPostMeta>& meta);
    void _mergeReadState(qint64 chatId, qint64 accountId, qint64 deliveredSeq, qint64 readSeq);
    QDateTime _markChatAdded(qint64 chatId);
    void _removeChatLocally(qint64 chatId);
    const std::vector<QString>& expiredFileIds() const { return _expiredFileIds; }

    // The outbox.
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
    std::pair<QString, QCoro::Task<>> _enqueueMessage(qint64 chatId, QString text, std::optional<qint64> replyTo,
                                                      v1::MessageKind kind, std::optional<v1::Attachment> attachment,
                                                      std::vector<v1::Entity> entities, bool retainFailed = true);
    QCoro::Task<> _saveOutbox();
    void _saveFailedList(); // not awaited
    QCoro::Task<> _flushOutbox(ZunoConnection* connection);
    void _clearSendRetry();
    void _failOutboxItem(const QString& clientMsgId);
    static bool _permanentError(v1::ErrorCode code);
    void resend(const QString& clientMsgId);
    // Until the outbox is empty, at most 60 s; never fails.
    QCoro::Task<> waitOutboxDrained();
    static QString _shortDiag(const QString& text);

    // Read marks and the open chat.
    void markChatOpen(std::optional<qint64> chatId);
    void markOpenChatRead();
    void _scheduleMark(qint64 chatId, qint64 seq);
    QCoro::Task<> _sendMarks();
    std::optional<qint64> openChatId() const { return _openChatId; }
    // The desktop window's focus, reported by the app shell.
    bool _appOnScreen() const;
    void setAppOnScreen(bool focused);

    // Permissions and chat facts.
    bool canDeleteOthers(qint64 chatId) const;
    bool canPublishIn(qint64 chatId) const;
    bool isDiscussionOfChannel(qint64 chatId) const;

    // Message and chat actions: one request on the current connection, then the patch.
    QCoro::Task<> toggleReaction(qint64 chatId, qint64 seq, QString emoji);
    QCoro::Task<> deleteMessage(qint64 chatId, qint64 seq);
    QCoro::Task<> pinMessage(qint64 chatId, qint64 seq);
    QCoro::Task<> unpinMessage(qint64 chatId);
    QCoro::Task<> reportMessage(qint64 chatId, qint64 seq, QString reason);
    QCoro::Task<> sendCallbackQuery(qint64 chatId, qint64 seq, QString callbackData);
    QCoro::Task<> setChatAutoDelete(qint64 chatId, quint32 seconds);
    QCoro::Task<qint64> openChatByUsername(QString username);
    QCoro::Task<qint64> favoritesChatId();
    void notifyTyping(qint64 chatId);
    QCoro::Task<> loadMissingCallChat(qint64 chatId);

private:
    // The connection when online; else StateError with `offlineText`.
    ZunoConnection& _requireConnOr(const QString& offlineText) const;
    // Adds the listed chats the model does not know yet.
    QCoro::Task<> _adoptListedChats(QPointer<ZunoConnection> connection);

    struct SyncParts; // update applier, catch-up, outbox, read marks (session_parts.h)
    struct SyncPartsDeleter {
        void operator()(SyncParts* parts) const;
    };
    SyncParts& _parts();
    std::unique_ptr<SyncParts, SyncPartsDeleter> _syncParts;
    std::map<qint64, qint64> _typingSentAtMs; // chat id → when my typing signal last went out
    friend class UpdateApplier;
    friend class CatchUp;
    friend class Outbox;
    friend class ReadMarks;
    friend class SyncTestPeer;
    // ---- end of sync, pushes, outbox, read marks, actions ----

    friend class ZunoSessionTestPeer;
    friend class ZunoSessionLoopTestPeer;
};

} // namespace zuno
