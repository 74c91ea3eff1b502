// Reports the client files about itself: diagnostic events and crash reports.
#include "devserver/loopback_modules.h"

namespace testsupport {

using zuno::v1::Envelope;

void addReportRequests(RequestTable& table, LoopbackState& state) {
    // Diagnostic events are kept, for whoever checks what a client reports; crash
    // reports are accepted and dropped.
    table.add(Envelope::kDiagEvent, [&state](auto&, const Envelope& request, Envelope& reply) {
        state.recordDiagEvent(request.diag_event());
        reply.mutable_ok();
    });
    table.add(Envelope::kCrashReport, [](auto&, const Envelope&, Envelope& reply) { reply.mutable_ok(); });
}

} // namespace testsupport
