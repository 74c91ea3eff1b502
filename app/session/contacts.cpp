/*
 * Keeps the contact list and the blocked users in memory, sends changes to the server and takes
 * them over locally after the reply. A contact request remembers its connection, waits, checks
 * that this object still exists and that the connection is still the session's, and then updates
 * the list, stores it, raises the version and notifies. Blocked users are instead reloaded whole
 * after a change and are not written to the local database here. ensureContactsLoaded lets
 * concurrent callers share a single load through one completer.
 */
#include "session/contacts.h"

#include "core/clock.h"
#include "core/errors.h"
#include "core/logging.h"
#include "domain/account_rules.h"
#include "domain/wire_time.h"
#include "l10n/texts_session.h"
#include "protocol/connection.h"
#include "session/read_model.h"
#include "session/session_context.h"
#include "store/local_db.h"

#include <algorithm>

namespace zuno {

namespace {

// Blocking has its own wording of the service-unavailable text.
QString blockingUnavailable() { return L::theServiceIsTemporarilyUnavailablePlease(); }
QString contactsUnavailable() { return L::errServiceUnavailable(); }

// Removes all entries with this id; an id that is not in the list leaves it as it is.
void removeAccount(QList<v1::Account>& list, qint64 accountId) {
    list.removeIf([accountId](const v1::Account& account) { return account.id() == accountId; });
}

} // namespace

// ---- queries ----

bool ContactBook::isContact(qint64 accountId) const {
    // False also while no list is known, so a false before the first load does not prove that the
    // account is no contact.
    return _cached && std::any_of(_cached->begin(), _cached->end(),
                                  [accountId](const v1::Account& account) { return account.id() == accountId; });
}

bool ContactBook::isBlocked(qint64 accountId) const {
    return std::any_of(_blocked.begin(), _blocked.end(),
                       [accountId](const BlockedUser& user) { return user.accountId == accountId; });
}

// Builds the list in two passes. With contacts 5 and 7 and private chats with 7 and 9, the first
// pass gives 5, 7; the chat with 7 then overwrites the second entry and 9 is appended, giving 5,
// 7, 9.
std::vector<ConversationCandidate> ContactBook::communicationCandidates() const {
    std::vector<ConversationCandidate> out;
    if (_cached)
        for (const auto& account : *_cached)
            out.push_back({.account = account, .chatId = 0, .lastAt = std::nullopt, .msgCount = 0});
    for (const auto& [chatId, chat] : _model.chats) {
        if (chat.type() != v1::CHAT_TYPE_PRIVATE)
            continue;
        // A private chat whose peer is not known yet has no account to offer and is left out.
        const v1::Account* peer = _model.peerOf(chatId);
        if (!peer)
            continue;
        ConversationCandidate record{.account = *peer, .chatId = chatId, .lastAt = std::nullopt, .msgCount = 0};
        if (auto messages = _model.messages.find(chatId); messages != _model.messages.end() && !messages->second.empty()) {
            // Counts the messages held in the read model, not the chat's full history. The last
            // one in the container's order gives the time; a chat without cached messages keeps
            // count 0 and no time.
            record.msgCount = int(messages->second.size());
            record.lastAt = fromTimestamp(messages->second.rbegin()->second.created_at());
        }
        // The search also covers entries added by earlier chats, so a second private chat with the
        // same peer replaces the first instead of listing the person twice.
        auto same = std::find_if(out.begin(), out.end(), [&](const ConversationCandidate& c) {
            return c.account.id() == peer->id();
        });
        if (same != out.end())
            *same = std::move(record);
        else
            out.push_back(std::move(record));
    }
    return out;
}

// ---- contacts ----

void ContactBook::_requireStillCurrent(const ZunoConnection* asked) const {
    // The server may have applied it; the next load shows what it holds.
    if (!_connection.isCurrent(asked))
        throw StateError(contactsUnavailable());
}

// Does nothing without a database or before any list is known. A known but empty list is still
// saved, since that is a valid state of its own.
void ContactBook::_store() {
    if (auto* db = _scope.db(); db && _cached)
        db->saveContacts(*_cached);
}

// The version goes up before the notification, so a listener that compares versions in its
// callback already sees the new one.
void ContactBook::_changed() {
    ++_version;
    _notifier.notify();
}

QCoro::Task<QList<v1::Account>> ContactBook::contacts(bool refresh) {
    // Tests _loaded and not _cached: a list that came from the local database does not count as
    // the server's answer and still leads to a request.
    if (!refresh && _loaded)
        co_return _cached.value_or(QList<v1::Account>{});
    auto& connection = _connection.require();
    // QPointer turns null when the connection object is destroyed during the wait, so the later
    // comparison never works with a dangling address.
    const QPointer<ZunoConnection> asked(&connection);
    // Must be taken before the wait. Once this object is gone no member may be touched, so the
    // token is tested first after resuming and the reply is returned without being kept.
    const auto alive = _life.watch();
    auto request = connection.listContacts();
    QList<v1::Account> list = co_await std::move(request);
    if (!alive)
        co_return list;
    _requireStillCurrent(asked.data());
    // Order matters: _store writes out _cached, and _loaded is set before _changed so that
    // listeners already see the list as loaded.
    _cached = list;
    _store();
    _loaded = true;
    _changed();
    co_return list;
}

// Leaves _loaded alone, so a list begun by this addition alone is still replaced by the server's
// on the next contacts(). Adding 5 to the list 5, 7 gives 7, 5.
QCoro::Task<v1::Account> ContactBook::addContact(QString username) {
    auto& connection = _connection.require();
    const QPointer<ZunoConnection> asked(&connection);
    const auto alive = _life.watch();
    auto request = connection.addContact(withoutAt(username));
    v1::Account added = co_await std::move(request);
    if (!alive)
        co_return added;
    _requireStillCurrent(asked.data());
    if (!_cached)
        _cached.emplace();
    // One entry per account, at the end: the newest addition shows last.
    removeAccount(*_cached, added.id());
    _cached->append(added);
    _store();
    _changed();
    co_return added;
}

QCoro::Task<> ContactBook::removeContact(qint64 accountId) {
    auto& connection = _connection.require();
    const QPointer<ZunoConnection> asked(&connection);
    const auto alive = _life.watch();
    auto request = connection.removeContact(accountId);
    co_await std::move(request);
    if (!alive)
        co_return;
    _requireStillCurrent(asked.data());
    if (_cached) {
        removeAccount(*_cached, accountId);
        _store();
    }
    _changed();
}

QCoro::Task<> ContactBook::ensureContactsLoaded() {
    if (_loaded)
        co_return;
    // After a failure at 100000 ms, a call at 129999 returns without a request and one at 130000
    // tries again. The monotonic clock keeps changes of the system time out of this.
    if (_failedAtMs && core::Clock::I().monotonicMs() - *_failedAtMs < kRetryAfterFailureMs)
        co_return;
    // The local copy keeps the completer alive for this waiter even when reset() drops _loading
    // meanwhile.
    auto pending = _loading;
    if (!pending) {
        pending = std::make_shared<core::Completer<bool>>();
        // Set before _loadOnce is called, because a QCoro task starts running at once and may
        // finish before the call returns; it compares _loading with its own completer to clear it.
        _loading = pending;
        _loadOnce(pending); // runs on; every caller waits on the completer
    }
    auto waited = pending->wait();
    co_await std::move(waited);
}

QCoro::Task<> ContactBook::_loadOnce(std::shared_ptr<core::Completer<bool>> done) {
    const auto alive = _life.watch();
    bool failed = false;
    try {
        auto loading = contacts();
        co_await std::move(loading);
    } catch (const std::exception& e) {
        qCDebug(lcSession) << "contacts not loaded:" << e.what();
        failed = true;
    }
    // A reset meanwhile dropped this load: the state after it is not this load's.
    if (alive && _loading == done) {
        if (failed)
            _failedAtMs = core::Clock::I().monotonicMs();
        _loading.reset();
    }
    // Completed after success, failure and reset alike, otherwise the waiters would hang. The
    // value says nothing about the outcome. No member is used here, so this also works after the
    // object is gone.
    done->complete(true);
}

// ---- blocked users ----

QCoro::Task<> ContactBook::block(QString username) { return _setBlocked(std::move(username), true); }

QCoro::Task<> ContactBook::unblock(QString username) { return _setBlocked(std::move(username), false); }

// Does not edit _blocked itself: the server's list is fetched again over the same connection. A
// failed block or unblock request throws to the caller, while a failed reload is only logged.
QCoro::Task<> ContactBook::_setBlocked(QString username, bool blocked) {
    auto& connection = _connection.require(blockingUnavailable());
    const QPointer<ZunoConnection> asked(&connection);
    const auto alive = _life.watch();
    auto request = blocked ? connection.blockUser(withoutAt(username)) : connection.unblockUser(withoutAt(username));
    co_await std::move(request);
    if (!alive)
        co_return;
    auto reload = refreshBlocks(asked);
    co_await std::move(reload);
    if (alive)
        _notifier.notify();
}

QCoro::Task<> ContactBook::refreshBlocks(QPointer<ZunoConnection> connection) {
    const auto alive = _life.watch();
    // A changed generation after the wait means the reply belongs to an earlier sign-in, and it is
    // dropped.
    const qint64 generation = _scope.generation();
    try {
        if (!connection)
            co_return;
        auto request = connection->getBlocked();
        const v1::AccountList list = co_await std::move(request);
        // Another account's list must not land here.
        if (!alive || _scope.generation() != generation)
            co_return;
        // Built aside and moved in at the end, so a failure midway keeps the old list. User names
        // are unique in it: ann 5, bob 7, ann 9 becomes ann 9, bob 7, with the later id in the
        // first position.
        std::vector<BlockedUser> blocked;
        for (const auto& account : list.accounts()) {
            const QString username = QString::fromStdString(account.username());
            auto same = std::find_if(blocked.begin(), blocked.end(),
                                     [&](const BlockedUser& user) { return user.username == username; });
            if (same != blocked.end())
                same->accountId = account.id();
            else
                blocked.push_back({.username = username, .accountId = account.id()});
        }
        _blocked = std::move(blocked);
        _notifier.notify();
    } catch (const std::exception& e) {
        qCDebug(lcSession) << "blocked users not refreshed:" << e.what();
    }
}

// ---- lifecycle ----

void ContactBook::loadStored(LocalDb& db) {
    _cached = db.loadContacts();
    _loaded = false;
    ++_version;
}

// Leaves _blocked to clearBlocked() and sends no notification. With _loading dropped, a load still
// running records no failure time and cannot clear the completer of a newer load.
void ContactBook::reset() {
    _cached.reset();
    _loading.reset();
    _failedAtMs.reset();
    _loaded = false;
    ++_version;
}

} // namespace zuno
