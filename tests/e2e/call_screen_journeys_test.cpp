// Journeys on the call screen itself: two people in a live call with the test
// media, each acting only through the screen's buttons, sheets and keys.
#include "journey_fixture.h"

#include <gtest/gtest.h>

namespace {

using namespace e2etest;

class CallScreenJourneys : public JourneyFixture {};

TEST_F(CallScreenJourneys, EscapeClosesTheCallQualitySheetBeforeItCollapsesTheCall) {
    auto [alice, bob] = twoInAChat(QStringLiteral("Calling you now"), testMedia(), testMedia());
    callAndAnswer(*alice, {bob});

    // Alice opens the quality sheet from the call menu and sends voice and
    // screen only; the call changes under the open sheet.
    alice->click(QStringLiteral("callMore"));
    alice->click(QStringLiteral("callMenuQuality"));
    alice->waitFor(QStringLiteral("callQualitySend"));
    alice->keys(QStringLiteral("Down"), QStringLiteral("callQualitySend"));
    alice->waitFor(QStringLiteral("callQualitySend"), QStringLiteral("Voice + screen"), kWaitMs);

    // Escape closes the sheet and leaves the call screen in place.
    alice->keys(QStringLiteral("Escape"));
    alice->waitGone(QStringLiteral("callQualitySheet"));
    alice->waitFor(QStringLiteral("callScreen"));
    alice->waitFor(QStringLiteral("callEnd"));
    // The next Escape collapses the call: the banner over the chat, no sheet.
    alice->keys(QStringLiteral("Escape"));
    alice->waitFor(QStringLiteral("minimizedCallBanner"));
    alice->waitGone(QStringLiteral("callQualitySheet"));
    alice->waitGone(QStringLiteral("callScreen"));
    waitTalking(*bob); // the call goes on

    // Back to the call, and it ends on both sides.
    alice->click(QStringLiteral("callBannerRestore"));
    alice->click(QStringLiteral("callEnd"));
    alice->waitGone(QStringLiteral("callEnd"));
    bob->waitGone(QStringLiteral("callEnd"), {}, kWaitMs);
}

} // namespace
