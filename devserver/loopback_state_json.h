#pragma once

// The part of a LoopbackState that outlives the process, as one JSON document:
// the server epoch (the same world keeps its epoch, so clients keep their
// caches), accounts with their salted password hashes (never a password), chats with
// members, messages and read states, and every account's update log, so that a
// client's sync cursor still means the same after a restart. Sign-in sessions
// and tokens do not last: after a restart every client signs in again.
//
//   {"format": "zuno-devserver-state", "version": 1, "serverEpoch": "…",
//    "accounts": [{"account": {…}, "email": "…", "passwordScheme": "pbkdf2-sha256:10000",
//                  "passwordSalt": "<base64>", "passwordHash": "<base64>"}],
//    "chats": [{"chat": {…}, "members": [{…}], "messages": [{…}], "readStates": [{…}]}],
//    "updateLogs": {"1001": [{…}, …]}}
//
// The objects in braces are the contracts' messages in their protobuf JSON form.

#include "devserver/loopback_state.h"

#include <QByteArray>

#include <stdexcept>

namespace testsupport {

// A state document that cannot be taken: the text says where and what, never a message's text.
struct StateFileError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

QByteArray lastingStateToJson(const LoopbackState& state);

// Replaces the lasting part of `state` with the document's. Anything unreadable or
// inconsistent throws StateFileError and leaves `state` as it was.
void lastingStateFromJson(const QByteArray& json, LoopbackState& state);

} // namespace testsupport
