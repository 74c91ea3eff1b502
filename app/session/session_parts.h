#pragma once

#include "session/catch_up.h"
#include "session/outbox.h"
#include "session/read_marks.h"
#include "session/session.h"
#include "session/update_applier.h"

namespace zuno {

// The collaborators behind the session's sync, outbox and read-mark members.
// Declared in this order so that each may use the ones above it.
struct ZunoSession::SyncParts {
    explicit SyncParts(ZunoSession& session) : applier(session), catchUp(session), outbox(session), marks(session) {}

    UpdateApplier applier;
    CatchUp catchUp;
    Outbox outbox;
    ReadMarks marks;
};

} // namespace zuno
