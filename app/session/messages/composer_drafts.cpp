/*
 * Holds each chat's draft in memory, mirrors it to the local database and reconciles it with the
 * server. An edit is saved and arms a timer; the timer, open() and reconnect() lead to sync(),
 * which writes a dirty state or reads for a clean one and gives the reply to _merge(). `version`
 * follows the server and `revision` counts local content changes, so comparing both with the copy
 * taken at sending shows what happened during the wait. The token in _inFlight tells whether an
 * exchange still counts.
 */
#include "session/messages/composer_drafts.h"

#include "core/errors.h"
#include "core/logging.h"
#include "protocol/api_error.h"
#include "protocol/connection.h"
#include "store/local_db.h"

#include <algorithm>

namespace zuno {

namespace {

// No value means the failure was not an API error from the server; sync() then retries without
// judging whether drafts are supported. `error` must not be null.
std::optional<v1::ErrorCode> apiCode(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const ZunoApiError& e) {
        return e.code();
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace

bool sameDraft(const std::optional<v1::ComposerDraft>& a, const std::optional<v1::ComposerDraft>& b) {
    if (a.has_value() != b.has_value())
        return false;
    // The record has no maps, so equal fields serialise to equal bytes, presence included.
    return !a || a->SerializeAsString() == b->SerializeAsString();
}

// One exchange of sync(): which chat, on which connection, under which token.
struct ComposerDrafts::Exchange {
    qint64 chatId = 0;
    quint64 token = 0;
    QPointer<ZunoConnection> connection;
    bool write = false;
};

ComposerDrafts::ComposerDrafts(LocalDb* db, ConnectionGetter connection, QObject* parent)
    : QObject(parent), _db(db), _connection(std::move(connection)) {
    if (!_db)
        return;
    for (const auto& row : _db->loadComposerDrafts()) {
        ComposerDraftState state{std::nullopt, row.version, row.revision, row.dirty};
        // A row without content is still loaded: if dirty, it is a removal the server has yet to
        // accept.
        if (row.content) {
            v1::ComposerDraft draft;
            if (!draft.ParseFromArray(row.content->constData(), int(row.content->size()))) {
                // Left out, not treated as "no draft": a dirty empty state would remove the server's copy.
                qCWarning(lcLocalDb) << "a stored composer draft does not parse; chat" << row.chatId;
                continue;
            }
            state.draft = std::move(draft);
        }
        _states.emplace_back(row.chatId, std::move(state));
    }
}

// Ended before the members are destroyed, so an exchange that resumes later returns without
// touching them.
ComposerDrafts::~ComposerDrafts() { _life.end(); }

ComposerDraftState ComposerDrafts::state(qint64 chatId) const {
    const auto it = std::find_if(_states.begin(), _states.end(), [&](const auto& s) { return s.first == chatId; });
    return it == _states.end() ? ComposerDraftState{} : it->second;
}

void ComposerDrafts::change(qint64 chatId, std::optional<v1::ComposerDraft> draft) {
    if (_disposed)
        return;
    const ComposerDraftState current = state(chatId);
    if (sameDraft(current.draft, draft))
        return;
    // The version stays, as it tells the server what the edit was based on: version 5, revision 8
    // becomes version 5, revision 9, dirty. If the save throws, no timer is armed.
    _save(chatId, {std::move(draft), current.version, current.revision + 1, true});
    _schedule(chatId);
}

void ComposerDrafts::clearIfCurrent(qint64 chatId, qint64 revision) {
    // If revision 9 was sent and the user has typed since, the state is at 10 and the new text
    // stays.
    if (!_disposed && state(chatId).revision == revision)
        change(chatId, std::nullopt);
}

void ComposerDrafts::open(std::optional<qint64> chatId) {
    if (chatId == _openChat)
        return;
    _openChat = chatId;
    // Also stops the previous chat's refresh, even when no chat is open now.
    _startRefresh();
    if (chatId)
        sync(*chatId); // not awaited: it never fails and stores what it learns
}

void ComposerDrafts::reconnect() {
    _startRefresh();
    // The ids are collected first because sync() starts running at once and may lead to changes in
    // _states, which would upset a loop over it.
    std::vector<qint64> dirty;
    for (const auto& [chatId, state] : _states)
        if (state.dirty)
            dirty.push_back(chatId);
    for (qint64 chatId : dirty)
        sync(chatId); // not awaited, as every sync below
    if (_openChat && std::find(dirty.begin(), dirty.end(), *_openChat) == dirty.end())
        sync(*_openChat);
}

void ComposerDrafts::forget(qint64 chatId) {
    // The request itself goes on, but without its token the reply is ignored.
    _inFlight.erase(chatId);
    _timers.erase(chatId);
    if (_openChat == chatId)
        open(std::nullopt);
    const auto it = std::find_if(_states.begin(), _states.end(), [&](const auto& s) { return s.first == chatId; });
    if (it == _states.end())
        return;
    _states.erase(it);
    if (!_disposed)
        Q_EMIT changed();
}

void ComposerDrafts::dispose() {
    _disposed = true;
    _refreshTimer.reset();
    _timers.clear();
    disconnect(this, &ComposerDrafts::changed, nullptr, nullptr);
}

void ComposerDrafts::_save(qint64 chatId, ComposerDraftState next) {
    // The disk first: a refused write leaves the state as it was.
    if (_db)
        _db->saveComposerDraft(chatId, next.revision, next.version, next.dirty, next.draft);
    const auto it = std::find_if(_states.begin(), _states.end(), [&](const auto& s) { return s.first == chatId; });
    if (it == _states.end())
        _states.emplace_back(chatId, std::move(next));
    else
        it->second = std::move(next);
    // Emitted for every save, also when only the version or the dirty flag changed.
    Q_EMIT changed();
}

// The mark holds for one connection only, so a new connection is tried again.
bool ComposerDrafts::_usable(ZunoConnection* connection) const {
    return connection && !(_unsupported && _unsupported.data() == connection);
}

void ComposerDrafts::_schedule(qint64 chatId, qint64 afterMs) {
    // Restarts the delay: edits at 0, 300 and 600 ms lead to one sync at 1050 ms. Without a usable
    // connection no timer is armed, and a dirty draft waits for reconnect().
    _timers.erase(chatId);
    if (_disposed || !_usable(_connection ? _connection() : nullptr))
        return;
    _timers[chatId] = core::Clock::I().singleShot(afterMs, [this, chatId] {
        _timers.erase(chatId);
        sync(chatId); // not awaited
    });
}

void ComposerDrafts::_startRefresh() {
    _refreshTimer.reset();
    if (_disposed || !_openChat || !_usable(_connection ? _connection() : nullptr))
        return;
    const qint64 chatId = *_openChat;
    _refreshTimer = core::Clock::I().periodic(kRefreshMs, [this, chatId] {
        sync(chatId); // not awaited
    });
}

bool ComposerDrafts::_stillCurrent(const Exchange& exchange) const {
    if (_disposed || !exchange.connection)
        return false;
    const auto it = _inFlight.find(exchange.chatId);
    return it != _inFlight.end() && it->second == exchange.token && _connection
           && _connection() == exchange.connection.data();
}

QCoro::Task<> ComposerDrafts::sync(qint64 chatId) {
    ZunoConnection* const connection = _connection ? _connection() : nullptr;
    if (_disposed || !_usable(connection))
        co_return;
    // The call is dropped, not queued. An edit made meanwhile is not forgotten: _merge() sees the
    // changed revision and schedules another sync.
    if (_inFlight.count(chatId))
        co_return;
    const auto alive = _life.watch();
    const ComposerDraftState sent = state(chatId);
    const Exchange exchange{chatId, ++_nextToken, QPointer<ZunoConnection>(connection), sent.dirty};
    _inFlight[chatId] = exchange.token;

    v1::ComposerDraftResult reply;
    std::exception_ptr failure;
    try {
        if (exchange.write) {
            auto writing = connection->setComposerDraft(chatId, sent.version, sent.draft);
            reply = co_await std::move(writing);
        } else {
            auto reading = connection->getComposerDraft(chatId);
            reply = co_await std::move(reading);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive)
        co_return;
    if (!failure && _stillCurrent(exchange)) {
        try {
            // A reply for this chat shows that the connection supports drafts. It is noted before
            // the merge, so a failed local write does not hide it.
            if (reply.chat_id() == chatId)
                _confirmed = exchange.connection;
            _merge(chatId, sent, reply);
        } catch (...) {
            failure = std::current_exception(); // the local write failed
        }
    }
    if (failure)
        qCDebug(lcSession).noquote() << "composer drafts: an exchange failed:" << failureText(failure);
    if (failure && _stillCurrent(exchange)) {
        if (const auto code = apiCode(failure)) {
            auto deciding = _unsupportedAfter(exchange, *code);
            const bool unsupported = co_await std::move(deciding);
            if (!alive)
                co_return;
            // Checked again because deciding may have waited for a second request. Of the refusals
            // left, only INTERNAL gets a timer here; others wait for the next edit, refresh or
            // reconnect.
            if (_stillCurrent(exchange)) {
                if (unsupported) {
                    qCInfo(lcSession) << "composer drafts: the server offers none on this connection";
                    _unsupported = exchange.connection;
                    _refreshTimer.reset();
                } else if (*code == v1::ERROR_CODE_INTERNAL) {
                    _schedule(chatId, kRetryDelayMs);
                }
            }
        } else {
            _schedule(chatId, kRetryDelayMs);
        }
    }

    // After forget(), a newer exchange may own the entry; erasing it would make that one's reply
    // count as stale.
    const auto it = _inFlight.find(chatId);
    if (it == _inFlight.end() || it->second != exchange.token)
        co_return;
    _inFlight.erase(it);
    // The connection changed under the exchange: its answer was dropped, so ask again.
    if (!_disposed && (_connection ? _connection() : nullptr) != exchange.connection.data())
        _schedule(chatId);
}

QCoro::Task<bool> ComposerDrafts::_unsupportedAfter(Exchange exchange, int code) {
    if (code == v1::ERROR_CODE_NOT_IMPLEMENTED)
        co_return true;
    if (code != v1::ERROR_CODE_BAD_REQUEST || (_confirmed && _confirmed.data() == exchange.connection.data()))
        co_return false;
    // A read carries no draft that could be at fault, so BAD_REQUEST here speaks against the
    // feature itself.
    if (!exchange.write)
        co_return true;
    // A refused write on a connection never confirmed: a read tells a server without
    // drafts from one that only disliked this draft.
    const auto alive = _life.watch();
    std::exception_ptr failure;
    try {
        auto probing = exchange.connection->getComposerDraft(exchange.chatId);
        co_await std::move(probing);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive)
        co_return false;
    if (!failure) {
        if (_stillCurrent(exchange))
            _confirmed = exchange.connection;
        co_return false;
    }
    if (const auto probeCode = apiCode(failure))
        co_return *probeCode == v1::ERROR_CODE_BAD_REQUEST || *probeCode == v1::ERROR_CODE_NOT_IMPLEMENTED;
    // The probe failed without an API code and settles nothing. The retry is armed here because
    // the caller arms none for BAD_REQUEST.
    if (_stillCurrent(exchange))
        _schedule(exchange.chatId, kRetryDelayMs);
    co_return false;
}

// Say version 4, revision 9 was written and version 5 comes back without conflict. Still at
// revision 9, the draft becomes clean at version 5. At revision 10, the newer text is kept, stays
// dirty if it differs from the reply, and is sent again on version 5.
void ComposerDrafts::_merge(qint64 chatId, const ComposerDraftState& sent, const v1::ComposerDraftResult& reply) {
    if (reply.chat_id() != chatId)
        return;
    const ComposerDraftState now = state(chatId);
    const qint64 version = reply.version();
    // An older server state never replaces a newer one.
    if (version < now.version)
        return;
    std::optional<v1::ComposerDraft> server;
    if (reply.has_content())
        server = reply.content();
    const bool conflict = reply.conflict();
    const bool wrote = sent.dirty;
    const bool edited = now.revision != sent.revision; // typed while the request was on its way
    // After a write, a higher version may be just the result of that write, so it counts as news
    // only after a read.
    const bool serverNewer = conflict || (!wrote && version > sent.version);
    bool keepLocal = false;
    if (!now.draft && server && serverNewer)
        keepLocal = false; // cleared here, written elsewhere: the written draft wins
    else if (edited)
        keepLocal = true;
    else if (!conflict)
        keepLocal = false;
    else
        keepLocal = now.draft.has_value();
    const bool ownAccepted = wrote && !conflict && !edited;
    const bool serverSame = !wrote && version == sent.version;
    std::optional<v1::ComposerDraft> next = (keepLocal || ownAccepted || serverSame) ? now.draft : server;
    const bool dirty = keepLocal && (serverSame || !sameDraft(now.draft, server));
    // The revision grows only when server content replaces the local one, so clearIfCurrent() with
    // an older revision cannot clear an adopted draft.
    const bool differs = !sameDraft(next, now.draft);
    if (version != now.version || differs || dirty != now.dirty)
        _save(chatId, {std::move(next), version, differs ? now.revision + 1 : now.revision, dirty});
    if (dirty)
        _schedule(chatId);
}

} // namespace zuno
