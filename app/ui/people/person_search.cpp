/*
 * Keeps the state behind a people search: local candidates, server results, and whether a search
 * is running, done or failed. setQuery() clears the old results and starts a delay, after which
 * _search() asks the server; submit() and refresh() skip the delay. Each step ends in changed(),
 * upon which results() can be read again. _generation ties a reply to the query it was sent for.
 */
#include "ui/people/person_search.h"

#include "session/auth/account_actions.h"
#include "session/session.h"

#include <QHash>
#include <QPointer>

namespace zuno {

namespace {
// Counts after normalizing, so "@a" has length 1 and is not sent.
bool searchable(const QString& normalized) { return normalized.size() > 1; }
} // namespace

PersonSearchController::PersonSearchController(ZunoSession* session, Options options, QObject* parent)
    : QObject(parent), _session(session), _exclude(std::move(options.exclude)), _roster(std::move(options.roster)) {
    _buildLocal();
    if (!_roster)
        _loadContacts(); // not awaited: the list is rebuilt when the contacts arrive
}

PersonSearchController::~PersonSearchController() { dispose(); }

// May run twice, by the owner and again by the destructor.
void PersonSearchController::dispose() {
    _disposed = true;
    _debounce.reset();
}

void PersonSearchController::_buildLocal() {
    std::vector<ConversationCandidate> all = _session->communicationCandidates();
    std::vector<ConversationCandidate> picked;
    if (_roster) {
        // Points into `all`, which must stay unchanged while the map is used.
        QHash<qint64, const ConversationCandidate*> byId;
        for (const ConversationCandidate& c : all)
            byId.insert(c.account.id(), &c);
        for (const v1::Account& account : *_roster) {
            ConversationCandidate c;
            c.account = account;
            if (const ConversationCandidate* known = byId.value(account.id())) {
                c.chatId = known->chatId;
                c.lastAt = known->lastAt;
                c.msgCount = known->msgCount;
            }
            picked.push_back(std::move(c));
        }
    } else {
        picked = std::move(all);
    }
    // Bots are dropped from one's own conversations but kept when a roster names them.
    std::erase_if(picked, [this](const ConversationCandidate& c) {
        return _exclude.contains(c.account.id()) || (!_roster && c.account.type() == v1::ACCOUNT_TYPE_BOT);
    });
    _local = rankByCommunication(std::move(picked));
    _localIds.clear();
    for (const ConversationCandidate& c : _local)
        _localIds.insert(c.account.id());
    // Contacts can arrive after a reply, turning people known only from the server into local
    // ones.
    _remoteOnly -= _localIds;
}

QCoro::Task<> PersonSearchController::_loadContacts() {
    QPointer<PersonSearchController> self(this);
    try {
        co_await _session->contacts();
    } catch (const std::exception&) {
        // The people of private chats are offered all the same.
        co_return;
    }
    if (!self || _disposed)
        co_return;
    _buildLocal();
    Q_EMIT changed();
}

void PersonSearchController::setQuery(const QString& text) {
    if (text == _query)
        return;
    _query = text;
    const QString normalized = normalizedQuery();
    _debounce.reset();
    // Makes a running search stale: a reply for "an" sent as generation 2 is dropped once typing
    // "ann" makes it 3.
    ++_generation;
    // The stale search will not clear this itself, and submit() would refuse while it is set.
    _searching = false;
    _searched = false;
    _error = nullptr;
    _remote.clear();
    _remoteOnly.clear();
    if (_roster) {
        // No server is asked for a roster, so the search counts as done at once.
        _searched = true;
    } else if (searchable(normalized)) {
        _tooShort = false;
        if (!_disposed)
            _debounce = core::Clock::I().singleShot(kDebounceMs, [this] {
                _debounce.reset();
                if (searchable(normalizedQuery()))
                    _searchNow();
            });
    } else {
        _tooShort = normalized.size() == 1;
    }
    Q_EMIT changed();
}

void PersonSearchController::submit() {
    if (!searchable(normalizedQuery()) || _searching)
        return;
    _debounce.reset();
    _searchNow();
}

// Unlike submit(), starts over even while a search is running; the older reply then goes stale.
void PersonSearchController::refresh() {
    if (!searchable(normalizedQuery()))
        return;
    _debounce.reset();
    _searchNow();
}

void PersonSearchController::_searchNow() {
    _search(); // not awaited: the reply lands in the state and changed() tells
}

QCoro::Task<> PersonSearchController::_search() {
    if (_roster || _disposed)
        co_return;
    const QString query = normalizedQuery();
    const quint64 generation = ++_generation;
    _searching = true;
    _searched = false;
    _error = nullptr;
    Q_EMIT changed();

    QPointer<PersonSearchController> self(this);
    // `self` is tested first, as the members cannot be read once the controller is gone.
    const auto stale = [&] { return !self || _disposed || generation != _generation; };
    std::exception_ptr failure;
    AccountSearchResult reply;
    try {
        reply = co_await _session->searchAccounts(query, false);
    } catch (const std::exception&) {
        failure = std::current_exception(); // shown by the list, with a retry
    }
    if (stale())
        co_return;
    _searching = false;
    _searched = true;
    if (failure) {
        _error = failure;
        Q_EMIT changed();
        co_return;
    }
    // The server's own verdict replaces the length check made in setQuery().
    _tooShort = reply.queryTooShort;
    _remote.clear();
    _remoteOnly.clear();
    for (const v1::Account& account : reply.accounts) {
        if (_exclude.contains(account.id()))
            continue;
        _remote.push_back(account);
        if (!_localIds.contains(account.id()))
            _remoteOnly.insert(account.id());
    }
    Q_EMIT changed();
}

std::vector<ConversationCandidate> PersonSearchController::results() const {
    // A single character still filters the local people, though nothing is sent for it.
    const QString normalized = normalizedQuery();
    if (normalized.isEmpty())
        return _local;
    return rankByRelevance(_local, _remote, normalized);
}

} // namespace zuno
