#pragma once

// What the poll, task-list and location modules share: posting the message a
// snapshot lives beside, and telling every member of the chat about a change.

#include "devserver/loopback_state.h"

#include <functional>
#include <string>

namespace testsupport {

// Refuses the request with this code and text.
[[noreturn]] inline void refuse(zuno::v1::ErrorCode code, const QString& why) { throw ServiceError{code, why}; }

struct PostedMessage {
    const zuno::v1::Message* message = nullptr;
    bool earlier = false; // a resend: the message this client message id already made
};

// Posts the message for `sender` (a member; in a channel an editor), or finds the
// one an earlier request with the same client message id posted. ServiceError
// when that id was used in another chat.
PostedMessage postSnapshotMessage(LoopbackState& state, LoopbackChats::ChatRecord& chat, qint64 sender,
                                  zuno::v1::MessageKind kind, const std::string& text,
                                  const std::string& clientMsgId);

// Logs and pushes one update to every member, built for that member.
void tellMembers(LoopbackState& state, const LoopbackChats::ChatRecord& chat,
                 const std::function<zuno::v1::Update(qint64 member)>& updateFor);

} // namespace testsupport
