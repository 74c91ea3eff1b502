/*
 * Records the connection, generation, model token, account and life of the session at one moment,
 * and tells later whether all of them still hold, so that a caller who has waited can drop an
 * outdated result.
 */
#include "session/snapshot_frame.h"

#include "core/errors.h"

namespace zuno {

ZunoConnection& SnapshotFrame::require() const { return _connection.require(texts::noConnection()); }

SnapshotFrame::Taken SnapshotFrame::take() const {
    return {_connection.current(), _scope.generation(), _state.token(), _scope.myAccountId(), _life.watch()};
}

bool SnapshotFrame::stillCurrent(const Taken& taken) const {
    if (!taken.alive)
        return false; // the session has gone: nothing of it may be touched
    // A frame taken without a token is never current, even if there is still none now.
    return taken.token && _connection.isCurrent(taken.connection) && _scope.generation() == taken.generation &&
           _state.token() == taken.token && _scope.myAccountId() == taken.accountId;
}

} // namespace zuno
