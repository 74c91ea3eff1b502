// The connection's first request and its keep-alive.
#include "devserver/loopback_modules.h"

#include "devserver/loopback_server.h"

#include "core/clock.h"

namespace testsupport {

namespace v1 = zuno::v1;
using v1::Envelope;

namespace {

QDateTime now() { return core::Clock::I().now(); }

// Turns down a second greeting or a protocol version other than 1 by throwing before `greeted` is
// set and before the ack is built. A client refused for its version therefore stays ungreeted.
v1::HelloAck hello(LoopbackState& state, LoopbackState::Client& client, const v1::Hello& hello) {
    if (client.greeted)
        throw ServiceError{v1::ERROR_CODE_BAD_REQUEST, QStringLiteral("hello уже был")};
    if (hello.protocol_version() != 1)
        throw ServiceError{v1::ERROR_CODE_PROTOCOL_UNSUPPORTED, QStringLiteral("версия протокола не поддерживается")};
    client.greeted = true;

    v1::HelloAck ack;
    ack.set_protocol_version(1);
    ack.set_server_version("loopback-1");
    for (const auto& server : state.iceServers)
        *ack.add_ice_servers() = server;
    QList<QUrl> urls;
    // An advertised list replaces the real endpoints altogether, even when it is empty.
    if (state.advertised) {
        urls = *state.advertised;
    } else {
        for (const LoopbackServer* endpoint : state.endpoints)
            urls.push_back(endpoint->wsUrl());
    }
    for (qsizetype i = 0; i < urls.size(); ++i) {
        auto* endpoint = ack.add_endpoints();
        // The position in the list is the priority: the first URL gets 0, the second 1.
        endpoint->set_url(urls[i].toString().toStdString());
        endpoint->set_priority(quint32(i));
    }
    ack.set_server_epoch(state.epoch.toStdString());
    ack.set_can_refresh_call_ice(state.canRefreshCallIce);
    ack.set_conference_admission(state.conferenceAdmission);

    using Policy = LoopbackState::ResumePolicy;
    bool granted = false;
    // An empty token counts as none, and under `refuse` the token is not even looked up.
    if (hello.has_session_resume() && !hello.session_resume().empty() && state.resumePolicy != Policy::refuse) {
        auto* session = state.accounts.sessionByResumeToken(QString::fromStdString(hello.session_resume()));
        const auto* record = session ? state.accounts.find(session->accountId) : nullptr;
        // The resume epoch has to equal the state's, so a changed epoch ends resumption for
        // sessions stamped with the old one. The expiry instant itself is already too late.
        const bool valid = session && record && !session->revoked && !record->account.banned()
                           && session->resumeEpoch == state.epoch && now() < session->resumeExpiresAt;
        // `grantAlways` waives the ban, epoch and expiry checks, but a revoked or unknown session
        // still binds no account to the connection.
        if (valid || (state.resumePolicy == Policy::grantAlways && session && !session->revoked)) {
            client.accountId = session->accountId;
            client.sessionId = session->sessionId;
            session->lastUsedAt = now();
        }
        // Under `grantAlways` the ack says granted even for a token that matched no session;
        // `client.accountId` is then left as it was.
        granted = valid || state.resumePolicy == Policy::grantAlways;
    }
    ack.set_resume_granted(granted);
    return ack;
}

} // namespace

void addHandshakeRequests(RequestTable& table, LoopbackState& state) {
    using Access = RequestTable::Access;
    // Open to anyone, because a connection has no account until its hello has resumed one.
    table.add(
        Envelope::kHello,
        [&state](auto& client, const Envelope& request, Envelope& reply) {
            *reply.mutable_hello_ack() = hello(state, client, request.hello());
        },
        Access::anyone);
    // Keep-alive carries no account data.
    table.add(
        Envelope::kHeartbeat,
        [](auto&, const Envelope&, Envelope& reply) {
            reply.mutable_heartbeat_ack()->set_server_time_unix_ms(now().toMSecsSinceEpoch());
        },
        Access::anyone);
}

} // namespace testsupport
