/*
 * Checks the comments under a channel post, first as a plain filter over chat entries and then on
 * the page itself. A post in the channel has a root message in the linked group, and its comments
 * are group messages whose chain of replies leads back to that root. The fixture creates the
 * channel, the group and the post; a test then writes comments into the service's history and
 * opens the page as one of the two members. History has to be written before open(), because the
 * page reads it while loading.
 */
#include "community_fixture.h"

#include "kit/multi_line_field.h"
#include "l10n/l10n.h"
#include "screens/community/channel_comments_screen.h"

#include <QPlainTextEdit>

using namespace communitytest;
using zuno::ChannelCommentsScreen;
using zuno::ChatEntry;
namespace L = zuno::L;
using zuno::MessageMenuItem;

namespace {

// An entry without a seq stands for a message not yet sent and is known by its client id alone.
// That id is the same each time, so one list should hold at most one such entry.
ChatEntry entry(std::optional<qint64> seq, std::optional<qint64> replyTo, bool deleted = false) {
    ChatEntry e;
    e.seq = seq;
    e.replyToSeq = replyTo;
    e.deleted = deleted;
    if (!seq)
        e.clientMsgId = QStringLiteral("unsent");
    return e;
}

std::vector<std::optional<qint64>> seqsOf(const std::vector<ChatEntry>& entries) {
    std::vector<std::optional<qint64>> out;
    for (const auto& e : entries)
        out.push_back(e.seq);
    return out;
}

TEST(ThreadComments, FollowRepliesFromTheRootAndHideDeletedOnes) {
    const qint64 root = 10;
    const std::vector<ChatEntry> entries = {
        entry(5, std::nullopt),      // another thread's root
        entry(10, std::nullopt),     // the root: never listed
        entry(11, 10),               // answers the root
        entry(12, 11, true),         // a deleted comment: hidden, its answers stay
        entry(13, 12),               // answers the deleted one
        entry(14, 5),                // another thread
        entry(15, std::nullopt),     // a page said it belongs
        entry(std::nullopt, 13),     // unsent, answering a comment
    };
    // Belonging is passed on along replies: 11 answers the root, 12 answers 11, 13 answers 12, and
    // the unsent entry answers 13. 12 is left out of the list but still links 13 to the root. 14
    // leads to 5 and is dropped, and 15 has no reply at all and gets in only through the set {15}.
    EXPECT_EQ(seqsOf(ChannelCommentsScreen::threadComments(entries, root, {15})),
              (std::vector<std::optional<qint64>>{11, 13, 15, std::nullopt}));
    EXPECT_EQ(seqsOf(ChannelCommentsScreen::threadComments(entries, 99, {})), std::vector<std::optional<qint64>>{});
}

class CommentsTest : public CommunityFixture {
protected:
    CommentsTest() {
        channel = service.addChat(v1::CHAT_TYPE_CHANNEL, {bob, anna}, QStringLiteral("Daily News"));
        group = service.addChat(v1::CHAT_TYPE_GROUP, {bob, anna}, QStringLiteral("Daily News chat"));
        // The group is linked before the post is made, so that the post comes back with a thread
        // whose root seq can be read from its meta.
        service.editChat(channel, [&](v1::Chat& c) { c.set_discussion_chat_id(group); });
        const v1::Message post = service.postMessage(channel, bob, QStringLiteral("The post"));
        postSeq = post.seq();
        threadSeq = post.post_meta().thread_seq();
    }
    ChannelCommentsScreen* open(const char* user) {
        signIn(user);
        // The page is about a post, so the session must know that post's meta before the page is
        // built.
        testsupport::waitUntil([&] { return session->postMeta(channel, postSeq) != nullptr; });
        openWindow(1280, 720);
        auto* page = new ChannelCommentsScreen(*session, {channel, postSeq, group, threadSeq});
        push(page);
        // olderBefore() has no value until the first page of history has been answered, so this
        // waits for real data and not just for an idle page. EXPECT is used because gtest's ASSERT
        // macros work only in functions that return void.
        EXPECT_TRUE(testsupport::waitUntil([&] { return !page->loading() && page->olderBefore().has_value(); }));
        testsupport::processQueuedEvents();
        return page;
    }
    // A comment straight into the thread's history, answering `replyTo`.
    qint64 comment(qint64 sender, const QString& text, std::optional<qint64> replyTo = std::nullopt) {
        const v1::Message m = service.postHistoryOnly(group, sender, text);
        // The message is first stored as a plain one and then made an answer, to the thread's root
        // unless `replyTo` names another comment. Without this step it would have no link to the
        // thread.
        service.editMessage(group, m.seq(), [&](v1::Message& msg) { msg.set_reply_to_seq(replyTo.value_or(threadSeq)); });
        return m.seq();
    }
    qint64 channel = 0, group = 0, postSeq = 0, threadSeq = 0;
};

TEST_F(CommentsTest, APostGetsAThreadAndCommentsRaiseItsCount) {
    ASSERT_GT(threadSeq, 0);
    auto* page = open("anna");
    EXPECT_TRUE(shows(QStringLiteral("The post")));
    EXPECT_TRUE(shows(L::noCommentsYetNBeTheFirst()));
    page->input()->editor()->setPlainText(QStringLiteral("  First!  "));
    testsupport::runTask(page->send());
    EXPECT_TRUE(page->input()->text().isEmpty());
    // The count lives in the channel post's meta and the comment in the group, so it can arrive
    // after send() has finished.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        const auto* meta = session->postMeta(channel, postSeq);
        return meta && meta->comments_count() == 1;
    }));
    const auto comments = page->comments();
    ASSERT_EQ(comments.size(), 1u);
    EXPECT_EQ(comments.front().text, QStringLiteral("First!"));
    // No comment was chosen to answer, so the message answers the root. The blanks around the
    // typed text are gone as well.
    EXPECT_EQ(comments.front().replyToSeq, threadSeq);

    // An answer to a comment counts for the post too and stays in the thread.
    ASSERT_TRUE(testsupport::waitUntil([&] { return page->comments().front().seq.has_value(); }));
    page->startReply(page->comments().front());
    EXPECT_TRUE(find<QWidget>(QStringLiteral("channelCommentsReplyBar")));
    page->input()->editor()->setPlainText(QStringLiteral("Answering myself"));
    testsupport::runTask(page->send());
    // Sending also ends the reply, so the next message would answer the root again.
    EXPECT_FALSE(page->replyToSeq());
    ASSERT_TRUE(testsupport::waitUntil([&] {
        const auto* meta = session->postMeta(channel, postSeq);
        return meta && meta->comments_count() == 2 && page->comments().size() == 2;
    }));
    EXPECT_EQ(page->comments().back().replyToSeq, page->comments().front().seq);
}

