#include "support/session_told.h"

#include "session/session_private.h"
#include "support/run_task.h"

#include <QSignalSpy>

namespace testsupport {

bool waitChangesTold(zuno::ZunoSession& session, std::chrono::milliseconds bound) {
    if (session._private().isDisposed)
        return true; // it tells nothing more
    QSignalSpy told(&session, &zuno::ZunoSession::changed);
    // When a tell is already on its way this asks for nothing more: that one covers
    // every change so far.
    session._private().notify();
    return waitUntil([&] { return told.count() > 0; }, bound);
}

} // namespace testsupport
