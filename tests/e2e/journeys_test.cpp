// Journeys: what two people do with the program, each at a real client of
// their own against the development server, driven only through the screens;
// each step is checked where the other person would see it.
#include "journey_fixture.h"

#include <gtest/gtest.h>

namespace {

using namespace e2etest;

using Journeys = JourneyFixture;

TEST_F(Journeys, TwoPeopleSignUpAndFindEachOther) {
    E2eClient& alice = startClient(QStringLiteral("alice"));
    E2eClient& bob = startClient(QStringLiteral("bob"));
    signUp(alice, QStringLiteral("alice"));
    signUp(bob, QStringLiteral("bob"));

    openPrivateChat(alice, QStringLiteral("bob"));
    send(alice, QStringLiteral("Hi Bob, it is Alice"));

    // Bob's chat list gains the chat with Alice; opening it shows her message.
    openChatFromList(bob, QStringLiteral("alice"));
    EXPECT_EQ(feedOnceItShows(bob, QStringLiteral("Hi Bob")).filter(QStringLiteral("Hi Bob, it is Alice")).size(), 1);
}

} // namespace
