#include "session/sync/chat_reconcile.h"

#include "core/clock.h"
#include "core/logging.h"
#include "core/next_turn.h"
#include "protocol/connection.h"
#include "session/model_state.h"
#include "session/model_watch.h"
#include "session/session_context.h"
#include "session/sync/update_applier.h"
#include "store/local_db.h"

#include <algorithm>
#include <vector>

namespace zuno {

// One backfill run: the candidates, the position the workers share, and what
// the run started under.
struct ChatReconciler::Backfill {
    explicit Backfill(ModelWatch started) : watch(started) {}
    ModelWatch watch;
    std::vector<qint64> candidates;
    size_t next = 0;
};

// Holds the pushes while a listing is applied; they go on once it is in, or are
// dropped with the model they were for.
class ChatReconciler::PushHold {
public:
    PushHold(ChatReconciler& reconciler, const ModelWatch& watch)
        : _reconciler(reconciler), _alive(reconciler._life.watch()), _watch(watch) {
        ++_reconciler._holds;
    }
    ~PushHold() {
        if (_alive)
            _reconciler._releasePushes(_watch.sameModel());
    }
    PushHold(const PushHold&) = delete;
    PushHold& operator=(const PushHold&) = delete;

private:
    ChatReconciler& _reconciler;
    core::LifeToken::Watch _alive;
    const ModelWatch& _watch;
};

QCoro::Task<> ChatReconciler::reconcileChats(QPointer<ZunoConnection> connection) {
    const ModelWatch watch(_life, _scope, _state);
    try {
        if (!connection)
            co_return;
        auto request = connection->listChats();
        v1::ChatList list = co_await std::move(request);
        // A listing for another account, another model or another loop generation is stale.
        if (!watch.holds())
            co_return;
        auto adopting = _adoptListing(std::move(list), watch);
        co_await std::move(adopting);
    } catch (const std::exception& e) {
        qCDebug(lcSession) << "chat reconciliation stopped:" << e.what();
    }
}

bool ChatReconciler::holdPush(const v1::Envelope& push) {
    if (_holds == 0)
        return false;
    _heldPushes.push_back(push);
    return true;
}

void ChatReconciler::_releasePushes(bool deliver) {
    if (--_holds > 0)
        return;
    const auto life = _life.watch();
    // Taken one at a time: a push may start another listing, which holds the rest again.
    while (life && _holds == 0 && !_heldPushes.empty()) {
        v1::Envelope push = std::move(_heldPushes.front());
        _heldPushes.erase(_heldPushes.begin());
        if (deliver && _route)
            _route(push);
    }
}

bool ChatReconciler::_inGrace(qint64 chatId, qint64 nowMs) const {
    const auto& addedAt = _state.model().chatAddedAt;
    const auto it = addedAt.find(chatId);
    return it != addedAt.end() && nowMs - it->second.toMSecsSinceEpoch() < kGraceMs;
}

QCoro::Task<> ChatReconciler::_adoptListing(v1::ChatList list, ModelWatch watch) {
    const PushHold hold(*this, watch);
    std::unordered_set<qint64> keep;
    {
        const auto& model = _state.model();
        keep.reserve(size_t(list.items_size()));
        for (const auto& item : list.items()) {
            if (!item.has_chat())
                continue;
            keep.insert(item.chat().id());
            // A hidden discussion group is not listed, but its channel is.
            const qint64 discussion = item.chat().discussion_chat_id();
            if (item.chat().type() == v1::CHAT_TYPE_CHANNEL && discussion > 0 && model.hiddenChats.contains(discussion))
                keep.insert(discussion);
        }
    }

    const qint64 nowMs = core::Clock::I().now().toMSecsSinceEpoch();
    {
        UpdateApplier::Batch batch(_applier);
        ReadModel::ByChat<v1::OwnerTransferOffer> offers;
        for (const auto& item : list.items())
            if (item.has_pending_owner_offer())
                offers[item.chat().id()] = item.pending_owner_offer();
        auto& model = _state.model();
        if (!model.ownershipOffers.empty() || !offers.empty()) {
            model.ownershipOffers = std::move(offers);
            _applier.notify();
        }
    }
    const bool sliced = list.items_size() > kChatsPerTurn;
    while (true) {
        const int end = std::min(list.items_size(), kChatsPerTurn);
        {
            // One notification per slice, also when it stops half-way.
            UpdateApplier::Batch batch(_applier);
            if (_adoptSlice(list, end, nowMs))
                _applier.notify();
        }
        if (end == list.items_size())
            break;
        // What is applied is freed slice by slice, not all in the last turn.
        list.mutable_items()->DeleteSubrange(0, end);
        auto turning = core::nextTurn();
        co_await std::move(turning);
        if (!watch.holds())
            co_return;
    }
    // The removals read every cached chat: after a long listing, in a turn of their own,
    // and what follows the listing starts on a fresh turn too.
    if (sliced) {
        auto turning = core::nextTurn();
        co_await std::move(turning);
        if (!watch.holds())
            co_return;
    }
    {
        UpdateApplier::Batch batch(_applier);
        _removeUnlisted(keep, nowMs);
    }
    if (sliced) {
        auto turning = core::nextTurn();
        co_await std::move(turning);
    }
}

bool ChatReconciler::_adoptSlice(v1::ChatList& list, int end, qint64 nowMs) {
    auto& model = _state.model();
    bool changed = false;
    for (int i = 0; i < end; ++i) {
        v1::ChatListItem& item = *list.mutable_items(i);
        if (!item.has_chat())
            continue;
        const qint64 chatId = item.chat().id();
        if (_inGrace(chatId, nowMs))
            continue;
        const auto [cached, added] = model.chats.try_emplace(chatId);
        if (added) {
            if (auto* db = _scope.db())
                db->upsertChat(item.chat());
            cached->second = std::move(*item.mutable_chat());
            model.changes.chat(ModelChanges::Kind::added, chatId);
            changed = true;
        } else {
            changed = refreshChatCard(item.chat()) || changed;
        }
        if (item.has_counterparty())
            changed = refreshPeer(chatId, item.counterparty()) || changed;
    }
    return changed;
}

void ChatReconciler::_removeUnlisted(const std::unordered_set<qint64>& keep, qint64 nowMs) {
    std::vector<qint64> gone;
    for (const auto& [chatId, chat] : _state.model().chats)
        if (!keep.contains(chatId) && !_inGrace(chatId, nowMs))
            gone.push_back(chatId);
    for (qint64 chatId : gone)
        _applier.removeChatLocally(chatId);
}

bool ChatReconciler::refreshChatCard(const v1::Chat& listed) {
    auto& chats = _state.model().chats;
    const auto cached = chats.find(listed.id());
    if (cached == chats.end())
        return false;
    // Only the card: type, lastSeq and createdAt are the model's own. Set in place:
    // copying every chat of a long listing to compare it cost more than the rest.
    v1::Chat& card = cached->second;
    bool differs = false;
    const auto take = [&differs](auto listedValue, auto cachedValue, auto set) {
        if (listedValue != cachedValue) {
            set(listedValue);
            differs = true;
        }
    };
    take(listed.title(), card.title(), [&](const std::string& v) { card.set_title(v); });
    take(listed.description(), card.description(), [&](const std::string& v) { card.set_description(v); });
    take(listed.avatar_file_id(), card.avatar_file_id(), [&](const std::string& v) { card.set_avatar_file_id(v); });
    take(listed.username(), card.username(), [&](const std::string& v) { card.set_username(v); });
    take(listed.is_public(), card.is_public(), [&](bool v) { card.set_is_public(v); });
    take(listed.welcome_message(), card.welcome_message(), [&](const std::string& v) { card.set_welcome_message(v); });
    take(listed.join_requests_required(), card.join_requests_required(),
         [&](bool v) { card.set_join_requests_required(v); });
    take(listed.discussion_chat_id(), card.discussion_chat_id(), [&](qint64 v) { card.set_discussion_chat_id(v); });
    take(listed.auto_delete_after(), card.auto_delete_after(), [&](quint32 v) { card.set_auto_delete_after(v); });
    // A listing without a count does not know it.
    if (listed.member_count() > 0)
        take(listed.member_count(), card.member_count(), [&](qint64 v) { card.set_member_count(v); });
    if (!differs)
        return false;
    _state.model().changes.chat(ModelChanges::Kind::changed, listed.id());
    if (auto* db = _scope.db())
        db->upsertChat(card);
    return true;
}

bool ChatReconciler::refreshPeer(qint64 chatId, const v1::Account& account) {
    auto& peers = _state.model().peers;
    // What the chat list shows of a peer; a new bio alone is no reason to write.
    if (const auto cached = peers.find(chatId); cached != peers.end()) {
        const v1::Account& peer = cached->second;
        if (peer.username() == account.username() && peer.display_name() == account.display_name()
            && peer.avatar_file_id() == account.avatar_file_id() && peer.type() == account.type())
            return false;
    }
    peers[chatId] = account;
    _state.model().changes.chat(ModelChanges::Kind::changed, chatId);
    if (auto* db = _scope.db())
        db->upsertPeer(chatId, account);
    return true;
}

QCoro::Task<> ChatReconciler::backfillTailPreviews(QPointer<ZunoConnection> connection) {
    auto run = std::make_shared<Backfill>(ModelWatch(_life, _scope, _state));
    const auto& model = _state.model();
    for (const auto& [chatId, chat] : model.chats) {
        const qint64 lastSeq = chat.last_seq();
        if (model.hiddenChats.contains(chatId) || lastSeq < 1)
            continue;
        const auto loaded = model.messages.find(chatId);
        const qint64 topSeq = loaded == model.messages.end() || loaded->second.empty() ? 0 : loaded->second.rbegin()->first;
        const auto tail = model.tailPreviews.find(chatId);
        const qint64 tailSeq = tail == model.tailPreviews.end() ? 0 : tail->second.seq();
        if (topSeq < lastSeq && tailSeq < lastSeq)
            run->candidates.push_back(chatId);
    }
    if (run->candidates.empty())
        co_return;
    // Tasks start at once: three requests in flight, one chat each.
    std::vector<QCoro::Task<>> workers;
    for (int i = 0; i < kBackfillWorkers; ++i)
        workers.push_back(_backfillWorker(connection, run));
    for (auto& worker : workers)
        co_await std::move(worker);
    if (run->watch.holds())
        _notifier.notify();
}

QCoro::Task<> ChatReconciler::_backfillWorker(QPointer<ZunoConnection> connection, std::shared_ptr<Backfill> run) {
    while (run->next < run->candidates.size()) {
        // A new loop pass, a reset or another account ends the run.
        if (!run->watch.holds() || !_connection.isCurrent(connection.data()))
            co_return;
        const qint64 chatId = run->candidates[run->next++];
        const v1::Chat* chat = _state.model().chatOf(chatId);
        ZunoConnection::HistoryOptions options;
        options.limit = 1;
        options.beforeSeq = (chat ? chat->last_seq() : 0) + 1;
        try {
            auto request = connection->history(chatId, options);
            const v1::MessagePage page = co_await std::move(request);
            if (!run->watch.holds() || page.messages_size() == 0)
                co_return;
            _state.model().tailPreviews[chatId] = page.messages(page.messages_size() - 1);
            _state.model().changes.chat(ModelChanges::Kind::changed, chatId);
        } catch (const std::exception& e) {
            // That chat keeps its old preview; the others still get theirs.
            qCDebug(lcSession) << "tail preview of chat" << chatId << "not fetched:" << e.what();
        }
    }
}

} // namespace zuno
