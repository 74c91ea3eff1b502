// Reports the client files about itself: diagnostic events and crash reports.
#include "devserver/loopback_modules.h"

namespace testsupport {

using zuno::v1::Envelope;

void addReportRequests(RequestTable& table, LoopbackState&) {
    // Accepted and dropped: nothing here reads them.
    const auto accept = [](auto&, const Envelope&, Envelope& reply) { reply.mutable_ok(); };
    table.add(Envelope::kDiagEvent, accept);
    table.add(Envelope::kCrashReport, accept);
}

} // namespace testsupport
