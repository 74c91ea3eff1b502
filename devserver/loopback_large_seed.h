#pragma once

// A large world for measuring the client against: one account with `chats`
// chats of `messages` messages each, none of them read, so a new device
// catches all of them up. The first chats are private chats with a few peers,
// the rest groups of the owner and two of them. The same counts always make
// the same world (names, texts, order); times are counted back from now, so
// the newest chat was written to a minute ago. Seeding again, with the owner
// there already, adds nothing.

#include "devserver/loopback_state.h"

#include <QString>

namespace testsupport {

struct LargeSeed {
    int chats = 1000;
    int messages = 100;
};

struct LargeSeedResult {
    int accounts = 0; // made now
    int chats = 0;
    int messages = 0;
};

// Who to sign in as.
inline const QString kLargeOwnerUsername = QStringLiteral("large");
inline const QString kLargeOwnerEmail = QStringLiteral("large@example.com");
inline const QString kLargeOwnerPassword = QStringLiteral("large-seed-pass");

LargeSeedResult seedLarge(LoopbackState& state, const LargeSeed& seed);

} // namespace testsupport
