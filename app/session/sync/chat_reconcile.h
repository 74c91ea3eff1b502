#pragma once

#include "core/life_token.h"

#include "zuno/v1/chat.pb.h"
#include "zuno/v1/envelope.pb.h"
#include "zuno/v1/model.pb.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <functional>
#include <memory>
#include <unordered_set>
#include <vector>

namespace zuno {

class AccountScope;
class ConnectionProvider;
class ModelState;
class ModelWatch;
class Notifier;
class UpdateApplier;
class ZunoConnection;

// Brings the cached chat list in line with the server's listing, and fetches
// the newest message of chats whose newest message is not loaded, for the chat
// list's previews. Chats added or changed within the last minute are left
// alone: a listing made before that change must not undo it.
//
// A long listing is applied kChatsPerTurn chats per event-loop turn, each
// slice told by itself, so the window keeps painting; the pushes that come
// meanwhile are newer than the listing and wait until it is in.
class ChatReconciler {
public:
    static constexpr qint64 kGraceMs = 60'000;
    static constexpr int kBackfillWorkers = 3;
    static constexpr int kChatsPerTurn = 1000;
    using PushRoute = std::function<void(const v1::Envelope&)>;

    ChatReconciler(ConnectionProvider& connection, AccountScope& scope, Notifier& notifier, ModelState& state,
                   UpdateApplier& applier)
        : _connection(connection), _scope(scope), _notifier(notifier), _state(state), _applier(applier) {}

    // Never fails: an error ends it, and what was done before stays.
    QCoro::Task<> reconcileChats(QPointer<ZunoConnection> connection);
    // Where the pushes held while a listing is applied go once it is in.
    void setPushRoute(PushRoute route) { _route = std::move(route); }
    // True when the push waits for the listing being applied (it then goes
    // through the push route, in the order it came).
    bool holdPush(const v1::Envelope& push);
    // Copies the listed card fields into the cached chat; true when one differed.
    bool refreshChatCard(const v1::Chat& listed);
    // Stores the listed peer unless the cached one shows the same; true when it changed.
    bool refreshPeer(qint64 chatId, const v1::Account& account);
    // Never fails; a failed request leaves that chat's preview as it was.
    QCoro::Task<> backfillTailPreviews(QPointer<ZunoConnection> connection);

private:
    struct Backfill;
    class PushHold;
    QCoro::Task<> _adoptListing(v1::ChatList list, ModelWatch watch);
    // One turn's part of a listing, its first `end` items (the chats taken from
    // them); true when the model changed.
    bool _adoptSlice(v1::ChatList& list, int end, qint64 nowMs);
    // The cached chats the listing being applied did not keep go.
    void _removeUnlisted(const std::unordered_set<qint64>& keep, qint64 nowMs);
    void _releasePushes(bool deliver);
    bool _inGrace(qint64 chatId, qint64 nowMs) const;
    QCoro::Task<> _backfillWorker(QPointer<ZunoConnection> connection, std::shared_ptr<Backfill> run);

    ConnectionProvider& _connection;
    AccountScope& _scope;
    Notifier& _notifier;
    ModelState& _state;
    UpdateApplier& _applier;
    PushRoute _route;
    int _holds = 0;
    std::vector<v1::Envelope> _heldPushes;
    core::LifeToken _life;
};

} // namespace zuno
