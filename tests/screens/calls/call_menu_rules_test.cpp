// Which call-menu rows can be used and why not, who may be removed, and how
// the connection detail reads.
#include "screens/calls/call_launch.h"
#include "screens/calls/call_menu_rules.h"

#include "support/scoped_locale.h"

#include <gtest/gtest.h>

namespace {

using namespace zuno;
using namespace zuno::call_menu;

// Checks the call-menu rules as plain functions over a Facts value, with no session, server or
// widget. organizer() builds a state in which every row is usable, a test changes one thing in it,
// and reason() turns the answer into a string to compare. The other tests cover the seat count,
// the removable members and the texts for labels, times, connection quality and conference links.
// Tests that compare translatable wording pin the locale to English first.
constexpr qint64 me = 10;
constexpr qint64 call = 77;

// An organizer who joined an active group call on a server with conferences.
Facts organizer() {
    Facts f;
    f.phase = CallPhase::active;
    f.callId = call;
    f.chatId = 5;
    f.isGroup = true;
    f.isCaller = true;
    // State 1 is invited, 2 joined, 3 left and 4 declined. Here the user and 20 have joined and 30
    // is still invited, so the remove row has two targets.
    f.memberStates = {{me, 2}, {20, 2}, {30, 1}};
    f.myId = me;
    f.conferenceAdmission = true;
    return f;
}

// reasonFor returns nothing for a usable row; "enabled" takes its place so that usable and blocked
// rows fit in one table of strings.
QString reason(Row row, const Facts& f, std::optional<qint64> menuCall = call) {
    return reasonFor(row, f, menuCall).value_or(QStringLiteral("enabled"));
}

struct RowCase {
    const char* name;
    // Applied to a fresh organizer(), so a case states just what differs from the fully enabled
    // menu.
    std::function<void(Facts&)> change;
    // The call the menu was opened for, which can differ from the one in Facts; call + 1 blocks
    // every row.
    std::optional<qint64> menuCall;
    // invite, audio output, quality, create, revoke, remove
    std::array<const char*, 6> expected;
};

TEST(CallMenuRules, EveryRowAcrossTheCallsStates) {
    testsupport::ScopedLocale en(QStringLiteral("en"));
    const char* wait = "Wait for the call to connect before using this action.";
    const char* groupOnly = "Available only in a group call.";
    const char* gone = "Management is unavailable for this call";
    const std::vector<RowCase> cases = {
        {"organizer", [](Facts&) {}, call, {"enabled", "enabled", "enabled", "enabled", "enabled", "enabled"}},
        {"ringing group", [](Facts& f) { f.phase = CallPhase::outgoing; }, call,
         {wait, "enabled", "enabled", wait, wait, wait}},
        {"ringing one-to-one",
         [](Facts& f) {
             // Two reasons apply to the last three rows here, not connected and not a group. The
             // group reason wins, because waiting would not help; invite reports the wait.
             f.phase = CallPhase::incoming;
             f.isGroup = false;
         },
         call, {wait, "enabled", "enabled", groupOnly, groupOnly, groupOnly}},
        {"active one-to-one", [](Facts& f) { f.isGroup = false; }, call,
         {"enabled", "enabled", "enabled", groupOnly, groupOnly, groupOnly}},
        {"participant", [](Facts& f) { f.isCaller = false; }, call,
         {"enabled", "enabled", "enabled", "Only the call organizer can use this action.",
          "Only the call organizer can use this action.", "Only the call organizer can use this action."}},
        {"not joined", [](Facts& f) { f.memberStates[me] = 1; }, call,
         {"Join the call before using this action.", "enabled", "enabled", "Join the call before using this action.",
          "Join the call before using this action.", "Join the call before using this action."}},
        {"no conferences on the server", [](Facts& f) { f.conferenceAdmission = false; }, call,
         {"enabled", "enabled", "enabled", "The call server does not support this action yet.",
          "The call server does not support this action yet.", "The call server does not support this action yet."}},
        {"no chat", [](Facts& f) { f.chatId.reset(); }, call,
         {"Could not load the chat members", "enabled", "enabled", "enabled", "enabled", "enabled"}},
        {"media busy", [](Facts& f) { f.mediaBusy = true; }, call,
         {"enabled", "enabled", "Applying media preferences", "enabled", "enabled", "enabled"}},
        {"nobody else", [](Facts& f) { f.memberStates = {{me, 2}, {20, 3}, {30, 4}}; }, call,
         {"enabled", "enabled", "enabled", "enabled", "enabled", "There are no participants to remove."}},
        {"another call", [](Facts&) {}, call + 1, {gone, gone, gone, gone, gone, gone}},
        {"ended", [](Facts& f) { f.phase = CallPhase::ended; }, call, {gone, gone, gone, gone, gone, gone}},
    };
    for (const RowCase& c : cases) {
        // Rebuilt for each case so that one change cannot leak into the next.
        Facts f = organizer();
        c.change(f);
        // The order of `rows` must match the order of `expected`, as the two are paired by index
        // alone.
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(reason(rows[i], f, c.menuCall), QString::fromUtf8(c.expected[size_t(i)]))
                << c.name << ", row " << i;
    }
}

TEST(CallMenuRules, SeatsRunOutAboveSevenInvitedOrJoinedAccounts) {
    testsupport::ScopedLocale en(QStringLiteral("en"));
    Facts f = organizer();
    f.memberStates = {{me, 2}};
    // Ids 101 to 106, odd ones invited and even ones joined. Three and three plus the user make 7,
    // which shows that an unanswered invitation holds a seat too.
    for (qint64 id = 1; id <= 6; ++id)
        f.memberStates[100 + id] = id % 2 ? 1 : 2;
    f.memberStates[200] = 3; // left: no seat
    ASSERT_EQ(seatsTaken(f.memberStates), 7);
    EXPECT_EQ(reason(Row::invite, f), u"enabled"_qs) << "the user and 6 others leave one seat";
    // The user and 7 others fill all 8 seats: a ninth could not join.
    f.memberStates[107] = 1;
    EXPECT_EQ(reason(Row::invite, f), u"All 8 seats in the call are occupied"_qs);
    f.memberStates[107] = 4; // declined: the seat is free again
    EXPECT_EQ(reason(Row::invite, f), u"enabled"_qs);
}

TEST(CallMenuRules, KickTargetsAreTheOthersInvitedOrJoinedAscending) {
    // The user is joined but is left out of the first list; 30, 40 and 60 drop out by their states
    // 3, 4 and 0. That leaves 7, 9 and 50.
    const QMap<qint64, int> states{{50, 2}, {me, 2}, {7, 1}, {30, 3}, {40, 4}, {60, 0}, {9, 2}};
    EXPECT_EQ(kickTargets(states, me), (QList<qint64>{7, 9, 50}));
    // Without a known own id nobody can be left out, so 10 appears in its sorted place between 9
    // and 50.
    EXPECT_EQ(kickTargets(states, std::nullopt), (QList<qint64>{7, 9, me, 50}));
    Facts f = organizer();
    EXPECT_TRUE(canManage(f, call));
    // Managing needs both the same call and an active phase; each of the two checks below breaks
    // one of them.
    EXPECT_FALSE(canManage(f, call + 1));
    f.phase = CallPhase::outgoing;
    EXPECT_FALSE(canManage(f, call));
}

TEST(CallMenuRules, LabelsAndRefusalReasons) {
    testsupport::ScopedLocale en(QStringLiteral("en"));
    // A name of "?" counts as unknown, so the id stands alone instead of "? (#42)".
    EXPECT_EQ(participantLabel(42, u"?"_qs), u"#42"_qs);
    EXPECT_EQ(participantLabel(42, u"Dana"_qs), u"Dana (#42)"_qs);
    // Codes 3, 4 and 5 have their own wording; the others tried here, zero and negative included,
    // share the general one.
    const std::vector<std::pair<int, const char*>> codes = {
        {3, "cannot be called"}, {4, "no such user"}, {5, "is busy on another call"},
        {9, "please try again"}, {0, "please try again"}, {-1, "please try again"}};
    for (const auto& [code, text] : codes)
        EXPECT_EQ(inviteFailText(code), QString::fromUtf8(text)) << code;
}

TEST(CallMenuRules, TimesReadAsTalkTime) {
    EXPECT_EQ(timerText(0), u"00:00"_qs);
    // Milliseconds are cut down to whole seconds, not rounded: 59'999 stays at 59 and does not
    // become 01:00.
    EXPECT_EQ(timerText(59'999), u"00:59"_qs);
    EXPECT_EQ(timerText(61'000), u"01:01"_qs);
    // The hour appears without padding once there is one, and the minutes keep two digits:
    // 3'605'000 ms reads 1:00:05.
    EXPECT_EQ(timerText(3'600'000 + 5'000), u"1:00:05"_qs);
    EXPECT_EQ(timerText(-5), u"00:00"_qs);
}

TEST(CallMenuRules, AnUnmeasuredPairShowsDashesAndNoConditionalLines) {
    testsupport::ScopedLocale en(QStringLiteral("en"));
    // A default CallPeerQos gives three lines; the lines on peer receipt, gaps and the counter are
    // left out instead of being filled with dashes.
    EXPECT_EQ(qosDetail({}, false), u"Received here — · first receipt —\n"
                                    u"Lost — · jitter — · RTT —\n"
                                    u"ICE — · signaling offline"_qs);
}

TEST(CallMenuRules, AMeasuredPairShowsEveryLine) {
    testsupport::ScopedLocale en(QStringLiteral("en"));
    CallPeerQos q;
    q.received = 1200;
    q.firstAt = 2'000;
    q.remoteAt = 3'000;
    q.gaps = 2;
    q.maxGap = 4'000;
    q.resets = 1;
    // Later than the other times, and recovered 5 s after: 70'000 reads 01:10 and 75'000 reads
    // 01:15, each on its own line.
    q.gapStart = 70'000;
    q.recoveredAt = 75'000;
    q.lost = 3;
    // Rounded to the nearest millisecond, unlike the times: 12.6 shows as 13, and the 40.2 below
    // as 40.
    q.jitterMs = 12.6;
    q.rttMs = 40.2;
    q.route = u"relay"_qs;
    EXPECT_EQ(qosDetail(q, true), u"Received here 1200 · first receipt 00:02\n"
                                  u"Peer receipt reported via RTCP 00:03\n"
                                  u"Gaps ≥3 s 2 · longest 00:04 · resets 1\n"
                                  u"Counter unchanged since 01:10\n"
                                  u"Counter advanced again at 01:15\n"
                                  u"Lost 3 · jitter 13 ms · RTT 40 ms\n"
                                  u"ICE relay · signaling online"_qs);
}

TEST(CallMenuRules, ConferenceTokensComeFromLinksOrBareTokens) {
    // Outer spaces, the query and the fragment are dropped and percent codes decoded, so a%2Bb?x=1
    // gives a+b. A link with another path, text with a space inside and empty input each give an
    // empty token.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"https://zuno.example/call/abc-DEF_1", "abc-DEF_1"},
        {"  https://zuno.example/call/a%2Bb?x=1 ", "a+b"},
        {"https://zuno.example/call/tok#frag", "tok"},
        {"zuno://call/xyz", "xyz"},
        {"xyz123", "xyz123"},
        {"https://zuno.example/u/alice", ""},
        {"two words", ""},
        {"", ""},
    };
    for (const auto& [link, token] : cases)
        EXPECT_EQ(conferenceTokenOf(QString::fromUtf8(link)), QString::fromUtf8(token)) << link;
}

} // namespace