TEST_F(CommentsTest, OlderCommentsShowWhileFullPagesRemain) {
    // More than one page but less than two: the first load comes back full and offers older
    // comments, the second comes back short and ends the list.
    for (int i = 0; i < ChannelCommentsScreen::kPageSize + 9; ++i)
        comment(anna, QStringLiteral("comment %1").arg(i));
    auto* page = open("bob");
    ASSERT_GT(page->olderBefore().value_or(0), 0);
    EXPECT_TRUE(find(QStringLiteral("channelCommentsOlder")));
    ASSERT_TRUE(press(QStringLiteral("channelCommentsOlder")));
    // olderBefore() is positive while older comments may remain and 0 when there are none.
    ASSERT_TRUE(testsupport::waitUntil([&] { return page->olderBefore() == 0; }));
    testsupport::processQueuedEvents();
    EXPECT_FALSE(find(QStringLiteral("channelCommentsOlder")));
    EXPECT_EQ(page->comments().size(), size_t(ChannelCommentsScreen::kPageSize + 9));
    // Reloading the newest page never brings the button back.
    testsupport::runTask(page->loadThreadHistory());
    EXPECT_EQ(page->olderBefore(), 0);
}

TEST_F(CommentsTest, APageOfFewerThanFiftyHidesOlderComments) {
    for (int i = 0; i < ChannelCommentsScreen::kPageSize - 1; ++i)
        comment(anna, QStringLiteral("comment %1").arg(i));
    auto* page = open("anna");
    EXPECT_EQ(page->olderBefore(), 0);
    EXPECT_FALSE(find(QStringLiteral("channelCommentsOlder")));
}

TEST_F(CommentsTest, TheMenuOffersReportBanAndDeleteByRole) {
    const qint64 fromAnna = comment(anna, QStringLiteral("Anna's"));
    const qint64 fromBob = comment(bob, QStringLiteral("Bob's"));
    // Both users are tried on their own comment and on the other's. Anna gets Report and no delete
    // in both cases. Bob may delete either comment, and gets the ban row only on Anna's, as he
    // cannot ban himself.
    struct Case {
        const char* user;
        qint64 seq;
        QString extra;      // the extra row's label, empty for none
        bool destructive;
        bool remove;
    };
    const Case cases[] = {
        {"anna", fromAnna, L::report(), false, false},
        {"anna", fromBob, L::report(), false, false},
        {"bob", fromAnna, L::banTheSubscriber(), true, true},
        {"bob", fromBob, QString(), false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.user) + " on " + std::to_string(c.seq));
        auto* page = open(c.user);
        // The rows depend on the user's role in the group, so the members have to be loaded before
        // the menu is asked for.
        ASSERT_TRUE(testsupport::waitUntil([&] { return session->cachedMembers(group) != nullptr; }));
        // Kept in a local so that `it` stays valid through the rest of this round.
        const auto comments = page->comments();
        const auto it = std::find_if(comments.begin(), comments.end(), [&](const ChatEntry& e) { return e.seq == c.seq; });
        ASSERT_NE(it, comments.end());
        const zuno::MessageMenuOptions options = page->commentMenuOptions(*it);
        EXPECT_FALSE(options.allowPin);
        EXPECT_EQ(options.reactionCount, 6);
        ASSERT_EQ(options.extraActions.size(), c.extra.isEmpty() ? 0u : 1u);
        if (!c.extra.isEmpty()) {
            EXPECT_EQ(options.extraActions.front().label, c.extra);
            EXPECT_EQ(options.extraActions.front().destructive, c.destructive);
        }
        const auto items = zuno::messageMenuItems(*it, options, zuno::messageMenuFactsOf(*session, *it));
        EXPECT_EQ(std::count(items.begin(), items.end(), MessageMenuItem::remove), c.remove ? 1 : 0);
        EXPECT_EQ(std::count(items.begin(), items.end(), MessageMenuItem::reply), 1);
        // The window goes first because its page holds a reference to the session that is ended
        // next. The service and its comments stay for the next case.
        nav.reset();
        endSession();
    }
}

} // namespace
