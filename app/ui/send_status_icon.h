#pragma once

#include "session/chat_entry.h"

#include <QString>

namespace zuno {

// The icon beside one of my messages, the same in the bubble and the chat list:
// a clock while sending, one tick once sent, two once delivered or read.
QString sendStatusIconName(SendStatus status);

} // namespace zuno
