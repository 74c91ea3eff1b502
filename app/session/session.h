#pragma once

#include "kit/clock.h"
#include "session/chat_entry.h"
#include "session/outbox_item.h"
#include "session/read_model.h"
#include "session/session_state.h"
#include "session/store.h"

#include "zuno/v1/envelope.pb.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace kit {
template <typename T>
class Completer;
}

namespace zuno {

class CallService;
class LocalDb;
class SecureVault;
class ZunoConnection;

// The one client session: it restores the stored sign-in, owns the account's
// local database, the server connection and the call engine, and holds the
// read model that every screen queries. Screens connect to `changed()` and
// query again on every emission.
class ZunoSession : public QObject {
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
    // The root view has gone: nothing is notified afterwards.
    void dispose();

    SessionState state() const { return _state; }
    CallService& calls() const { return *_calls; }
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

    static const QStringList& defaultEndpoints();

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
    // The connection loop pass; until it lands, only decides what the session waits for.
    void _beginLoopPass(qint64 generation);
    // Closes a connection that is no longer ours and frees it afterwards.
    static void _retire(std::unique_ptr<ZunoConnection> connection);

    // Writes of one account's stored outbox lists run one after another.
    QCoro::Task<> _orderOutboxWrite(qint64 accountId, std::function<QCoro::Task<>()> write);
    QCoro::Task<> _discardAccountOutbox(qint64 accountId, std::map<QString, QString> paths);

    // Spine.
    std::unique_ptr<PrefsZunoStore> _store;
    SecureVault& _vault;
    CallService* _calls = nullptr; // child object; never disposed by the session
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
    std::optional<QDateTime> _longPollUntil;
    QList<QDateTime> _wsShortLives;
    std::optional<bool> _networkUp;
    kit::TimerHandle _reconnectTimer, _networkTimer, _heartbeatTimer, _presenceTimer, _diagTimer, _outboxTimer;
    QPointer<ZunoConnection> _heartbeatConnection, _presenceConnection, _diagConnection;

    bool _loggingOut = false;
    bool _disposed = false;

    // Read model.
    ReadModel _model;
    std::optional<quint64> _modelToken;
    quint64 _lastModelToken = 0;
    std::optional<qint64> _modelAccountId;
    // The account that the kept maps (polls, mutes, pill lines, …) belong to.
    std::optional<qint64> _scopeAccountId;
    kit::TimerHandle _typingTimer, _openChatTimer, _markTimer;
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

    std::map<qint64, std::shared_ptr<kit::Completer<bool>>> _outboxWrites;

    friend class ZunoSessionTestPeer;
};

} // namespace zuno
