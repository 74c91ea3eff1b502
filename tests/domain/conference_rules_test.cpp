/*
 * Checks what a conference preview shows, when an invitation link can still be used, who may
 * manage a conference, and which members can be removed. The link test takes its present from a
 * manual clock, so the exact second of expiry can be tested.
 */
#include "domain/conference_rules.h"

#include "support/scoped_env.h"

#include <gtest/gtest.h>

using namespace zuno;
using namespace zuno::conferences;

TEST(ConferenceRules, Preview) {
    v1::ConferencePreview preview;
    preview.set_occupied(3);
    preview.set_capacity(8);
    PreviewView view = previewView(preview);
    EXPECT_TRUE(view.title.isEmpty());
    EXPECT_TRUE(view.canJoin);
    EXPECT_EQ(view.occupied, 3);
    EXPECT_EQ(view.capacity, 8);
    // Joining depends on the full flag, not on the numbers: occupied stays at 3 of 8 here, and the
    // view must refuse all the same.
    preview.set_full(true);
    preview.set_title("Планёрка");
    view = previewView(preview);
    EXPECT_FALSE(view.canJoin);
    EXPECT_TRUE(view.full);
    EXPECT_EQ(view.title, u"Планёрка"_qs);
}

TEST(ConferenceRules, LinkUsable) {
    testsupport::ScopedManualClock clock;
    // The clock counts milliseconds and the link's expiry is in seconds, hence the division.
    const qint64 now = clock->nowMs() / 1000;
    struct Row {
        const char* token;
        qint64 expiresAt;
        bool usable;
    };
    // A link is already unusable in the very second it expires, and an empty token makes it
    // unusable even with an hour left.
    const Row rows[] = {{"t", now + 3600, true}, {"t", now, false}, {"t", now - 1, false}, {"", now + 3600, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.expiresAt - now);
        v1::ConferenceLink link;
        link.set_token(row.token);
        link.set_expires_at_unix(row.expiresAt);
        EXPECT_EQ(linkUsable(link), row.usable);
    }
}

TEST(ConferenceRules, Management) {
    const ManageContext ok{true, true, true, 2};
    EXPECT_TRUE(mayManage(ok));
    // Spoils one condition at a time in a context that otherwise passes, so each of the four is
    // shown to be required by itself.
    for (int off = 0; off < 4; ++off) {
        SCOPED_TRACE(off);
        ManageContext c = ok;
        if (off == 0) c.featureOn = false;
        if (off == 1) c.groupCallActive = false;
        if (off == 2) c.userIsInitiator = false;
        if (off == 3) c.userState = 1;
        EXPECT_FALSE(mayManage(c));
    }
    QList<v1::CallParticipant> members;
    for (auto [id, state] : {std::pair{9, 2}, {7, 2}, {3, 1}, {5, 3}, {4, 4}, {8, 0}}) {
        v1::CallParticipant p;
        p.set_account_id(id);
        p.set_state(state);
        members << p;
    }
    // Only states 1 and 2 qualify, which drops 5, 4 and 8, and the user's own id 7 is left out.
    // The result is sorted by id: 9 comes before 3 in the input but after it here.
    EXPECT_EQ(kickCandidates(members, 7), (QList<qint64>{3, 9}));
}
