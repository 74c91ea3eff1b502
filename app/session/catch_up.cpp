/*
 * Applies what the server sends to the session's read model, along two paths. run() pulls pages
 * through _readBatches(), which applies a page before it stores that page's cursor, so a break in
 * between repeats the page instead of losing it. onPush() routes single events as they arrive and
 * leaves the cursor alone. Both send update batches through _applyUpdates(), which filters them by
 * the cursor. After the wait for a page, its answer is used only if the connection is still the
 * session's current one.
 */
#include "session/catch_up.h"

#include "protocol/connection.h"
#include "core/errors.h"
#include "domain/sync_rules.h"
#include "store/local_db.h"
#include "session/session_parts.h"
#include "core/logging.h"
#include "store/prefs_store.h"
#include "session/update_applier.h"

#include <algorithm>

namespace zuno {

// The QPointer turns null when the connection is destroyed, so a new connection at the same
// address cannot pass for the old one.
bool CatchUp::_isCurrent(const QPointer<ZunoConnection>& connection) const {
    return connection && _s._connection.get() == connection.data();
}

QCoro::Task<> CatchUp::run(ZunoConnection* connection) {
    if (auto it = _running.find(connection); it != _running.end()) {
        // Own reference to the completer: the first caller erases the map entry before this wait
        // ends.
        auto running = it->second;
        auto joined = running->wait();
        co_await std::move(joined);
        co_return;
    }
    auto done = std::make_shared<core::Completer<bool>>();
    _running[connection] = done;
    // Expires when this CatchUp is destroyed during the wait. From then on no member may be
    // touched, while `done` is a local and can still release the callers that joined.
    const std::weak_ptr<void> life = _life;
    std::exception_ptr failure;
    try {
        auto paging = _readBatches(QPointer<ZunoConnection>(connection));
        co_await std::move(paging);
    } catch (...) {
        // Kept rather than rethrown at once, so the entry is removed and the joined callers are
        // told before the failure leaves here.
        failure = std::current_exception();
    }
    if (!life.expired()) {
        // Erased before `done` finishes: a caller that wakes up and calls run() again starts a new
        // catch-up instead of joining this one.
        if (auto it = _running.find(connection); it != _running.end() && it->second == done)
            _running.erase(it);
    }
    if (failure) {
        done->fail(failure);
        std::rethrow_exception(failure);
    }
    done->complete(true);
}

// The cursor comes by value, so the whole batch is judged against one position. An update that
// threw is counted too: three that pass the filter, one of them failing, return 3.
int CatchUp::_applyUpdates(const v1::UpdateBatch& batch, qint64 cursor) {
    int applied = 0;
    for (const auto& update : batch.updates()) {
        if (!sync::updateApplies(update.update_id(), cursor))
            continue;
        try {
            _s._parts().applier.applyUpdate(update);
        } catch (const std::exception& e) {
            // One bad update or a failing local write never stops the rest.
            qCWarning(lcSession) << "update" << update.update_id() << "of kind" << int(update.kind())
                                 << "not applied:" << e.what();
        }
        ++applied;
    }
    return applied;
}

QCoro::Task<> CatchUp::_readBatches(QPointer<ZunoConnection> connection) {
    const std::weak_ptr<void> life = _life;
    while (_isCurrent(connection)) {
        // 1.
        const qint64 cursor = _s._cursor;
        auto request = connection->sync(cursor);
        const v1::UpdateBatch page = co_await std::move(request);
        if (life.expired() || !_isCurrent(connection))
            co_return;
        // Read again after the wait. The filter, the progress check and the next cursor all use
        // this one value. A page that does not advance it throws, since asking again from the same
        // place could loop without end.
        const qint64 pageCursor = _s._cursor; // the cursor before this page
        // 2.
        if (!sync::pageAdvances(page, pageCursor))
            throw StateError(sync::texts::pageDidNotAdvance());
        // 3.
        if (page.presence_size() > 0) {
            // Changes only the accounts the page names; the others keep their state.
            for (const auto& presence : page.presence()) {
                if (presence.online())
                    _s._model.onlineAccounts.insert(presence.account_id());
                else
                    _s._model.onlineAccounts.erase(presence.account_id());
            }
            _s._notify();
        }
        // 4., 6. One notification for the whole page.
        {
            UpdateApplier::Batch batch(_s._parts().applier);
            if (page.updates_size() > 0)
                batch.force();
            _applyUpdates(page, pageCursor);
        }
        // 5.
        if (const auto next = sync::cursorAfter(page, pageCursor)) {
            // The cursor is stored per account, so without one there is nowhere to put it and the
            // catch-up stops.
            const auto accountId = _s.myAccountId();
            if (!accountId)
                co_return;
            // A refused write ends the catch-up: the page is fetched again next time.
            if (!_s._store->saveCursor(*accountId, *next))
                throw StateError(QStringLiteral("Could not persist the sync cursor"));
            if (!_isCurrent(connection))
                co_return;
            if (auto* db = _s._db.get())
                db->saveCursor(*next);
            // Moves last, after both writes: if one of them throws, the session still stands at
            // the old cursor and the next catch-up fetches this page again.
            _s._cursor = *next;
        }
        // 7.
        if (!page.has_more())
            co_return;
    }
}

void CatchUp::adoptCallbackAnswered(const v1::CallbackAnswered& answer) {
    _s.lastCallbackAnswer = answer;
    _s._notify();
}

void CatchUp::onPush(const v1::Envelope& push) {
    using E = v1::Envelope;
    auto& model = _s._model;
    switch (push.body_case()) {
    case E::kReconnectRequired:
    case E::kBrigadeTracking:
        return;
    case E::kCallRinging:
    case E::kCallAccepted:
    case E::kCallAnsweredOnDevice:
    case E::kCallIceEvent:
    case E::kCallEnded:
    case E::kCallRenegotiateEvent:
    case E::kCallMediaStateEvent:
    case E::kCallJoined:
    case E::kCallLeft:
    case E::kCallUpgraded:
    case E::kCallInvited:
        // The call engine notifies its own listeners; the call list refresh after an end joins here.
        if (_s._callEvents)
            _s._callEvents->handlePush(push);
        return;
    case E::kNewMessage:
        // A push without a message would otherwise be ingested as an empty default one.
        if (push.new_message().has_message()) {
            UpdateApplier::Batch batch(_s._parts().applier);
            if (_s._parts().applier.ingestServerMessage(push.new_message().message()))
                batch.force();
        }
        return;
    case E::kTypingEvent: {
        // Creates the chat's list on its first typing event. An account has one entry there, and
        // further events only renew its time.
        auto& byAccount = model.typing[push.typing_event().chat_id()];
        const qint64 accountId = push.typing_event().account_id();
        const QDateTime now = core::Clock::I().now();
        auto it = std::find_if(byAccount.begin(), byAccount.end(), [&](const auto& e) { return e.first == accountId; });
        if (it == byAccount.end())
            byAccount.emplace_back(accountId, now);
        else
            it->second = now;
        _s._notify();
        return;
    }
    case E::kPresenceEvent:
        if (push.presence_event().online())
            model.onlineAccounts.insert(push.presence_event().account_id());
        else
            model.onlineAccounts.erase(push.presence_event().account_id());
        _s._notify();
        return;
    case E::kAccountUpdated:
        // Only my own account is kept here; news of another account changes nothing.
        if (_s._account && push.account_updated().account().id() == _s._account->id()) {
            _s._account = push.account_updated().account();
            _s._notify();
        }
        return;
    case E::kCallbackAnswered:
        adoptCallbackAnswered(push.callback_answered());
        return;
    case E::kUpdateBatch: {
        // Pushed batches never move the cursor: the next catch-up page applies them again.
        UpdateApplier::Batch batch(_s._parts().applier);
        // Forces a notification only when something passed the filter, so a batch the cursor
        // already covers does not ask for one.
        if (_applyUpdates(push.update_batch(), _s._cursor) > 0)
            batch.force();
        return;
    }
    default:
        return;
    }
}

} // namespace zuno
