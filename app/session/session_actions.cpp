// The action frame and the actions on single messages and chats: check that the
// session is online, send one request on that connection, patch what the reply
// tells, notify once.
#include "session/session.h"

#include "l10n/l10n.h"
#include "protocol/connection.h"
#include "core/errors.h"
#include "domain/message_rules.h"
#include "store/local_db.h"
#include "core/logging.h"

namespace zuno {

namespace {

QString serviceUnavailable() { return L::theServiceIsTemporarilyUnavailablePlease(); }

constexpr qint64 kTypingWindowMs = 3000;

} // namespace

ZunoConnection& ZunoSession::_requireConnOr(const QString& offlineText) const {
    if (!_connection || _state != SessionState::online)
        throw StateError(offlineText);
    return *_connection;
}

QCoro::Task<> ZunoSession::toggleReaction(qint64 chatId, qint64 seq, QString emoji) {
    auto& connection = _requireConnOr(serviceUnavailable());
    // Tapping my own reaction again takes it back.
    QString toSend = emoji;
    if (const auto* cached = _model.reactionsOf(chatId, seq))
        toSend = reactionToSend(*cached, emoji, myAccountId().value_or(0));
    auto request = connection.setReaction(chatId, seq, toSend);
    co_await std::move(request);
}

QCoro::Task<> ZunoSession::deleteMessage(qint64 chatId, qint64 seq) {
    auto& connection = _requireConnOr(texts::noConnection());
    auto request = connection.deleteMessage(chatId, seq);
    co_await std::move(request);
}

QCoro::Task<> ZunoSession::pinMessage(qint64 chatId, qint64 seq) {
    auto& connection = _requireConnOr(serviceUnavailable());
    auto request = connection.pinMessage(chatId, seq);
    co_await std::move(request);
}

QCoro::Task<> ZunoSession::unpinMessage(qint64 chatId) {
    auto& connection = _requireConnOr(serviceUnavailable());
    auto request = connection.unpinMessage(chatId);
    co_await std::move(request);
}

QCoro::Task<> ZunoSession::reportMessage(qint64 chatId, qint64 seq, QString reason) {
    auto& connection = _requireConnOr(texts::noConnection());
    auto request = connection.reportMessage(chatId, seq, reason);
    co_await std::move(request);
}

QCoro::Task<> ZunoSession::sendCallbackQuery(qint64 chatId, qint64 seq, QString callbackData) {
    auto& connection = _requireConnOr(texts::noConnection());
    auto request = connection.sendCallbackQuery(chatId, seq, callbackData);
    co_await std::move(request);
}

QCoro::Task<> ZunoSession::setChatAutoDelete(qint64 chatId, quint32 seconds) {
    QPointer<ZunoConnection> connection(&_requireConnOr(texts::noConnection()));
    auto request = connection->setChatAutoDelete(chatId, seconds);
    co_await std::move(request);
    // The server took the value: show it at once rather than after the next chat listing.
    if (auto chat = _model.chats.find(chatId); chat != _model.chats.end()) {
        chat->second.set_auto_delete_after(seconds);
        if (_db)
            _db->upsertChat(chat->second);
        _notify();
    }
}

QCoro::Task<qint64> ZunoSession::openChatByUsername(QString username) {
    auto& connection = _requireConnOr(texts::noConnection());
    auto request = connection.openPrivateChat(username);
    const v1::PrivateChatInfo info = co_await std::move(request);
    const qint64 chatId = info.chat().id();
    _model.chats[chatId] = info.chat();
    _model.peers[chatId] = info.peer();
    if (_db) {
        _db->upsertPeer(chatId, info.peer());
        _db->upsertChat(info.chat());
    }
    _notify();
    co_return chatId;
}

QCoro::Task<qint64> ZunoSession::favoritesChatId() {
    // 1.
    if (_favoritesChatId)
        co_return *_favoritesChatId;
    // 2.
    for (const auto& [id, chat] : _model.chats) {
        if (chat.type() == v1::CHAT_TYPE_FAVORITES) {
            _favoritesChatId = id;
            co_return id;
        }
    }
    // 3.
    QPointer<ZunoConnection> connection(&_requireConnOr(texts::noConnection()));
    auto request = connection->getOrCreateFavorites();
    const qint64 id = co_await std::move(request);
    _favoritesChatId = id;
    // 4. The listing only fills in what is missing; its failure does not matter.
    auto listing = _adoptListedChats(connection);
    co_await std::move(listing);
    // 5.
    _notify();
    co_return id;
}

QCoro::Task<> ZunoSession::_adoptListedChats(QPointer<ZunoConnection> connection) {
    try {
        if (!connection)
            co_return;
        auto request = connection->listChats();
        const v1::ChatList list = co_await std::move(request);
        for (const auto& item : list.items()) {
            if (item.has_chat())
                _model.chats.try_emplace(item.chat().id(), item.chat());
        }
    } catch (const std::exception& e) {
        qCDebug(lcSession) << "chat listing failed:" << e.what();
    }
}

void ZunoSession::notifyTyping(qint64 chatId) {
    const qint64 now = core::Clock::I().nowMs();
    if (auto last = _typingSentAtMs.find(chatId); last != _typingSentAtMs.end() && now - last->second < kTypingWindowMs)
        return;
    _typingSentAtMs[chatId] = now;
    if (!_connection || _state != SessionState::online)
        return;
    // A signal: not awaited, and a lost one does not matter.
    [](QPointer<ZunoConnection> connection, qint64 chat) -> QCoro::Task<> {
        try {
            auto request = connection->sendTyping(chat);
            co_await std::move(request);
        } catch (...) {
        }
    }(QPointer<ZunoConnection>(_connection.get()), chatId);
}

QCoro::Task<> ZunoSession::loadMissingCallChat(qint64 chatId) {
    if (const auto* chat = _model.chatOf(chatId); chat && chat->ByteSizeLong() > 0)
        co_return;
    if (!_connection || _state != SessionState::online)
        co_return;
    const qint64 known = qint64(_model.chats.size());
    auto listing = _adoptListedChats(QPointer<ZunoConnection>(_connection.get()));
    co_await std::move(listing);
    if (qint64(_model.chats.size()) != known)
        _notify();
}

} // namespace zuno
