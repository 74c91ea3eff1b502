#pragma once

#include "ui/bubbles/message_bubble_layout.h"

namespace zuno {

struct AppearanceSettings;
class ChatBackgroundPainter;
class MessageFeed;

// What of the appearance settings the feed's layout reads.
FeedLook feedLookOf(const AppearanceSettings& settings);

// Keeps `feed` in the current look and `painter` on the chat's background
// (with blur and motion only as the power saver allows), now and at every change.
void followAppearance(MessageFeed& feed, qint64 chatId, ChatBackgroundPainter& painter);

} // namespace zuno
