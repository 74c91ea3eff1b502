#pragma once

#include "core/life_token.h"
#include "core/logging.h"
#include "protocol/connection.h"
#include "session/model_state.h"
#include "session/messages/reply_guard.h"
#include "session/session_context.h"

#include <QCoro/QCoroTask>
#include <QtGlobal>

#include <exception>

#include <map>
#include <optional>

namespace zuno {

// What the actions on polls, task lists and locations share: the online
// check, the facts a reply is checked against when it arrives, and the patch
// that stores a snapshot under its chat and seq.
class SnapshotFrame {
public:
    // The session as it was when a request went out.
    using Taken = ReplyGuard;
    template <typename Snapshot>
    using Map = ReadModel::ByChat<ReadModel::BySeq<Snapshot>> ReadModel::*;

    SnapshotFrame(ConnectionProvider& connection, AccountScope& scope, Notifier& notifier, ModelState& state)
        : _connection(connection), _scope(scope), _notifier(notifier), _state(state) {}

    // The online connection, else StateError "нет соединения".
    ZunoConnection& require() const;
    bool online() const { return _connection.online(); }
    Taken take() const;
    // The reply still belongs here: this part lives, same connection, account and model.
    static bool stillCurrent(const Taken& taken) { return taken.stillCurrent(); }

    // Stores the snapshot (creating the chat's map) and notifies once.
    template <typename Snapshot>
    void put(std::map<qint64, std::map<qint64, Snapshot>>& byChat, qint64 chatId, qint64 seq, const Snapshot& snapshot) {
        byChat[chatId][seq] = snapshot;
        _notifier.notify();
    }

    // An action's reply: stored under the chat and `seq` (the reply's own seq when
    // none is given) unless the session moved on; request errors reach the caller.
    template <typename Snapshot>
    QCoro::Task<Snapshot> store(Taken taken, QCoro::Task<Snapshot> request, Map<Snapshot> map, qint64 chatId,
                                std::optional<qint64> seq) {
        Snapshot snapshot = co_await std::move(request);
        if (stillCurrent(taken))
            put(model().*map, chatId, seq.value_or(snapshot.seq()), snapshot);
        co_return snapshot;
    }

    // A loader: the cached snapshot, else (when online) the server's, stored under
    // `seq`; none offline, when the request fails or when the session moved on.
    template <typename Snapshot>
    QCoro::Task<std::optional<Snapshot>> load(const Snapshot* cached,
                                              QCoro::Task<Snapshot> (ZunoConnection::*get)(qint64, qint64),
                                              Map<Snapshot> map, qint64 chatId, qint64 seq) {
        if (cached)
            co_return *cached;
        if (!online())
            co_return std::nullopt;
        const Taken taken = take();
        std::optional<Snapshot> snapshot;
        try {
            auto request = (taken.connection()->*get)(chatId, seq);
            snapshot = co_await std::move(request);
        } catch (const std::exception& e) {
            qCDebug(lcSession) << "snapshot load failed:" << e.what();
            co_return std::nullopt;
        }
        if (!stillCurrent(taken))
            co_return std::nullopt;
        put(model().*map, chatId, seq, *snapshot);
        co_return snapshot;
    }

    ReadModel& model() { return _state.model(); }
    const ReadModel& model() const { return _state.model(); }
    AccountScope& scope() const { return _scope; }

private:
    ConnectionProvider& _connection;
    AccountScope& _scope;
    Notifier& _notifier;
    ModelState& _state;
    core::LifeToken _life;
};

} // namespace zuno
