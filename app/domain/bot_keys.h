#pragma once

#include "zuno/v1/chat.pb.h"

#include <QString>

namespace zuno::bot_keys {

// The identity of a press of an inline button: the chat, the message's
// sequence number (0 while it has none) and the button's callback data,
// joined by ":". A bot's answer names the same three, so it finds its press.
QString callbackKey(qint64 chatId, qint64 seq, const QString& callbackData);
QString callbackKey(const v1::CallbackAnswered& answer);

} // namespace zuno::bot_keys
