/*
 * Carries out actions on whole chats and keeps the model, its change list and the local database
 * in step. The server actions share one order: require a connection, note the generation, send,
 * and touch the model only if this object still lives and the generation is the same. A change
 * then goes into the model, is recorded in `changes`, is written to the database if one is open,
 * and is announced last. Hiding a chat and toggling its reply keyboard never reach the server.
 */
#include "session/chat_actions.h"

#include "core/errors.h"
#include "core/logging.h"
#include "domain/account_rules.h"
#include "protocol/connection.h"
#include "session/model_state.h"
#include "session/session_context.h"
#include "store/local_db.h"

namespace zuno {

QCoro::Task<> ChatActions::setChatAutoDelete(qint64 chatId, quint32 seconds) {
    auto& connection = _connection.require();
    // The reference must not be used after the wait, when the connection may be gone; the guarded
    // pointer is null then.
    const QPointer<ZunoConnection> guarded(&connection);
    const auto alive = _life.watch();
    const qint64 generation = _scope.generation();
    auto request = connection.setChatAutoDelete(chatId, seconds);
    co_await std::move(request);
    if (!alive || _scope.generation() != generation)
        co_return;
    // The server took the value: show it at once rather than after the chat listing.
    auto& chats = _state.model().chats;
    // A chat the model does not hold is not created here; the listing below can bring it.
    if (auto chat = chats.find(chatId); chat != chats.end()) {
        chat->second.set_auto_delete_after(seconds);
        _state.model().changes.chat(ModelChanges::Kind::changed, chatId);
        if (auto* db = _scope.db())
            db->upsertChat(chat->second);
        _notifier.notify();
    }
    // The listing brings whatever else the change touched; not waited for.
    _reconcile(guarded);
}

QCoro::Task<qint64> ChatActions::openChatByUsername(QString username) {
    auto& connection = _connection.require();
    const auto alive = _life.watch();
    const qint64 generation = _scope.generation();
    auto request = connection.openPrivateChat(withoutAt(username));
    const v1::PrivateChatInfo info = co_await std::move(request);
    const qint64 chatId = info.chat().id();
    // Another account's model must not receive this chat.
    if (!alive || _scope.generation() != generation)
        co_return chatId;
    auto& model = _state.model();
    // Must run before the assignment below: `model.chats[chatId]` creates the entry, after which a
    // new chat would be reported as changed instead of added.
    model.changes.chat(model.chats.contains(chatId) ? ModelChanges::Kind::changed : ModelChanges::Kind::added, chatId);
    model.chats[chatId] = info.chat();
    model.peers[chatId] = info.peer();
    if (auto* db = _scope.db()) {
        db->upsertPeer(chatId, info.peer());
        db->upsertChat(info.chat());
    }
    _notifier.notify();
    co_return chatId;
}

QCoro::Task<qint64> ChatActions::favoritesChatId() {
    // Three steps, cheapest first: the remembered id, then a search of the loaded chats by type,
    // and only then the server. The first two also work offline.
    if (const auto known = _state.favoritesChatId())
        co_return *known;
    for (const auto& [id, chat] : _state.model().chats) {
        if (chat.type() == v1::CHAT_TYPE_FAVORITES) {
            _state.setFavoritesChatId(id);
            co_return id;
        }
    }
    QPointer<ZunoConnection> connection(&_connection.require());
    const auto alive = _life.watch();
    const qint64 generation = _scope.generation();
    auto request = connection->getOrCreateFavorites();
    const qint64 id = co_await std::move(request);
    // The caller still gets the id the server gave, but it is not remembered for what may be
    // another account.
    if (!alive || _scope.generation() != generation)
        co_return id;
    _state.setFavoritesChatId(id);
    // The listing only fills in what is missing; its failure does not matter.
    auto listing = _adoptListedChats(connection);
    co_await std::move(listing);
    if (alive)
        _notifier.notify();
    co_return id;
}

QCoro::Task<> ChatActions::_adoptListedChats(QPointer<ZunoConnection> connection) {
    const auto alive = _life.watch();
    const qint64 generation = _scope.generation();
    try {
        if (!connection)
            co_return;
        auto request = connection->listChats();
        const v1::ChatList list = co_await std::move(request);
        if (!alive || _scope.generation() != generation)
            co_return;
        for (const auto& item : list.items()) {
            // try_emplace leaves a chat the model already has untouched and reports true only for
            // a new one, so just the new chats are recorded as added.
            if (item.has_chat() && _state.model().chats.try_emplace(item.chat().id(), item.chat()).second)
                _state.model().changes.chat(ModelChanges::Kind::added, item.chat().id());
        }
    } catch (const std::exception& e) {
        qCDebug(lcSession) << "chat listing failed:" << e.what();
    }
}

QCoro::Task<> ChatActions::loadMissingCallChat(qint64 chatId) {
    // An entry with no field set serializes to 0 bytes. Such a placeholder counts as missing and
    // is loaded like an unknown chat.
    if (const auto* chat = _state.model().chatOf(chatId); chat && chat->ByteSizeLong() > 0)
        co_return;
    // Returns quietly when offline, unlike the actions that require a connection.
    if (!_connection.online())
        co_return;
    auto reconciling = _reconcile(QPointer<ZunoConnection>(_connection.current()));
    co_await std::move(reconciling);
}

void ChatActions::toggleReplyKeyboard(qint64 chatId) {
    auto& hidden = _state.model().hiddenReplyKeyboards;
    // erase() reports whether the mark was there: if it was, the keyboard is shown again, if not,
    // the mark is added.
    if (!hidden.erase(chatId))
        hidden.insert(chatId);
    _notifier.notify();
}

void ChatActions::hideChatLocally(qint64 chatId) {
    _state.model().hiddenChats.insert(chatId);
    _state.model().changes.chat(ModelChanges::Kind::changed, chatId);
    if (auto* db = _scope.db())
        db->hideChat(chatId);
    _notifier.notify();
}

void ChatActions::unhideChatLocally(qint64 chatId) {
    // A chat that was not hidden causes no database write and no notification.
    if (!_state.model().hiddenChats.erase(chatId))
        return;
    _state.model().changes.chat(ModelChanges::Kind::changed, chatId);
    if (auto* db = _scope.db())
        db->unhideChat(chatId);
    _notifier.notify();
}

} // namespace zuno
