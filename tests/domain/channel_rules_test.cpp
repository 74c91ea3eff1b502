/*
 * Checks when a channel post may be published, what is sent after a decision on a suggestion, and
 * a few small text and join rules. Publish times are tested both against a moment passed in and
 * against the application clock, which a manual clock replaces for that part.
 */
#include "domain/channel_rules.h"

#include "support/scoped_env.h"

#include <gtest/gtest.h>

using namespace zuno;
using namespace zuno::channels;

TEST(ChannelRules, PublishWindow) {
    const QDateTime now(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC);
    struct Row {
        qint64 aheadSecs;
        PublishTime check;
    };
    // The lower bound is exclusive and the upper inclusive: 60 seconds ahead is still too soon and
    // 61 is accepted, while exactly 365 days, 31536000 seconds, is accepted and one second more is
    // too far.
    const Row rows[] = {
        {-5, PublishTime::tooSoon},
        {0, PublishTime::tooSoon},
        {60, PublishTime::tooSoon},
        {61, PublishTime::ok},
        {3600, PublishTime::ok},
        {365 * 86400, PublishTime::ok},
        {365 * 86400 + 1, PublishTime::tooFar},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.aheadSecs);
        EXPECT_EQ(checkPublishTime(now.addSecs(row.aheadSecs), now), row.check);
    }
    EXPECT_EQ(firstOfferedPublishTime(now), now.addSecs(3600));

    // Without a second argument the rule takes the present from the clock. It must read it on
    // every call: measured from the time before the advance, the second moment would lie more than
    // 60 seconds ahead and pass.
    testsupport::ScopedManualClock clock;
    EXPECT_EQ(checkPublishTime(clock->now().addSecs(61)), PublishTime::ok);
    clock->advance(2000);
    EXPECT_EQ(checkPublishTime(clock->now().addSecs(60)), PublishTime::tooSoon);
}

TEST(ChannelRules, SuggestionDecisions) {
    struct Row {
        SuggestionChoice choice;
        QString edited;
        bool hasMedia;
        // Holds the approval flag and the new text; empty means that no decision may be sent at
        // all.
        std::optional<std::pair<bool, QString>> sent;
        int line;
    };
    // The edited text counts only for editAndPublish, where it is trimmed first. If nothing but
    // blanks was typed, a post without media has no content left and gives no decision, while one
    // with media is approved with an empty text.
    const Row rows[] = {
        {SuggestionChoice::publishUnchanged, u"ignored"_qs, false, std::pair{true, QString()}, __LINE__},
        {SuggestionChoice::reject, u"ignored"_qs, false, std::pair{false, QString()}, __LINE__},
        {SuggestionChoice::editAndPublish, u"  новый текст "_qs, false, std::pair{true, u"новый текст"_qs}, __LINE__},
        {SuggestionChoice::editAndPublish, u"   "_qs, false, std::nullopt, __LINE__},
        {SuggestionChoice::editAndPublish, u"   "_qs, true, std::pair{true, QString()}, __LINE__},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        const auto decision = decideSuggestion(row.choice, row.edited, row.hasMedia);
        // Must stop the test on a mismatch, since the block below dereferences row.sent after
        // checking only the decision.
        ASSERT_EQ(decision.has_value(), row.sent.has_value());
        if (decision) {
            EXPECT_EQ(decision->approve, row.sent->first);
            EXPECT_EQ(decision->newText, row.sent->second);
        }
    }
}

TEST(ChannelRules, SmallRules) {
    // The blanks go before the sign does; in the other order the leading spaces would hide the @
    // from the check.
    EXPECT_EQ(searchQuery(u"  @news_daily "_qs), u"news_daily"_qs);
    EXPECT_EQ(commentBanReason(42, true), u"за комментарий (seq 42)"_qs);
    EXPECT_EQ(commentBanReason(42, false), u"for the comment (seq 42)"_qs);
    // When the first argument is false the kind passed in is ignored and the post is text; when it
    // is true the kind passes through.
    EXPECT_EQ(postKind(false, v1::MESSAGE_KIND_PHOTO), v1::MESSAGE_KIND_TEXT);
    EXPECT_EQ(postKind(true, v1::MESSAGE_KIND_VIDEO), v1::MESSAGE_KIND_VIDEO);

    v1::JoinChannelResult result;
    result.mutable_chat()->set_id(3);
    result.set_requested(true);
    // A mere request adds no chat. The requested flag stays set in the next two checks, so joined
    // outweighs it, and the last one shows that a true second argument prevents adding the chat
    // again.
    EXPECT_FALSE(joinAddsChat(result, false));
    result.set_joined(true);
    EXPECT_TRUE(joinAddsChat(result, false));
    EXPECT_FALSE(joinAddsChat(result, true));
}
