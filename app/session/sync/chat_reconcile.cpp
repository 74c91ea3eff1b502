#include "session/sync/chat_reconcile.h"

#include "core/clock.h"
#include "core/logging.h"
#include "protocol/connection.h"
#include "session/model_state.h"
#include "session/model_watch.h"
#include "session/session_context.h"
#include "session/sync/update_applier.h"
#include "store/local_db.h"

#include <set>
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

QCoro::Task<> ChatReconciler::reconcileChats(QPointer<ZunoConnection> connection) {
    const ModelWatch watch(_life, _scope, _state);
    try {
        if (!connection)
            co_return;
        auto request = connection->listChats();
        const v1::ChatList list = co_await std::move(request);
        // A listing for another account, another model or another loop generation is stale.
        if (!watch.holds())
            co_return;
        _adoptListing(list);
    } catch (const std::exception& e) {
        qCDebug(lcSession) << "chat reconciliation stopped:" << e.what();
    }
}

bool ChatReconciler::_inGrace(qint64 chatId, qint64 nowMs) const {
    const auto& addedAt = _state.model().chatAddedAt;
    const auto it = addedAt.find(chatId);
    return it != addedAt.end() && nowMs - it->second.toMSecsSinceEpoch() < kGraceMs;
}

void ChatReconciler::_adoptListing(const v1::ChatList& list) {
    auto& model = _state.model();
    // One notification for the whole listing, also when it stops half-way.
    UpdateApplier::Batch batch(_applier);

    std::set<qint64> keep;
    for (const auto& item : list.items()) {
        if (!item.has_chat())
            continue;
        keep.insert(item.chat().id());
        // A hidden discussion group is not listed, but its channel is.
        const qint64 discussion = item.chat().discussion_chat_id();
        if (item.chat().type() == v1::CHAT_TYPE_CHANNEL && discussion > 0 && model.hiddenChats.contains(discussion))
            keep.insert(discussion);
    }

    ReadModel::ByChat<v1::OwnerTransferOffer> offers;
    for (const auto& item : list.items())
        if (item.has_pending_owner_offer())
            offers[item.chat().id()] = item.pending_owner_offer();
    if (!model.ownershipOffers.empty() || !offers.empty()) {
        model.ownershipOffers = std::move(offers);
        _applier.notify();
    }

    const qint64 nowMs = core::Clock::I().now().toMSecsSinceEpoch();
    bool changed = false;
    for (const auto& item : list.items()) {
        if (!item.has_chat())
            continue;
        const v1::Chat& listed = item.chat();
        const qint64 chatId = listed.id();
        if (_inGrace(chatId, nowMs))
            continue;
        if (!model.chats.contains(chatId)) {
            model.chats[chatId] = listed;
            model.changes.chat(ModelChanges::Kind::added, chatId);
            changed = true;
            if (auto* db = _scope.db())
                db->upsertChat(listed);
        }
        changed = refreshChatCard(listed) || changed;
        if (item.has_counterparty())
            changed = refreshPeer(chatId, item.counterparty()) || changed;
    }
    if (changed)
        _applier.notify();

    std::vector<qint64> cached;
    cached.reserve(model.chats.size());
    for (const auto& [chatId, chat] : model.chats)
        cached.push_back(chatId);
    for (qint64 chatId : cached) {
        if (keep.contains(chatId) || _inGrace(chatId, nowMs))
            continue;
        _applier.removeChatLocally(chatId);
    }
}

bool ChatReconciler::refreshChatCard(const v1::Chat& listed) {
    auto& chats = _state.model().chats;
    const auto cached = chats.find(listed.id());
    if (cached == chats.end())
        return false;
    // Only the card: type, lastSeq and createdAt are the model's own.
    v1::Chat card = cached->second;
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
    cached->second = card;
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
