#pragma once

// The demo's entries that are not plain text, so that a fresh world shows each
// kind the feed draws on its own: a system line, a task list, a
// location, an invite link to Carol's public channel, a formatted text with
// custom emoji and a link to an emoji set of Bob's.

#include "devserver/loopback_state.h"

#include <QDateTime>

namespace testsupport {

struct DemoSpecialChats {
    LoopbackChats::ChatRecord* aliceBob = nullptr; // each null when it was there before the seeding
    LoopbackChats::ChatRecord* group = nullptr;
    LoopbackChats::ChatRecord* routes = nullptr; // Carol's public channel
    qint64 alice = 0;
    qint64 bob = 0;
    qint64 carol = 0;
};

// Returns how many messages it added.
int addDemoSpecials(LoopbackState& state, const DemoSpecialChats& chats, const QDateTime& now);

} // namespace testsupport
