// Calls: only the ICE configuration a client asks for before it sets a call up.
#include "devserver/loopback_modules.h"

namespace testsupport {

using zuno::v1::Envelope;

void addCallRequests(RequestTable& table, LoopbackState& state) {
    table.add(Envelope::kCallIceConfigRequest, [&state](auto&, const Envelope&, Envelope& reply) {
        auto* config = reply.mutable_call_ice_config(); // present even with no servers
        for (const auto& server : state.iceServers)
            *config->add_ice_servers() = server;
    });
}

} // namespace testsupport
