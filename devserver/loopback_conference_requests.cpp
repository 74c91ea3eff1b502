// The group call running in a chat, as its members ask for it, with its
// conference link and the organizer's removals. There is no group call engine
// behind it yet: conferences are put in place by a script
// (LoopbackService::setActiveConference) or by the demo world, admission only
// takes a seat, and only a server that announces conference admission in its
// hello answers here.
#include "devserver/loopback_modules.h"

#include "core/clock.h"

#include <QRandomGenerator>

#include <algorithm>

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

    // The running conference of call `callId`; the asker must be in its chat.
    v1::ConferencePreview& of(qint64 callId, qint64 asker) {
        requireConferences(_s);
        for (auto& [chatId, preview] : _s.conferences)
            if (preview.call().id() == callId) {
                _s.chats.memberChat(chatId, asker); // refuses an outsider
                return preview;
            }
        throw ServiceError{v1::ERROR_CODE_NOT_FOUND, QStringLiteral("звонок не найден")};
    }

    v1::ConferencePreview& organized(qint64 callId, qint64 asker) {
        v1::ConferencePreview& preview = of(callId, asker);
        if (preview.call().caller_id() != asker)
            throw ServiceError{v1::ERROR_CODE_FORBIDDEN, QStringLiteral("только организатор управляет звонком")};
        return preview;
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

    void kick(const Client& client, qint64 callId, qint64 accountId) {
        v1::ConferencePreview& preview = organized(callId, client.accountId);
        if (accountId == client.accountId)
            throw ServiceError{v1::ERROR_CODE_BAD_REQUEST, QStringLiteral("нельзя исключить себя")};
        auto* people = preview.mutable_call()->mutable_participants();
        const auto at = std::find(people->begin(), people->end(), accountId);
        if (at == people->end())
            throw ServiceError{v1::ERROR_CODE_NOT_FOUND, QStringLiteral("участника нет в звонке")};
        people->erase(at);
        _seat(preview, -1);
    }

    // A link that still works shows its conference to anybody signed in.
    v1::ConferencePreview previewByLink(const std::string& token) {
        requireConferences(_s);
        return _byLink(token);
    }

    v1::CallJoined admit(const Client& client, const v1::ConferenceAdmissionRequest& request) {
        requireConferences(_s);
        v1::ConferencePreview* preview = nullptr;
        if (request.has_token()) {
            v1::ConferencePreview& found = _byLink(request.token());
            if (found.call().id() != request.call_id())
                throw ServiceError{v1::ERROR_CODE_NOT_FOUND, QStringLiteral("ссылка ведёт в другой звонок")};
            preview = &found;
        } else {
            preview = &of(request.call_id(), client.accountId);
        }
        auto* people = preview->mutable_call()->mutable_participants();
        if (std::find(people->begin(), people->end(), client.accountId) == people->end()) {
            if (preview->full() || preview->occupied() >= preview->capacity())
                throw ServiceError{v1::ERROR_CODE_CONFLICT, QStringLiteral("все места заняты")};
            people->Add(client.accountId);
            _seat(*preview, +1);
        }
        v1::CallJoined joined;
        joined.set_call_id(preview->call().id());
        joined.set_account_id(client.accountId);
        for (qint64 id : *people) {
            auto* row = joined.add_participants();
            row->set_account_id(id);
            row->set_state(2);
            if (const auto* record = _s.accounts.find(id)) {
                row->set_display_name(record->account.display_name());
                row->set_username(record->account.username());
            }
        }
        return joined;
    }

    // Invitations into a conference: members of its chat ring, others are refused.
private:
    v1::ConferencePreview& _byLink(const std::string& token) {
        const auto link = _s.conferenceLinks.find(token);
        if (link == _s.conferenceLinks.end() || link->second.expiresAtUnix <= nowUnix())
            throw ServiceError{v1::ERROR_CODE_NOT_FOUND, QStringLiteral("ссылка недействительна")};
        for (auto& [chatId, preview] : _s.conferences)
            if (preview.call().id() == link->second.callId)
                return preview;
        _s.conferenceLinks.erase(link); // its call has ended
        throw ServiceError{v1::ERROR_CODE_NOT_FOUND, QStringLiteral("звонок завершён")};
    }

    void _dropLinks(qint64 callId) {
        std::erase_if(_s.conferenceLinks, [callId](const auto& entry) { return entry.second.callId == callId; });
    }

    static void _seat(v1::ConferencePreview& preview, int change) {
        preview.set_occupied(std::max(0, preview.occupied() + change));
        preview.set_full(preview.occupied() >= preview.capacity());
    }

    LoopbackState& _s;
};

} // namespace

void addConferenceRequests(RequestTable& table, LoopbackState& state) {
    auto c = std::make_shared<Conferences>(state);
    table.add(Envelope::kActiveConferenceRequest, [&state](Client& client, const Envelope& request, Envelope& reply) {
        requireConferences(state);
        const auto& chat = state.chats.memberChat(request.active_conference_request().chat_id(), client.accountId);
        auto* answer = reply.mutable_active_conference(); // without a preview when none runs
        if (const auto running = state.conferences.find(chat.chat.id()); running != state.conferences.end())
            *answer->mutable_preview() = running->second;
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
