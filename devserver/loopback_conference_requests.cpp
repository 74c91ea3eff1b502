// The group call running in a chat as a conference: what its members and the
// holders of its link see of it, the link itself, the organizer's removals and
// admission, which lands the newcomer in the call's mesh. The call is the relay's
// own record (loopback_group_calls.h); a script (LoopbackService::setActiveConference)
// or the demo world may put one in place. Only a server that announces conference
// admission in its hello answers here.
#include "devserver/loopback_modules.h"

#include "core/clock.h"
#include "core/server_errors.h"

#include <QRandomGenerator>

#include <algorithm>
#include <map>
#include <set>

namespace testsupport {

namespace v1 = zuno::v1;
using v1::Envelope;
using Client = LoopbackState::Client;

namespace {

constexpr qint64 kLinkSeconds = 3600;

std::string newToken() {
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    const QByteArray bytes(reinterpret_cast<const char*>(words), sizeof words);
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals).toStdString();
}

void requireConferences(const LoopbackState& state) {
    if (!state.conferenceAdmission)
        throw ServiceError{v1::ERROR_CODE_NOT_IMPLEMENTED, QStringLiteral("конференции не поддерживаются")};
}

qint64 nowUnix() { return core::Clock::I().now().toSecsSinceEpoch(); }

class Conferences {
public:
    explicit Conferences(LoopbackState& state) : _s(state) {}

    // The running group call `callId`; the asker must be in its chat.
    RelayedCall& of(qint64 callId, qint64 asker) {
        requireConferences(_s);
        RelayedCall* c = _s.calls.find(callId);
        if (!c || !c->group())
            throw ServiceError{v1::ERROR_CODE_NOT_FOUND, QStringLiteral("звонок не найден")};
        _s.chats.memberChat(c->call.chat_id(), asker); // refuses an outsider
        if (c->state == relayedcall::ended)
            throw ServiceError{v1::ERROR_CODE_NOT_FOUND, QStringView(zuno::server_errors::callOverText).toString()};
        return *c;
    }

    RelayedCall& organized(qint64 callId, qint64 asker) {
        RelayedCall& c = of(callId, asker);
        if (c.call.caller_id() != asker)
            throw ServiceError{v1::ERROR_CODE_FORBIDDEN, QStringLiteral("только организатор управляет звонком")};
        return c;
    }

    // What the chat's members and the link's holders see of the call.
    v1::ConferencePreview preview(const RelayedCall& c) const {
        v1::ConferencePreview out;
        *out.mutable_call() = c.call;
        out.mutable_call()->clear_participants();
        for (const auto& [id, m] : c.members)
            if (m.state <= relayedcall::joined)
                out.mutable_call()->add_participants(id);
        std::string title = c.title;
        if (title.empty())
            if (const auto* chat = _s.chats.find(c.call.chat_id()))
                title = chat->chat.title();
        out.set_title(title);
        out.set_occupied(c.seatsOccupied());
        out.set_capacity(c.capacity);
        out.set_full(c.seatsTaken() >= c.capacity);
        return out;
    }

    std::optional<v1::ConferencePreview> runningIn(qint64 chatId) {
        const RelayedCall* c = _s.calls.runningIn(chatId);
        return c ? std::optional(preview(*c)) : std::nullopt;
    }

    v1::ConferenceLink createLink(const Client& client, qint64 callId) {
        organized(callId, client.accountId);
        _dropLinks(callId); // the new link replaces the old one
        const std::string token = newToken();
        const qint64 expires = nowUnix() + kLinkSeconds;
        _s.conferenceLinks[token] = {callId, expires};
        v1::ConferenceLink link;
        link.set_token(token);
        link.set_expires_at_unix(expires);
        return link;
    }

    void revokeLinks(const Client& client, qint64 callId) {
        organized(callId, client.accountId);
        _dropLinks(callId);
    }

    // The removed member hears it too and its call ends there.
    void kick(const Client& client, qint64 callId, qint64 accountId) {
        RelayedCall& c = organized(callId, client.accountId);
        if (accountId == client.accountId)
            throw ServiceError{v1::ERROR_CODE_BAD_REQUEST, QStringLiteral("нельзя исключить себя")};
        const auto member = c.members.find(accountId);
        if (member == c.members.end() || member->second.state > relayedcall::joined)
            throw ServiceError{v1::ERROR_CODE_NOT_FOUND, QStringLiteral("участника нет в звонке")};
        leaveGroupCall(_s, c, accountId, true);
    }

