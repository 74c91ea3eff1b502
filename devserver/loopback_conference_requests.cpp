// The group call running in a chat, as its members ask for it. There is no
// call engine behind it yet: conferences are put in place by a script
// (LoopbackService::setActiveConference) or by the demo world, and only a
// server that announces conference admission in its hello answers here.
#include "devserver/loopback_modules.h"

namespace testsupport {

namespace v1 = zuno::v1;
using v1::Envelope;
using Client = LoopbackState::Client;

void addConferenceRequests(RequestTable& table, LoopbackState& state) {
    table.add(Envelope::kActiveConferenceRequest, [&state](Client& client, const Envelope& request, Envelope& reply) {
        if (!state.conferenceAdmission)
            throw ServiceError{v1::ERROR_CODE_NOT_IMPLEMENTED, QStringLiteral("конференции не поддерживаются")};
        const auto& chat = state.chats.memberChat(request.active_conference_request().chat_id(), client.accountId);
        auto* answer = reply.mutable_active_conference(); // without a preview when none runs
        if (const auto running = state.conferences.find(chat.chat.id()); running != state.conferences.end())
            *answer->mutable_preview() = running->second;
    });
}

} // namespace testsupport
