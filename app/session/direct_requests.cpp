/*
 * Passes single requests from screens to the current connection and returns the replies without
 * keeping them. The request methods are coroutines that call require() in their body, so a missing
 * connection surfaces as an exception when the task is awaited and not at the call itself. The
 * only state is the pair behind connectionSerial, which is brought up to date when somebody asks.
 */
#include "session/direct_requests.h"

#include "core/errors.h"
#include "protocol/connection.h"
#include "session/session_private.h"

namespace zuno {

bool DirectRequests::hasConnection() const { return _connection.current() != nullptr; }

bool DirectRequests::conferenceAdmission() const {
    const ZunoConnection* connection = _connection.current();
    // False as well without a connection and before its handshake reply has arrived, so the
    // pointer is tested before the flag is read.
    return connection && connection->helloAck() && connection->helloAck()->conference_admission();
}

// Counts on demand. The first connection seen gives 1 and keeps giving 1; after a switch the next
// call gives 2. With none the answer is 0 but the count is kept, so the same connection returning
// still gives 1. Several switches between two calls raise the count just once, so compare values
// for equality and do not read them as a number of connections.
quint64 DirectRequests::connectionSerial() const {
    ZunoConnection* connection = _connection.current();
    if (!connection)
        return 0;
    // A freed connection leaves _seen null, so a new one at the same address still counts as new.
    if (_seen != connection) {
        _seen = connection;
        ++_serial;
    }
    return _serial;
}

QCoro::Task<std::optional<v1::ConferencePreview>> DirectRequests::activeConference(qint64 chatId) {
    auto asking = _connection.require().activeConference(chatId);
    co_return co_await std::move(asking);
}

QCoro::Task<v1::ConferencePreview> DirectRequests::previewConferenceLink(QString token) {
    auto asking = _connection.require().previewConferenceLink(std::move(token));
    co_return co_await std::move(asking);
}

QCoro::Task<v1::ConferenceLink> DirectRequests::createConferenceLink(qint64 callId) {
    auto creating = _connection.require().createConferenceLink(callId);
    co_return co_await std::move(creating);
}

QCoro::Task<> DirectRequests::revokeConferenceLink(qint64 callId) {
    auto revoking = _connection.require().revokeConferenceLink(callId);
    co_await std::move(revoking);
}

QCoro::Task<> DirectRequests::kickConferenceMember(qint64 callId, qint64 accountId) {
    auto kicking = _connection.require().kickConferenceMember(callId, accountId);
    co_await std::move(kicking);
}

QCoro::Task<v1::MyBotsResult> DirectRequests::myBots() {
    auto listing = _connection.require().myBots();
    co_return co_await std::move(listing);
}

QCoro::Task<v1::CreateBotResult> DirectRequests::createBot(QString username, QString displayName) {
    auto creating = _connection.require().createBot(std::move(username), std::move(displayName));
    co_return co_await std::move(creating);
}

QCoro::Task<v1::RevokeBotTokenResult> DirectRequests::revokeBotToken(qint64 botId) {
    auto rotating = _connection.require().revokeBotToken(botId);
    co_return co_await std::move(rotating);
}

QCoro::Task<v1::MemberInfo> DirectRequests::addMember(qint64 chatId, QString username) {
    auto adding = _connection.require().addMember(chatId, std::move(username));
    co_return co_await std::move(adding);
}

QCoro::Task<v1::MemberInfo> DirectRequests::addChannelSubscriber(qint64 chatId, QString username) {
    auto adding = _connection.require().addChannelSubscriber(chatId, std::move(username));
    co_return co_await std::move(adding);
}

DirectRequests& directRequests(ZunoSession& session) { return session._private().requests; }

// The cast serves only to reach _private(); the result is const again, so callers get the queries
// and not the requests. connectionSerial works through it because its two fields are mutable.
const DirectRequests& directRequests(const ZunoSession& session) {
    return const_cast<ZunoSession&>(session)._private().requests;
}

} // namespace zuno
