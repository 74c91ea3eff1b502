#pragma once

#include "devserver/loopback_state.h"

namespace testsupport {

// Public communities for the catalog, made once: a channel with a discussion
// group whose posts carry comments, one that takes members by request, and
// an open group. Two accounts of their own run them, so the demo people find
// them only in the catalog; returns how many were made.
int seedCommunityCatalogDemo(LoopbackState& state, const QDateTime& now);

} // namespace testsupport
