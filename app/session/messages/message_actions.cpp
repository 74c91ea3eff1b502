/*
 * Sends one request per action to the server and changes no local state itself. Each method first
 * takes the current connection from the provider, then builds the request and waits for it, so an
 * error from the request reaches the caller. Only toggleReaction reads the model, to decide what
 * to send.
 */
#include "session/messages/message_actions.h"

#include "domain/message_rules.h"
#include "l10n/texts_session.h"
#include "protocol/connection.h"
#include "session/read_model.h"
#include "session/session_context.h"
#include "core/errors.h"

namespace zuno {

namespace {

// Handed to require for reactions, pins and edits; the other actions call it without a text.
QString serviceUnavailable() { return L::theServiceIsTemporarilyUnavailablePlease(); }

} // namespace

QCoro::Task<> MessageActions::toggleReaction(qint64 chatId, qint64 seq, QString emoji) {
    auto& connection = _connection.require(serviceUnavailable());
    // Tapping my own reaction again takes it back.
    QString toSend = emoji;
    // Decided from the cached reactions before the request goes out. With none cached for the
    // message the tapped emoji is sent unchanged, and without a signed-in account my id counts as
    // 0.
    if (const auto* cached = _model.reactionsOf(chatId, seq))
        toSend = reactionToSend(*cached, emoji, _scope.myAccountId().value_or(0));
    auto request = connection.setReaction(chatId, seq, toSend);
    co_await std::move(request);
}

QCoro::Task<> MessageActions::deleteMessage(qint64 chatId, qint64 seq) {
    auto& connection = _connection.require();
    auto request = connection.deleteMessage(chatId, seq);
    co_await std::move(request);
}

QCoro::Task<> MessageActions::pinMessage(qint64 chatId, qint64 seq) {
    auto& connection = _connection.require(serviceUnavailable());
    auto request = connection.pinMessage(chatId, seq);
    co_await std::move(request);
}

QCoro::Task<> MessageActions::unpinMessage(qint64 chatId) {
    auto& connection = _connection.require(serviceUnavailable());
    auto request = connection.unpinMessage(chatId);
    co_await std::move(request);
}

QCoro::Task<> MessageActions::reportMessage(qint64 chatId, qint64 seq, QString reason) {
    auto& connection = _connection.require();
    auto request = connection.reportMessage(chatId, seq, reason);
    co_await std::move(request);
}

QCoro::Task<> MessageActions::sendCallbackQuery(qint64 chatId, qint64 seq, QString callbackData) {
    auto& connection = _connection.require();
    auto request = connection.sendCallbackQuery(chatId, seq, callbackData);
    co_await std::move(request);
}

QCoro::Task<> MessageActions::editMessage(qint64 chatId, qint64 seq, QString text, std::vector<v1::Entity> entities) {
    auto& connection = _connection.require(serviceUnavailable());
    // The connection takes a QList, so the vector is copied over.
    const QList<v1::Entity> sent(entities.begin(), entities.end());
    auto request = connection.editMessage(chatId, seq, text, sent);
    co_await std::move(request);
}

} // namespace zuno
