/*
 * Checks how typing signals are limited on the way out, how long received ones are shown, and how
 * presence messages change a set of online accounts. The two typing tests install a manual clock
 * before creating the object under test and move it by hand, so the limits are hit to the
 * millisecond without waiting.
 */
#include "domain/presence_rules.h"

#include "support/scoped_env.h"

#include <gtest/gtest.h>

using namespace zuno;

TEST(PresenceRules, TypingThrottlePerChat) {
    testsupport::ScopedManualClock clock;
    TypingThrottle throttle;
    EXPECT_TRUE(throttle.shouldSend(1));
    clock->advance(2000);
    EXPECT_FALSE(throttle.shouldSend(1));
    EXPECT_TRUE(throttle.shouldSend(2));
    clock->advance(999);
    EXPECT_FALSE(throttle.shouldSend(1));
    // Now 3000 ms after the accepted call. The refused attempts at 2000 and 2999 did not restart
    // the wait, and chat 2 has its own.
    clock->advance(1);
    EXPECT_TRUE(throttle.shouldSend(1));
}

TEST(PresenceRules, TypingShownForFiveSeconds) {
    testsupport::ScopedManualClock clock;
    TypingTracker tracker;
    v1::Typing push;
    push.set_chat_id(1);
    push.set_account_id(5);
    tracker.stamp(push);
    push.set_account_id(7); // the user's own account
    tracker.stamp(push);
    // The last argument is the viewer's account, which is left out although its signal was stamped
    // as well.
    EXPECT_EQ(tracker.typingIn(1, 7), (QList<qint64>{5}));
    EXPECT_TRUE(tracker.typingIn(2, 7).isEmpty());
    clock->advance(5000);
    // The limit is inclusive: shown at 5000 ms, gone at 5001.
    EXPECT_EQ(tracker.typingIn(1, 7), (QList<qint64>{5}));
    clock->advance(1);
    EXPECT_TRUE(tracker.typingIn(1, 7).isEmpty());
}

TEST(PresenceRules, OnlineSet) {
    QSet<qint64> online;
    v1::Presence p;
    p.set_account_id(3);
    p.set_online(true);
    applyPresence(online, p);
    EXPECT_TRUE(online.contains(3));
    p.set_online(false);
    applyPresence(online, p);
    EXPECT_TRUE(online.isEmpty());
}
