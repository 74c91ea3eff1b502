// The call history of the calls tab.
#include "devserver/loopback_modules.h"

namespace testsupport {

using zuno::v1::Envelope;

// Listed under the client's own account, so nobody can ask for another's calls; the limit goes in
// raw because list bounds it.
void addCallHistoryRequests(RequestTable& table, LoopbackState& state) {
    table.add(Envelope::kListCalls, [&state](auto& client, const Envelope& request, Envelope& reply) {
        const auto& asked = request.list_calls();
        *reply.mutable_call_history() = state.callHistory.list(client.accountId, asked.missed_only(), asked.limit());
    });
}

} // namespace testsupport
