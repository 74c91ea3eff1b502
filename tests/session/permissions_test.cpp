/*
 * Checks what an account may do in a chat, using hand-built read models with no session or server
 * behind them. A helper builds one chat with an optional member list, and the permission functions
 * are then asked about that model, an account and a chat. The other cases cover a chat the model
 * does not hold, a session with no account, and the link from a channel to its discussion group.
 */
#include "session/permissions.h"

#include "session/read_model.h"

#include <gtest/gtest.h>

namespace zuno {
namespace {

constexpr qint64 kMe = 1;
constexpr qint64 kChat = 10;

// Without rights the chat gets no member entry at all, which differs from rights of 0, where a
// list exists and grants nothing. The other administrator is listed first, so reading the first
// entry instead of matching the account would give wrong results.
ReadModel modelWith(v1::ChatType type, std::optional<quint64> myRights) {
    ReadModel model;
    v1::Chat chat;
    chat.set_id(kChat);
    chat.set_type(type);
    model.chats[kChat] = chat;
    if (myRights) {
        ChatMemberInfo me;
        me.accountId = kMe;
        me.rights = *myRights;
        // Bits 0 and 1 set the flag: rights 2 give 2 & 3 = 2, an administrator, while 0x20 gives
        // 0. The 0x20 rows still expect deletion, so that answer cannot depend on this flag alone.
        me.isAdmin = (*myRights & 3) != 0;
        ChatMemberInfo other;
        other.accountId = 2;
        other.rights = 1;
        other.isAdmin = true;
        model.members[kChat] = {other, me};
    }
    return model;
}

TEST(PermissionsTest, RightsTable) {
    struct Row {
        v1::ChatType type;
        std::optional<quint64> rights; // none: the member list is not loaded
        bool deleteOthers;
        bool publish;
    };
    const Row rows[] = {
        {v1::CHAT_TYPE_GROUP, std::nullopt, false, true},
        {v1::CHAT_TYPE_CHANNEL, std::nullopt, false, false},
        {v1::CHAT_TYPE_GROUP, 0, false, true},
        {v1::CHAT_TYPE_CHANNEL, 0, false, false},
        {v1::CHAT_TYPE_GROUP, 1, true, true},
        {v1::CHAT_TYPE_CHANNEL, 1, true, true},
        {v1::CHAT_TYPE_CHANNEL, 2, true, true},
        {v1::CHAT_TYPE_GROUP, 0x20, true, true},
        {v1::CHAT_TYPE_CHANNEL, 0x20, true, false},
        {v1::CHAT_TYPE_CHANNEL, 0x80, false, true},
        {v1::CHAT_TYPE_GROUP, 0x80, false, true},
        {v1::CHAT_TYPE_PRIVATE, 0xFFFF, false, true},
        {v1::CHAT_TYPE_FAVORITES, 1, false, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << "type " << row.type << " rights "
                                        << (row.rights ? std::to_string(*row.rights) : "unloaded"));
        const ReadModel model = modelWith(row.type, row.rights);
        EXPECT_EQ(permissions::canDeleteOthers(model, kMe, kChat), row.deleteOthers);
        EXPECT_EQ(permissions::canPublishIn(model, kMe, kChat), row.publish);
    }
}

TEST(PermissionsTest, UnknownChatsAndSignedOutSessions) {
    ReadModel empty;
    EXPECT_TRUE(permissions::canPublishIn(empty, kMe, kChat));
    EXPECT_FALSE(permissions::canDeleteOthers(empty, kMe, kChat));
    // Rights 1 grant both actions to kMe in a channel, so the refusals below come from the absent
    // account.
    const ReadModel channel = modelWith(v1::CHAT_TYPE_CHANNEL, 1);
    EXPECT_FALSE(permissions::canPublishIn(channel, std::nullopt, kChat));
    EXPECT_FALSE(permissions::canDeleteOthers(channel, std::nullopt, kChat));
}

TEST(PermissionsTest, DiscussionGroupOfAChannel) {
    ReadModel model = modelWith(v1::CHAT_TYPE_GROUP, std::nullopt);
    EXPECT_FALSE(permissions::isDiscussionOfChannel(model, kChat));
    v1::Chat channel;
    channel.set_id(20);
    channel.set_type(v1::CHAT_TYPE_CHANNEL);
    channel.set_discussion_chat_id(kChat);
    model.chats[20] = channel;
    EXPECT_TRUE(permissions::isDiscussionOfChannel(model, kChat));
    channel.set_type(v1::CHAT_TYPE_GROUP); // only channels have discussion groups
    // The map holds its own copy, so the changed type has to be assigned again.
    model.chats[20] = channel;
    EXPECT_FALSE(permissions::isDiscussionOfChannel(model, kChat));
}

} // namespace
} // namespace zuno