    // A link that still works shows its conference to anybody signed in.
    v1::ConferencePreview previewByLink(const std::string& token) {
        requireConferences(_s);
        return preview(_byLink(token));
    }

    // The admitted member joins the call's mesh as a rung member who answers does.
    v1::CallJoined admit(const Client& client, const v1::ConferenceAdmissionRequest& request) {
        requireConferences(_s);
        RelayedCall* c = nullptr;
        if (request.has_token()) {
            c = &_byLink(request.token());
            if (c->call.id() != request.call_id())
                throw ServiceError{v1::ERROR_CODE_NOT_FOUND, QStringLiteral("ссылка ведёт в другой звонок")};
        } else {
            c = &of(request.call_id(), client.accountId);
        }
        // A retry of an admission that went through answers the same again.
        if (c->joined(client.accountId) && _admitted[c->call.id()].count(client.accountId)) {
            v1::CallJoined joined;
            joined.set_call_id(c->call.id());
            joined.set_account_id(client.accountId);
            joined.set_fresh_admission(true);
            fillCallParticipants(_s, *c, joined.mutable_participants());
            return joined;
        }
        v1::CallJoined joined = joinGroupCall(_s, *c, client.accountId, request.installation_id(), true);
        _admitted[c->call.id()].insert(client.accountId);
        return joined;
    }

private:
    RelayedCall& _byLink(const std::string& token) {
        const auto link = _s.conferenceLinks.find(token);
        if (link == _s.conferenceLinks.end() || link->second.expiresAtUnix <= nowUnix())
            throw ServiceError{v1::ERROR_CODE_NOT_FOUND, QStringLiteral("ссылка недействительна")};
        RelayedCall* c = _s.calls.find(link->second.callId);
        if (!c || c->state == relayedcall::ended)
            throw ServiceError{v1::ERROR_CODE_NOT_FOUND, QStringView(zuno::server_errors::callOverText).toString()};
        return *c;
    }

    void _dropLinks(qint64 callId) {
        std::erase_if(_s.conferenceLinks, [callId](const auto& entry) { return entry.second.callId == callId; });
    }

    LoopbackState& _s;
    std::map<qint64, std::set<qint64>> _admitted; // by call: who came in by admission
};

} // namespace

void addConferenceRequests(RequestTable& table, LoopbackState& state) {
    auto c = std::make_shared<Conferences>(state);
    table.add(Envelope::kActiveConferenceRequest, [&state, c](Client& client, const Envelope& request, Envelope& reply) {
        requireConferences(state);
        const auto& chat = state.chats.memberChat(request.active_conference_request().chat_id(), client.accountId);
        auto* answer = reply.mutable_active_conference(); // without a preview when none runs
        if (const auto running = c->runningIn(chat.chat.id()))
            *answer->mutable_preview() = *running;
    });
    table.add(Envelope::kConferenceLinkCreate, [c](Client& client, const Envelope& request, Envelope& reply) {
        *reply.mutable_conference_link() = c->createLink(client, request.conference_link_create().call_id());
    });
    table.add(Envelope::kConferenceLinkRevoke, [c](Client& client, const Envelope& request, Envelope& reply) {
        c->revokeLinks(client, request.conference_link_revoke().call_id());
        reply.mutable_ok();
    });
    table.add(Envelope::kConferenceKick, [c](Client& client, const Envelope& request, Envelope& reply) {
        c->kick(client, request.conference_kick().call_id(), request.conference_kick().account_id());
        reply.mutable_ok();
    });
    table.add(Envelope::kConferenceLinkPreview, [c](Client&, const Envelope& request, Envelope& reply) {
        *reply.mutable_conference_preview() = c->previewByLink(request.conference_link_preview().token());
    });
    table.add(Envelope::kConferenceAdmission, [c](Client& client, const Envelope& request, Envelope& reply) {
        *reply.mutable_call_joined() = c->admit(client, request.conference_admission());
    });
}

} // namespace testsupport
