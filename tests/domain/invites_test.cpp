/*
 * Checks how an invite's state is worked out at a given moment, and the small rules for its link
 * and preview. Rows give the expiry relative to a fixed now, which statusOf takes as an argument,
 * so the results do not depend on the clock.
 */
#include "domain/invites.h"
#include "domain/wire_time.h"

#include <gtest/gtest.h>

using namespace zuno;
using namespace zuno::invites;

namespace {
const QDateTime now(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC);
}

TEST(Invites, StatusOrderAndDetails) {
    struct Row {
        bool revoked;
        std::optional<qint64> expiresInSecs; // relative to now; nullopt: no expiry
        qint32 maxUses, uses;
        State state;
        std::optional<qint64> secondsLeft;
        bool showsUses;
        int line;
    };
    // The checks run in a fixed order: revoked, expired, limit reached, active. The first row
    // meets the first three conditions and must come out as revoked. Seconds left appear only for
    // an active invite that has an expiry.
    const Row rows[] = {
        {true, -10, 5, 5, State::revoked, {}, true, __LINE__},
        {false, 0, 0, 0, State::expired, {}, false, __LINE__}, // equal to now: expired
        {false, -1, 5, 5, State::expired, {}, true, __LINE__},
        {false, 3600, 5, 5, State::limitReached, {}, true, __LINE__},
        {false, 3600, 5, 7, State::limitReached, {}, true, __LINE__},
        {false, 3600, 5, 4, State::active, 3600, true, __LINE__},
        {false, std::nullopt, 0, 1000, State::active, {}, false, __LINE__}, // no limit is never reached
        {false, std::nullopt, 0, 0, State::active, {}, false, __LINE__},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        v1::InviteInfo invite;
        invite.set_revoked(row.revoked);
        *invite.mutable_created_at() = toTimestamp(now.addDays(-2));
        // Leaving the field unset is what means no expiry; an expiry equal to now already counts
        // as expired.
        if (row.expiresInSecs)
            *invite.mutable_expires_at() = toTimestamp(now.addSecs(*row.expiresInSecs));
        invite.set_max_uses(row.maxUses);
        invite.set_uses(row.uses);
        const Status status = statusOf(invite, now);
        EXPECT_EQ(status.state, row.state);
        EXPECT_EQ(status.secondsLeft, row.secondsLeft);
        // A maximum of 0 stands for no limit, so it is reported as absent.
        EXPECT_EQ(status.maxUses.has_value(), row.showsUses);
        EXPECT_EQ(status.createdAt, now.addDays(-2));
    }
}

TEST(Invites, LinkAndPreview) {
    EXPECT_EQ(joinLink(u"Ab_-9"_qs), u"zuno://join/Ab_-9"_qs);
    struct Row {
        bool isPublic;
        qint64 members;
        bool showsCount;
    };
    // The count shows only for a public chat with a number above zero: a private chat hides its
    // 12, and a public one does not show 0.
    const Row rows[] = {{true, 12, true}, {true, 0, false}, {false, 12, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.members);
        v1::InvitePreview preview;
        preview.set_is_public(row.isPublic);
        preview.set_member_count(row.members);
        EXPECT_EQ(previewShowsMemberCount(preview), row.showsCount);
    }
    v1::InvitePreview preview;
    // A preview whose type was never set is not a channel.
    EXPECT_FALSE(previewIsChannel(preview));
    preview.set_type(v1::CHAT_TYPE_CHANNEL);
    EXPECT_TRUE(previewIsChannel(preview));
}
