#pragma once

#include "devserver/loopback_state.h"

namespace testsupport {

// A freshly made demo channel gets what its settings page shows: a join
// request, a ban, links, a scheduled and a suggested post and a log.
void seedChannelAdminDemo(LoopbackState& state, LoopbackChats::ChatRecord& channel, qint64 owner,
                          qint64 reader, const QDateTime& now);

} // namespace testsupport
