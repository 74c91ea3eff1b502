#pragma once

#include "devserver/loopback_state.h"

namespace testsupport {

// A demo account nobody signs in as (its password is random and never shown);
// the one already there under that user name when there is one.
qint64 demoExtraPerson(LoopbackState& state, const QString& username, const QString& name);

// A freshly made demo channel gets what its settings page shows: a join
// request, a ban, links, a scheduled and a suggested post and a log.
void seedChannelAdminDemo(LoopbackState& state, LoopbackChats::ChatRecord& channel, qint64 owner,
                          qint64 reader, const QDateTime& now);

// A freshly made demo group likewise: more members with rights, a bot, a join
// request, a ban, links and a log.
void seedGroupAdminDemo(LoopbackState& state, LoopbackChats::ChatRecord& group, qint64 owner, qint64 admin,
                        const QDateTime& now);

} // namespace testsupport
