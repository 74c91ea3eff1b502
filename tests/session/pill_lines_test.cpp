/*
 * Feeds hand-made updates straight into a session's applier and reads back the service lines that
 * the model keeps per chat. A manual clock controls the time window for updates without an id,
 * while numbered updates are recognised by that id. Since a member update drops the cached member
 * list, the tests restore the administrator entry before the next one. Lines take negative seqs
 * that count down from -1 across chats' resets and sign-ins.
 */
#include "sync_test_peer.h"

#include "l10n/l10n.h"
#include "support/scoped_locale.h"

#include <gtest/gtest.h>

namespace zuno {
namespace {

using namespace synctest;
using Peer = SyncTestPeer;

constexpr qint64 kMe = 1;
constexpr qint64 kBob = 2;
constexpr qint64 kChat = 10;

// Service lines for the administrator of a group or channel, as the updates that
// offer them arrive: how they are keyed, kept once and how long they last.
class PillLinesTest : public ::testing::Test {
protected:
    // A member update drops the chat's cached member list, so each one is preceded by this.
    void administer(v1::ChatType type) {
        model().chats[kChat].set_id(kChat);
        model().chats[kChat].set_type(type);
        ChatMemberInfo mine;
        mine.accountId = kMe;
        mine.rights = 2;
        mine.isAdmin = true;
        model().members[kChat] = {mine};
    }
    void apply(const v1::Update& u) { s()._private().applier.applyUpdate(u); }
    // An id of 0 makes the update unnumbered, so a repeat can be told only by its content and
    // time.
    static v1::Update joined(qint64 id, qint64 accountId = kBob) {
        auto u = update(id, v1::UPDATE_KIND_MEMBER_ADDED, kChat);
        u.mutable_member()->set_account_id(accountId);
        u.mutable_account()->set_id(accountId);
        u.mutable_account()->set_username("bob");
        return u;
    }
    static v1::Update renamed(qint64 id, const char* username = "bobby") {
        auto u = update(id, v1::UPDATE_KIND_USERNAME_CHANGED, kChat);
        u.mutable_account()->set_id(kBob);
        u.mutable_account()->set_username(username);
        return u;
    }
    ZunoSession& s() { return *rig.session; }
    ReadModel& model() { return Peer::model(s()); }
    // Indexing creates an empty list for a chat that has none, so this can be called before the
    // first line exists.
    const std::vector<ChatEntry>& lines() { return model().pillLines[kChat]; }

    // Declared before the rig, so the manual clock is in place when the session is built and is
    // still there when it is destroyed.
    testsupport::ScopedManualClock clock;
    SessionRig rig{kMe};
};

TEST_F(PillLinesTest, AnUnnumberedChangeIsShownOncePerMinute) {
    administer(v1::CHAT_TYPE_CHANNEL);
    apply(joined(0));
    clock->advance(59'000);
    administer(v1::CHAT_TYPE_CHANNEL);
    apply(joined(0));
    EXPECT_EQ(lines().size(), 1u) << "59 s later";
    // The repeat at 59 s was dropped and must not restart the minute: counted from it, this one
    // would be just 1 s old and hidden.
    clock->advance(1'000);
    administer(v1::CHAT_TYPE_CHANNEL);
    apply(joined(0));
    EXPECT_EQ(lines().size(), 2u) << "60 s after the first";

    administer(v1::CHAT_TYPE_CHANNEL);
    apply(joined(0, 3)); // another account is another change
    EXPECT_EQ(lines().size(), 3u);
}

TEST_F(PillLinesTest, TheOldestOfTwoHundredFiftySevenKeysIsForgotten) {
    administer(v1::CHAT_TYPE_GROUP);
    // Each id is a new key, so every rename adds a line and takes a seq, down to -257. The chat
    // keeps the last 20 lines, while the key record is longer and loses id 1 when id 257 comes in.
    for (qint64 id = 1; id <= 257; ++id)
        apply(renamed(id));
    EXPECT_EQ(lines().size(), 20u);
    EXPECT_EQ(lines().back().seq, -257);

    apply(renamed(257)); // still recorded
    EXPECT_EQ(lines().back().seq, -257);
    apply(renamed(1)); // forgotten, so shown again
    EXPECT_EQ(lines().back().seq, -258);
    // The dropped repeat of 257 used no seq: the line for id 1 took -258 right after -257, which
    // leaves -259 as the next one.
    EXPECT_EQ(model().nextPillSeq, -259);
}

TEST_F(PillLinesTest, ALineIsInTheLanguageOfTheMomentItWasAdded) {
    administer(v1::CHAT_TYPE_GROUP);
    {
        testsupport::ScopedLocale english(QStringLiteral("en"));
        apply(renamed(1));
        administer(v1::CHAT_TYPE_CHANNEL);
        apply(joined(2));
        administer(v1::CHAT_TYPE_CHANNEL);
        // A removal carries the same member and account fields as a joining, so just the kind is
        // changed.
        auto left = joined(3);
        left.set_kind(v1::UPDATE_KIND_MEMBER_REMOVED);
        apply(left);
    }
    // The English scope has ended here, so the first three texts would turn Russian if they were
    // built on reading.
    testsupport::ScopedLocale russian(QStringLiteral("ru"));
    administer(v1::CHAT_TYPE_GROUP);
    apply(renamed(4, "bob2"));
    ASSERT_EQ(lines().size(), 4u);
    EXPECT_EQ(lines()[0].text, QStringLiteral("User changed username: @bobby"));
    EXPECT_EQ(lines()[1].text, QStringLiteral("New member @bob joined"));
    EXPECT_EQ(lines()[2].text, QStringLiteral("Member @bob left the channel"));
    EXPECT_EQ(lines()[3].text, QStringLiteral("Пользователь сменил username: @bob2"));
}

TEST_F(PillLinesTest, LinesOutliveAModelResetAndTheChatButNotTheAccount) {
    administer(v1::CHAT_TYPE_GROUP);
    apply(renamed(1));
    s()._private().clearModel();
    EXPECT_EQ(lines().size(), 1u);
    s()._private().applier.removeChatLocally(kChat);
    EXPECT_EQ(lines().size(), 1u);
    apply(renamed(1));
    EXPECT_EQ(lines().size(), 1u) << "the key record outlives them too";

    // Another account's session starts without them; seqs still never repeat.
    Peer::signIn(s(), 7, "other");
    EXPECT_TRUE(lines().empty());
    administer(v1::CHAT_TYPE_GROUP);
    // The helper lists account 1 as the administrator, so the list is replaced with one for
    // account 7, which is now signed in.
    ChatMemberInfo admin;
    admin.accountId = 7;
    admin.isAdmin = true;
    model().members[kChat] = {admin};
    apply(renamed(1));
    ASSERT_EQ(lines().size(), 1u);
    // Id 1 is shown again because the key record went with the old account. The seq counter did
    // not restart: the first account's line took -1.
    EXPECT_EQ(lines()[0].seq, -2);
}

} // namespace
} // namespace zuno
