#pragma once

#include "core/life_token.h"

#include "zuno/v1/chat.pb.h"
#include "zuno/v1/model.pb.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <memory>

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
class ChatReconciler {
public:
    static constexpr qint64 kGraceMs = 60'000;
    static constexpr int kBackfillWorkers = 3;

    ChatReconciler(ConnectionProvider& connection, AccountScope& scope, Notifier& notifier, ModelState& state,
                   UpdateApplier& applier)
        : _connection(connection), _scope(scope), _notifier(notifier), _state(state), _applier(applier) {}

    // Never fails: an error ends it, and what was done before stays.
    QCoro::Task<> reconcileChats(QPointer<ZunoConnection> connection);
    // Copies the listed card fields into the cached chat; true when one differed.
    bool refreshChatCard(const v1::Chat& listed);
    // Stores the listed peer unless the cached one shows the same; true when it changed.
    bool refreshPeer(qint64 chatId, const v1::Account& account);
    // Never fails; a failed request leaves that chat's preview as it was.
    QCoro::Task<> backfillTailPreviews(QPointer<ZunoConnection> connection);

private:
    struct Backfill;
    void _adoptListing(const v1::ChatList& list);
    bool _inGrace(qint64 chatId, qint64 nowMs) const;
    QCoro::Task<> _backfillWorker(QPointer<ZunoConnection> connection, std::shared_ptr<Backfill> run);

    ConnectionProvider& _connection;
    AccountScope& _scope;
    Notifier& _notifier;
    ModelState& _state;
    UpdateApplier& _applier;
    core::LifeToken _life;
};

} // namespace zuno
