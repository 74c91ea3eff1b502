/*
 * Carries appearance and power saver changes over to one chat's feed and its background painter.
 * followAppearance applies the current state once, then runs the same step at each change signal,
 * with feedLookOf picking out the settings that affect layout.
 */
#include "screens/conversation/feed_appearance.h"

#include "models/appearance_controller.h"
#include "screens/conversation/message_feed.h"
#include "store/power_saver.h"
#include "ui/chat_background_painter.h"

namespace zuno {

// A field added here also belongs in the comparison in followAppearance, or a change of it alone
// would not reach the feed.
FeedLook feedLookOf(const AppearanceSettings& s) {
    FeedLook look;
    look.groupMessages = s.groupMessages;
    look.ownBubble = s.ownBubble;
    look.bubbleRadius = s.bubbleRadius;
    look.chatTextScale = s.chatTextScale;
    return look;
}

void followAppearance(MessageFeed& feed, qint64 chatId, ChatBackgroundPainter& painter) {
    const auto apply = [&feed, &painter, chatId] {
        const AppearanceController& look = AppearanceController::I();
        const FeedLook next = feedLookOf(look.settings());
        const FeedLook& now = feed.look();
        // A dimming or accent change must not lay the whole feed out again.
        if (next.groupMessages != now.groupMessages || next.ownBubble != now.ownBubble ||
            next.bubbleRadius != now.bubbleRadius || next.chatTextScale != now.chatTextScale)
            feed.setLook(next);
        painter.setBackground(look.backgroundFor(chatId).respectPower(PowerSaver::I()));
    };
    apply();
    // The painter is the connection's context, so updates end when it is destroyed. The feed is
    // held by reference and has to live as long as the painter.
    QObject::connect(&AppearanceController::I(), &AppearanceController::changed, &painter, apply);
    QObject::connect(&PowerSaver::I(), &PowerSaver::changed, &painter, apply);
}

} // namespace zuno
