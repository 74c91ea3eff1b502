/*
 * Fetches the online connection for a request and captures what its reply is judged by.
 */
#include "session/sync/snapshot_frame.h"

#include "core/errors.h"

namespace zuno {

ZunoConnection& SnapshotFrame::require() const { return _connection.require(); }

SnapshotFrame::Taken SnapshotFrame::take() const { return ReplyGuard(_life, _connection, _scope, _state); }

} // namespace zuno
