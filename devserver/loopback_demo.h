#pragma once

// A small world to sign in to at once: Alice, Bob and Carol, their private
// chats, a group of the three, a channel Alice publishes in and a public channel
// of Carol's that Alice can find and join, with a few days of history and a few
// finished calls (one of them missed by Alice). The group and Alice's chat with
// Bob have pages of older history that a new device's sync leaves to the
// history requests; the group and the channel have a pinned message, and Bob
// and Carol are in a group call of the group (the server admits to conferences).
// Alice also has a chat with a hiking bot that uses both keyboards (loopback_bot_demo.h). Made
// through the state the requests use, so sign-in, the chat list, sync, history
// and the call history all see it.

#include "devserver/loopback_state.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace testsupport {

struct DemoAccount {
    QString username;
    QString displayName;
    QString email;
    QString password; // printed for whoever starts the server; the state keeps only a hash
};

QList<DemoAccount> demoAccounts();

struct DemoSeedResult {
    int accounts = 0; // made now
    int chats = 0;
    int messages = 0;
    // Demo user names taken already by an account whose password is not the demo one.
    QStringList otherPasswords;
};

// A small landscape picture as a PNG file of side × side pixels; each variant
// has its own colours. The demo's avatars.
QByteArray demoAvatarPng(int variant, int side = 128);
// A square PNG file from its rows, each a 0 (no filter) and side pixels of RGB or RGBA.
QByteArray demoPng(int side, const QByteArray& rows, bool alpha);

// The demo's custom emoji: round faces, each variant its own colour and mood,
// as PNG files with a transparent background.
inline constexpr int kDemoEmojiCount = 8;
QByteArray demoEmojiPng(int variant, int side = 96);

// Adds what is missing: an account whose user name exists already, and a chat
// that exists already (the same pair, or the same title among the three), are
// kept as they are, history included, so seeding twice adds nothing. A demo
// e-mail held by an account of another user name is a ServiceError (a conflict).
DemoSeedResult seedDemo(LoopbackState& state);

} // namespace testsupport
