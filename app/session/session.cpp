#include "session/session.h"

#include "core/completer.h"
#include "protocol/connection.h"
#include "core/errors.h"
#include "store/diag_events.h"
#include "store/local_db.h"
#include "store/local_db_path_io.h"
#include "store/pending_media_store.h"
#include "store/secure_vault.h"
#include "core/logging.h"

#include <QRandomGenerator>
#include <QSet>

#include <chrono>


namespace zuno {

using namespace std::chrono_literals;

namespace {

// Completes `done` once the revoke request ends, whatever its outcome.
QCoro::Task<> revokeQuietly(QPointer<ZunoConnection> connection, QString sessionId,
                            std::shared_ptr<core::Completer<bool>> done) {
    try {
        if (connection)
            co_await connection->revokeSession(sessionId);
    } catch (...) {
        // Logout completes locally whatever the server says.
    }
    done->complete(true);
}

QCoro::Task<> closeAndFree(std::unique_ptr<ZunoConnection> connection) {
    try {
        co_await connection->close();
    } catch (...) {
    }
    connection.release()->deleteLater();
}

} // namespace

ZunoSession::ZunoSession(std::unique_ptr<PrefsZunoStore> store, SecureVault& vault, QObject* parent)
    : QObject(parent), _store(std::move(store)), _vault(vault),
      _random([] { return QRandomGenerator::global()->generateDouble(); }), _modelToken(++_lastModelToken) {
}

ZunoSession::~ZunoSession() {
    if (!_disposed)
        dispose();
}

QCoro::Task<std::unique_ptr<ZunoSession>> ZunoSession::withPrefs() {
    auto& vault = SecureVault::instance();
    co_return std::make_unique<ZunoSession>(std::make_unique<PrefsZunoStore>(vault), vault);
}

QStringList ZunoSession::defaultEndpoints() {
    return {
        QStringLiteral("wss://ws.zuno.chat/ws"),
        QStringLiteral("wss://ws2.zuno.chat/ws"),
    };
}

std::optional<qint64> ZunoSession::myAccountId() const {
    return _account ? std::optional<qint64>(_account->id()) : std::nullopt;
}

std::optional<QString> ZunoSession::url() const {
    return _endpoints.isEmpty() ? std::nullopt : std::optional<QString>(_endpoints.first());
}

std::optional<QString> ZunoSession::savedServerUrl() const {
    if (!_savedAuth)
        return std::nullopt;
    return _savedAuth->url();
}

ZunoConnection* ZunoSession::signalingConnection() const {
    return _state == SessionState::online ? _connection.get() : nullptr;
}

void ZunoSession::_requireConn() const {
    if (!_connection || _state != SessionState::online)
        throw StateError(texts::noConnection());
}

void ZunoSession::_notify() {
    if (!_disposed)
        Q_EMIT changed();
}

void ZunoSession::_setState(SessionState state, bool notify) {
    _state = state;
    if (notify)
        _notify();
}

// ---- restore ---------------------------------------------------------------

QCoro::Task<> ZunoSession::restore() {
    const auto saved = co_await _store->loadAuth();
    if (!saved) {
        _state = SessionState::idle;
        co_return;
    }

    _endpoints = saved->urls;
    if (_endpoints.isEmpty())
        _endpoints = QStringList{defaultEndpoints().first()};
    _savedAuth = saved;
    _loginServer = saved->loginServer.isEmpty() ? _endpoints.first() : saved->loginServer;
    _serverEpoch = saved->serverEpoch;
    _resumeToken = saved->resumeToken;
    _sessionId = saved->sessionId;
    _accessToken = saved->access;
    _refreshToken = saved->refresh;

    v1::Account account;
    account.set_id(saved->accountId);
    account.set_username(saved->username.toStdString());
    account.set_display_name(saved->displayName.toStdString());
    _setAccount(account);
    const qint64 accountId = saved->accountId;
    const qint64 generation = _generation;

    _cursor = _store->loadCursor(accountId).value_or(0);
    auto queued = co_await _store->loadOutbox(accountId);
    auto failed = co_await _store->loadFailed(accountId);
    _outbox.insert(_outbox.end(), std::make_move_iterator(queued.begin()), std::make_move_iterator(queued.end()));
    _failedItems.insert(_failedItems.end(), std::make_move_iterator(failed.begin()),
                        std::make_move_iterator(failed.end()));

    co_await _openLocalDb();
    // A logout or another sign-in while we waited owns the session now.
    if (_generation != generation || myAccountId() != accountId)
        co_return;

    if (!_db) {
        _cursor = 0;
    } else {
        const auto dbCursor = _db->loadCursor();
        if (_serverEpoch.isEmpty())
            _serverEpoch = _db->loadServerEpoch().value_or(QString());
        _restoreMutes();
        _cursor = dbCursor.value_or(0);
        if (!dbCursor)
            _db->saveCursor(0);
    }

    _clearModel();
    _loadFromLocalDb();
    start();
}

QCoro::Task<> ZunoSession::_openLocalDb() {
    if (!_account)
        co_return;
    const qint64 accountId = _account->id();
    try {
        const QString path = co_await localDbFileName(accountId);
        const QString storedKey = _store->loadDbKey(accountId);
        const auto vaultKey = co_await _vault.dbKeyFor(accountId);
        std::unique_ptr<LocalDb> db;
        if (!vaultKey) {
            DiagEvents::record(QStringLiteral("vault_unavailable"), QStringLiteral("dbkey"));
            if (storedKey.isEmpty()) {
                qCWarning(lcLocalDb) << "no database key without the vault; offline cache off for this run";
                co_return;
            }
            db = co_await LocalDb::open(path, storedKey);
        } else if (!storedKey.isEmpty()) {
            bool oldKeyRefused = false;
            try {
                db = co_await LocalDb::open(path, storedKey, *vaultKey);
            } catch (const std::exception&) {
                oldKeyRefused = true;
            }
            // An earlier run may have re-keyed the file and then failed to remove the old key.
            if (oldKeyRefused)
                db = co_await LocalDb::open(path, *vaultKey);
            _store->wipeDbKey(accountId);
        } else {
            db = co_await LocalDb::open(path, *vaultKey);
        }
        if (myAccountId() != accountId) {
            db->dispose();
            co_return;
        }
        _db = std::move(db);
    } catch (const Error& e) {
        qCWarning(lcLocalDb).noquote() << QStringLiteral("открыть не удалось, офлайн-кэш выключен: ") + e.text();
        _db.reset();
    } catch (const std::exception& e) {
        qCWarning(lcLocalDb).noquote() << QStringLiteral("открыть не удалось, офлайн-кэш выключен: ") + QString::fromUtf8(e.what());
        _db.reset();
    }
}

void ZunoSession::_restoreMutes() {
    if (!_db)
        return;
    try {
        const auto rows = _db->queryMeta(QStringLiteral("SELECT value FROM meta WHERE key = 'muted_chats'"));
        if (rows.isEmpty())
            return;
        const QString value = rows.first().value(QStringLiteral("value")).toString();
        for (const auto& piece : value.split(u',')) {
            bool ok = false;
            const qint64 id = piece.trimmed().toLongLong(&ok);
            if (ok)
                _model.mutedChats.insert(id);
        }
    } catch (const std::exception&) {
        // Mutes come back with the next change or sign-in.
    }
}

void ZunoSession::_loadFromLocalDb() {
    _modelAccountId = myAccountId();
    // The synced composer drafts are rebound to the current database here once they exist.
    if (!_db)
        return;

    _cachedContacts = _db->loadContacts();
    _contactsLoaded = false;
    ++_contactsVersion;

    const LoadedModel loaded = _db->load();
    for (auto it = loaded.chats.begin(); it != loaded.chats.end(); ++it)
        _model.chats[it.key()] = it.value();
    for (auto it = loaded.peers.begin(); it != loaded.peers.end(); ++it)
        _model.peers[it.key()] = it.value();
    for (auto chat = loaded.messages.begin(); chat != loaded.messages.end(); ++chat) {
        const qint64 chatId = chat.key();
        auto& bySeq = _model.messages[chatId];
        for (auto m = chat.value().begin(); m != chat.value().end(); ++m)
            bySeq[m.key()] = m.value();
        for (auto m = chat.value().begin(); m != chat.value().end(); ++m) { // ascending seq
            if (m.value().has_post_meta()) {
                _model.postMetas[chatId][m.key()] = m.value().post_meta();
                _model.postMetaStale.insert(chatId);
            }
            _model.adoptReplyKeyboard(chatId, m.value());
        }
    }
    for (auto chat = loaded.readStates.begin(); chat != loaded.readStates.end(); ++chat) {
        auto& byAccount = _model.readStates[chat.key()];
        for (auto s = chat.value().begin(); s != chat.value().end(); ++s)
            byAccount[s.key()] = s.value();
    }
    for (auto it = loaded.pinnedSeqs.begin(); it != loaded.pinnedSeqs.end(); ++it)
        _model.pinned[it.key()] = it.value();
    for (auto chat = loaded.reactions.begin(); chat != loaded.reactions.end(); ++chat) {
        auto& bySeq = _model.reactions[chat.key()];
        for (auto r = chat.value().begin(); r != chat.value().end(); ++r)
            bySeq[r.key()] = r.value();
    }
    for (qint64 id : loaded.hiddenChats)
        _model.hiddenChats.insert(id);
}

// ---- the loop entry ----------------------------------------------------------

void ZunoSession::start() {
    if (_state == SessionState::online || (_reconnectTimer && _reconnectTimer->isActive()))
        return;
    _stopping = false;
    ++_generation;
    _beginLoopPass(_generation);
}

// ---- resets ----------------------------------------------------------------

void ZunoSession::_retire(std::unique_ptr<ZunoConnection> connection) {
    if (connection)
        closeAndFree(std::move(connection)); // not awaited: nobody waits for a retired connection
}

void ZunoSession::_resetLifecycle() {
    // 1. Per-account controllers (chat folders, media-open reports, uploads, drafts) stop here.
    _expiredFileIds.clear();
    // 2.
    ++_generation;
    // 3.
    _openChatTimer.reset();
    _markTimer.reset();
    _typingTimer.reset();
    // 4.
    _stopping = true;
    _reconnectTimer.reset();
    _outboxTimer.reset();
    _clearSendRetry();
    _networkTimer.reset();
    ++_reconnectToken;
    _retire(std::move(_handoff));
    _reconnectNow = false;
    // 5.
    _presenceTimer.reset();
    _presenceConnection = nullptr;
    // 6.
    auto taken = std::move(_connection);
    QObject::disconnect(_pushSubscription);
    _pushSubscription = {};
    _retire(std::move(taken));
    _stopping = false;
    // 7.
    _cachedContacts.reset();
    _contactsLoaded = false;
    ++_contactsVersion;
    _favoritesChatId.reset();
}

void ZunoSession::_clearModel() {
    _modelToken = ++_lastModelToken;
    _modelAccountId = myAccountId();
    _enterAccountScope(_modelAccountId);
    _model.clear();
    _blockedUsers.clear();
    _expiredFileIds.clear();
    _pendingMarks.clear();
    lastCallbackAnswer.reset();
    _openChatId.reset();
}

void ZunoSession::_setAccount(std::optional<v1::Account> account) {
    _account = std::move(account);
    _enterAccountScope(myAccountId());
}

void ZunoSession::_enterAccountScope(std::optional<qint64> accountId) {
    if (accountId == _scopeAccountId)
        return;
    // Polls, task lists, locations, offers, mutes, pill lines and the missed-calls
    // mark survive a model reset of the same account, never a change of account.
    _model.clearAccountState();
    _missedSeenMs = 0;
    _scopeAccountId = accountId;
}

// ---- logout and dispose ----------------------------------------------------

QCoro::Task<> ZunoSession::logout() {
    // 1.
    _loggingOut = true;
    _modelToken.reset();
    _openChatTimer.reset();
    // 2. Push registration is disabled here once push exists (a no-op on the desktop).
    if (_callEvents)
        co_await _callEvents->onLogout();
    // 3.
    if (!_sessionId.isEmpty() && _connection) {
        auto done = std::make_shared<core::Completer<bool>>();
        revokeQuietly(QPointer<ZunoConnection>(_connection.get()), _sessionId, done);
        std::function<std::exception_ptr()> onTimeout = [] { return std::make_exception_ptr(TimeoutError()); };
        auto waited = done->wait(3000ms, std::move(onTimeout));
        try {
            co_await std::move(waited);
        } catch (...) {
            // At most 3 s; the local sign-out goes on regardless.
        }
    }
    // 4.
    _resetLifecycle();
    // 6.
    _store->clearAuth();
    // 7.
    _loginServer.clear();
    _serverEpoch.clear();
    _resumeToken.clear();
    _sessionId.clear();
    _endpoints = QStringList();
    _endpointAttempt = _endpointRounds = _longPollFailures = _reconnectAttempt = 0;
    _longPoll = false;
    _longPollUntil.reset();
    _wsShortLives.clear();
    _savedAuth.reset();
    // 8.
    const auto accountId = myAccountId();
    std::map<QString, QString> paths;
    for (const auto* list : {&_outbox, &_failedItems}) {
        for (const auto& item : *list) {
            if (item.pendingMedia)
                paths[item.clientMsgId] = item.pendingMedia->localPath;
        }
    }
    // 9.
    _setAccount(std::nullopt);
    _accessToken.reset();
    _refreshToken.reset();
    _cursor = 0;
    _outbox.clear();
    _failedItems.clear();
    _clearModel();
    _markTimer.reset();
    if (_db) {
        _db->dispose();
        _db.reset();
    }
    _state = SessionState::idle;
    _loggingOut = false;
    // 10.
    if (accountId) {
        const qint64 id = *accountId;
        // Built outside the await: GCC 12 destroys temporaries of an await expression twice.
        std::function<QCoro::Task<>()> discard = [this, id, paths]() { return _discardAccountOutbox(id, paths); };
        auto write = _orderOutboxWrite(id, std::move(discard));
        co_await std::move(write);
    }
    // 11.
    _notify();
}

void ZunoSession::dispose() {
    if (_disposed)
        return;
    _disposed = true;
    _resetLifecycle();
    blockSignals(true);
}

// ---- outbox write chain ------------------------------------------------------

QCoro::Task<> ZunoSession::_orderOutboxWrite(qint64 accountId, std::function<QCoro::Task<>()> write) {
    auto previous = _outboxWrites[accountId];
    auto mine = std::make_shared<core::Completer<bool>>();
    _outboxWrites[accountId] = mine;
    if (previous)
        co_await previous->wait(); // never fails: every link completes with true
    std::exception_ptr failure;
    try {
        co_await write();
    } catch (...) {
        failure = std::current_exception();
    }
    mine->complete(true);
    if (auto it = _outboxWrites.find(accountId); it != _outboxWrites.end() && it->second == mine)
        _outboxWrites.erase(it);
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> ZunoSession::_discardAccountOutbox(qint64 accountId, std::map<QString, QString> paths) {
    try {
        std::vector<OutboxItem> stored = co_await _store->loadOutbox(accountId);
        std::vector<OutboxItem> storedFailed = co_await _store->loadFailed(accountId);
        stored.insert(stored.end(), storedFailed.begin(), storedFailed.end());
        for (const auto& item : stored) {
            if (item.pendingMedia)
                paths[item.clientMsgId] = item.pendingMedia->localPath;
        }
        // Abort records of cancelled uploads and their spools join this list with the upload work.
        for (const auto& [clientMsgId, handle] : paths)
            co_await PendingMediaStore::remove(handle);
        co_await _store->saveOutbox(accountId, {});
        co_await _store->saveFailed(accountId, {});
    } catch (const std::exception& e) {
        qCWarning(lcSession) << "discarding the signed-out account's outbox stopped:" << e.what();
    }
}

// ---- queries and local marks ---------------------------------------------------

std::vector<ChatEntry> ZunoSession::messagesOf(qint64 chatId) const {
    return _model.messagesOf(chatId, myAccountId(), _outbox, _failedItems);
}

std::vector<ChatListRow> ZunoSession::chatsList() const {
    return _model.chatsList(myAccountId(), _outbox, _failedItems);
}

QStringList ZunoSession::typingNames(qint64 chatId) {
    if (!_model.typing.contains(chatId))
        return {};
    QStringList names = _model.typingNames(chatId, myAccountId(), core::Clock::I().now());
    if (!_typingTimer || !_typingTimer->isActive()) {
        _typingTimer = core::Clock::I().singleShot(6000, [this] {
            _typingTimer.reset();
            _notify();
        });
    }
    return names;
}

void ZunoSession::toggleReplyKeyboard(qint64 chatId) {
    if (!_model.hiddenReplyKeyboards.erase(chatId))
        _model.hiddenReplyKeyboards.insert(chatId);
    _notify();
}

void ZunoSession::hideChatLocally(qint64 chatId) {
    _model.hiddenChats.insert(chatId);
    if (_db)
        _db->hideChat(chatId);
    _notify();
}

void ZunoSession::unhideChatLocally(qint64 chatId) {
    if (!_model.hiddenChats.erase(chatId))
        return;
    if (_db)
        _db->unhideChat(chatId);
    _notify();
}

} // namespace zuno
