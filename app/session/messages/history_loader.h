#pragma once

#include "session/chat_entry.h"
#include "session/messages/reply_guard.h"

#include "zuno/v1/model.pb.h"
#include "zuno/v1/sync.pb.h"

#include <QCoro/QCoroTask>

#include <optional>
#include <vector>

namespace zuno {

class AccountScope;
class ConnectionProvider;
class ModelState;
class Notifier;
class UpdateApplier;
class ZunoConnection;

// Fetches what the read model lacks on demand: older messages, a post's
// comment thread and a chat's members. A reply that comes back after the
// connection, the sign-in or the model changed is dropped whole.
class HistoryLoader {
public:
    HistoryLoader(ConnectionProvider& connection, AccountScope& scope, Notifier& notifier, ModelState& state,
                  UpdateApplier& applier)
        : _connection(connection), _scope(scope), _notifier(notifier), _state(state), _applier(applier) {}

    static constexpr qint32 kPageSize = 50;

    // True when the page brought at least one message into the model; false
    // offline or when the reply came too late. Request failures propagate.
    QCoro::Task<bool> loadHistory(qint64 chatId, qint64 beforeSeq);
    // The page received; none offline or when the reply came too late.
    QCoro::Task<std::optional<v1::MessagePage>> loadCommentHistory(qint64 chatId, qint64 threadSeq,
                                                                   std::optional<qint64> beforeSeq);
    // The cached list unless `force`; offline the cached list; none on failure.
    QCoro::Task<std::optional<std::vector<ChatMemberInfo>>> loadMembers(qint64 chatId, bool force = false);

    static v1::Account peerFromMember(const ChatMemberInfo& row);

private:
    ReplyGuard _guard() const;
    // A page never brings back a message the client knows as deleted.
    bool _ingestable(const v1::Message& message) const;
    void _repairPeer(qint64 chatId, const std::vector<ChatMemberInfo>& members);
    QCoro::Task<std::optional<std::vector<ChatMemberInfo>>> _fetchMembers(qint64 chatId);

    ConnectionProvider& _connection;
    AccountScope& _scope;
    Notifier& _notifier;
    ModelState& _state;
    UpdateApplier& _applier;
};

} // namespace zuno
