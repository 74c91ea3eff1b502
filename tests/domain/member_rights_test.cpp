/*
 * Pins how a rights mask is read and rewritten: who counts as administrator, which channel role a
 * mask maps to, what a single right allows, and how the rights dialog and the bot switch build a
 * new mask. Neither of the two mask builders may let bits 1, 2 or 4 through.
 */
#include "domain/member_rights.h"

#include <gtest/gtest.h>

using namespace zuno;

TEST(MemberRights, AdministratorAndChannelRole) {
    struct Row {
        quint64 mask;
        bool admin;
        ChannelMemberRole role;
    };
    // Rows with several bits fix the precedence: 3 is owner although 2 is set, 2 | 128 is
    // administrator, and 128 | 512 is editor, not moderator.
    const Row rows[] = {
        {0, false, ChannelMemberRole::subscriber},
        {1, true, ChannelMemberRole::owner},
        {2, true, ChannelMemberRole::administrator},
        {3, true, ChannelMemberRole::owner},
        {128, false, ChannelMemberRole::editor},
        {512, false, ChannelMemberRole::moderator},
        {128 | 512, false, ChannelMemberRole::editor},
        {2 | 128, true, ChannelMemberRole::administrator},
        {4 | 1024 | 2048, false, ChannelMemberRole::subscriber},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.mask);
        EXPECT_EQ(isAdministrator(row.mask), row.admin);
        EXPECT_EQ(channelRoleOf(row.mask), row.role);
    }
}

TEST(MemberRights, AdministratorMayDoEverySingleRight) {
    // The owner or administrator bit is enough for a right whose own bit is missing.
    EXPECT_TRUE(mayDo(rights::administrator, rights::pin));
    EXPECT_TRUE(mayDo(rights::owner, rights::removeMembers));
    EXPECT_TRUE(mayDo(rights::pin, rights::pin));
    EXPECT_FALSE(mayDo(rights::invite, rights::pin));
}

TEST(MemberRights, DialogMaskKeepsHiddenBitsAndNeverSetsRoles) {
    struct Row {
        quint64 current;
        quint64 ticked;
        quint64 expected;
    };
    // 1024 and 2048 can come only from the current mask: row two keeps them, while the last row
    // ticks every bit and still gets 1016, the sum of 8 to 512.
    const Row rows[] = {
        {0, rights::invite | rights::pin, rights::invite | rights::pin},
        {1024 | 2048 | rights::pin, rights::invite, 1024 | 2048 | rights::invite},
        // Roles and bit 4 in the current mask or among the ticks never survive.
        {1 | 2 | 4 | rights::locations, 1 | 2 | 4 | rights::locations, rights::locations},
        {rights::removeMembers, 0, 0},
        {0, ~quint64(0), 1016},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.current);
        const quint64 mask = rightsDialogMask(row.current, row.ticked);
        EXPECT_EQ(mask, row.expected);
        EXPECT_EQ(mask & 7, 0u);
    }
    EXPECT_EQ(rightsDialogInitialTicks(2 | 8 | 64 | 1024), 8u | 64u);
}

TEST(MemberRights, BotAllMessagesSwitch) {
    struct Row {
        quint64 current;
        bool on;
        quint64 expected;
    };
    // 1024 passes through while 1, 2 and 4 are dropped, so row three gives 3072. Switching off
    // removes 2048 and leaves 8.
    const Row rows[] = {
        {0, true, 2048},
        {2048 | 8, false, 8},
        {1 | 2 | 4 | 1024, true, 1024 | 2048},
        {1 << 12, false, 0}, // bits above 2048 are not part of it
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.current);
        EXPECT_EQ(botAllMessagesMask(row.current, row.on), row.expected);
    }
}
