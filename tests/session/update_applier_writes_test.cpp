// What a batch writes of what the model already holds.
#include "sync_test_peer.h"

#include "session/sync/update_applier.h"

#include <gtest/gtest.h>

namespace zuno {
namespace {

using namespace synctest;

constexpr qint64 kMe = 1;
constexpr qint64 kBob = 2;
constexpr qint64 kChat = 10;

// Everything the applier would otherwise skip as already known: the same message,
// the same read state, the same post meta, a chat the model does not hide.
void applyAll(UpdateApplier& applier) {
    applier.ingestServerMessage(message(kChat, 1, kBob));
    applier.mergeReadState(kChat, kBob, 1, 1);
    v1::ChannelPostMeta meta;
    meta.set_chat_id(kChat);
    meta.set_seq(1);
    meta.set_thread_chat_id(20);
    meta.set_comments_count(3);
    applier.applyPostMeta(kChat, 1, meta);
    auto visible = update(0, v1::UPDATE_KIND_MEMBER_ADDED, kChat);
    visible.mutable_member()->set_account_id(kMe);
    applier.applyUpdate(visible);
}

TEST(UpdateApplierWrites, WritingAllStoresWhatTheModelAlreadyHeld) {
    const struct {
        const char* name;
        UpdateApplier::Writes writes;
        bool stored;
    } cases[] = {
        {"changed", UpdateApplier::Writes::changed, false},
        {"all", UpdateApplier::Writes::all, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SessionRig rig{kMe};
        auto& applier = rig.session->_private().applier;
        {
            UpdateApplier::Batch first(applier);
            applyAll(applier);
        }
        // The rows were lost (a failed page); the model still has them.
        rig.db().clearAll();
        rig.db().hideChat(kChat);
        {
            UpdateApplier::Batch again(applier, c.writes);
            applyAll(applier);
        }
        auto stored = rig.db().load();
        EXPECT_EQ(stored.messages[kChat].contains(1), c.stored);
        EXPECT_EQ(stored.messages[kChat][1].post_meta().comments_count(), c.stored ? 3 : 0);
        EXPECT_EQ(stored.readStates[kChat].contains(kBob), c.stored);
        EXPECT_EQ(stored.hiddenChats.contains(kChat), !c.stored);
    }
}

// The rows of a batch are the model's own messages, lent to the database at its
// end: each is stored once, in its latest state, and is whole in the model after.
TEST(UpdateApplierWrites, ABatchStoresTheLatestOfEachMessageAndTheModelKeepsThem) {
    SessionRig rig{kMe};
    auto& applier = rig.session->_private().applier;
    v1::ChannelPostMeta meta;
    meta.set_chat_id(kChat);
    meta.set_seq(2);
    meta.set_thread_chat_id(20);
    meta.set_comments_count(5);
    {
        UpdateApplier::Batch page(applier, UpdateApplier::Writes::all);
        applier.ingestServerMessage(message(kChat, 1, kBob, "first"));
        applier.ingestServerMessage(message(kChat, 2, kBob, "second"));
        applier.ingestServerMessage(message(kChat, 1, kBob, "first, edited"));
        applier.applyPostMeta(kChat, 2, meta);
        applier.ingestServerMessage(message(kChat, 2, kBob, "second")); // the same again
        auto moved = message(kChat, 3, kBob, "third");
        applier.ingestServerMessage(std::move(moved));
    }
    auto stored = rig.db().load();
    ASSERT_EQ(stored.messages[kChat].size(), 3u);
    EXPECT_EQ(stored.messages[kChat][1].text(), "first, edited");
    EXPECT_EQ(stored.messages[kChat][2].post_meta().comments_count(), 5);
    EXPECT_EQ(stored.messages[kChat][3].text(), "third");
    const auto& model = SyncTestPeer::model(*rig.session).messages.at(kChat);
    ASSERT_EQ(model.size(), 3u);
    EXPECT_EQ(model.at(1).text(), "first, edited");
    EXPECT_EQ(model.at(2).text(), "second");
    EXPECT_EQ(model.at(2).post_meta().comments_count(), 5);
    EXPECT_EQ(model.at(3).text(), "third");
    EXPECT_EQ(model.at(3).created_at().seconds(), stored.messages[kChat][3].created_at().seconds());
}

} // namespace
} // namespace zuno
