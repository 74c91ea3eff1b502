// The poll bubble: what it shows for each state of the results, by a table,
// and where its taps and tooltips are.
#include "ui/bubbles/poll_bubble_layout.h"

#include "core/clock.h"
#include "domain/wire_time.h"
#include "kit/theme.h"
#include "l10n/l10n.h"

#include "support/scoped_locale.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <functional>

namespace {

using zuno::FeedTap;
using zuno::PollBubbleLayout;
using zuno::PollView;
namespace v1 = zuno::v1;

// The base results list voters 10 and 11, so this id counts as not having voted until a test adds
// it.
constexpr qint64 kMe = 1;
// A fixed moment handed to pollViewOf, so the time left in a footer comes out the same on every
// run.
const QDateTime kNow = QDateTime::fromMSecsSinceEpoch(1'800'000'000'000, Qt::UTC);

// Three options, two voters: one for the first, one for the second.
v1::PollResults baseResults() {
    // Nothing here marks a vote of kMe, a quiz, an expiry or a closed poll; each test adds just
    // the state it is about.
    v1::PollResults r;
    r.set_question("Куда идём?");
    for (const char* o : {"В горы", "На море", "Домой"})
        r.add_options(o);
    r.set_total_voters(2);
    for (int i = 0; i < 3; ++i) {
        auto* option = r.add_results();
        option->set_idx(i);
        // Option 0 gets voter 10 and option 1 gets voter 11, while option 2 keeps a count of 0 and
        // no voters. The two counts add up to the total of 2 set above.
        if (i < 2) {
            option->set_count(1);
            option->add_voter_ids(10 + i);
        }
    }
    return r;
}

// Each row changes a fresh copy of the base results and states the whole expected view. Closing
// goes by the closed flag and not by the clock: the last row is 1000 ms past its expiry, yet it
// can still be voted on and its footer says nothing about time.
TEST(PollViewTest, EachStateOfTheResults) {
    // The footers below are compared as English text, so the locale must be set before any view is
    // built.
    testsupport::ScopedLocale en(QStringLiteral("en"));
    struct Row {
        const char* name;
        std::function<void(v1::PollResults&)> setup;
        std::vector<bool> mine;
        std::vector<bool> correct;
        std::optional<bool> verdict;
        QString footer;
        // The defaults describe an open poll without suggestions. Having voted does not end
        // voting; only the closed row turns this off.
        bool canVote = true;
        bool addOption = false;
    };
    const std::vector<bool> none{false, false, false};
    const Row rows[] = {
        {"not voted", [](v1::PollResults&) {}, none, none, {}, u"2 votes"_qs},
        {"voted", [](v1::PollResults& r) { r.add_my_idx(1); }, {false, true, false}, none, {}, u"2 votes"_qs},
        {"voted, seen in the voters",
         [](v1::PollResults& r) {
             // my_idx stays empty here, so the marks on options 0 and 2 can only come from finding
             // kMe among the voters. The footer still says 2 because it follows total_voters, not
             // the length of these lists.
             r.mutable_results(0)->add_voter_ids(kMe);
             r.mutable_results(2)->add_voter_ids(kMe);
         },
         {true, false, true}, none, {}, u"2 votes"_qs},
        {"closed with time left",
         [](v1::PollResults& r) {
             // Closed wins over everything else: two hours (7,200,000 ms) remain and suggestions
             // are on, but the footer says Finished instead of the time left, and both voting and
             // adding are off.
             r.set_closed(true);
             r.set_suggest_options(true);
             *r.mutable_expires_at() = zuno::timestampFromMs(kNow.toMSecsSinceEpoch() + 7'200'000);
         },
         none, none, {}, u"2 votes · Finished"_qs, false, false},
        {"anonymous", [](v1::PollResults& r) { r.set_anonymous(true); }, none, none, {}, u"2 votes"_qs},
        {"multiple",
         [](v1::PollResults& r) {
             r.set_multiple(true);
             r.add_my_idx(0);
             r.add_my_idx(2);
         },
         {true, false, true}, none, {}, u"2 votes · multiple choices allowed"_qs},
        {"quiz without its answers",
         [](v1::PollResults& r) {
             // Without any correct_idx there is nothing to judge the vote by, so the verdict stays
             // empty rather than false.
             r.set_quiz(true);
             r.add_my_idx(0);
         },
         {true, false, false}, none, {}, u"2 votes"_qs},
        {"quiz answered right (one of two)",
         [](v1::PollResults& r) {
             // The quiz takes a single choice, so picking 0 out of the right answers {0, 2} is
             // enough for a true verdict. Option 2 is still marked correct though it was not
             // picked.
             r.set_quiz(true);
             r.add_correct_idx(0);
             r.add_correct_idx(2);
             r.add_my_idx(0);
         },
         {true, false, false}, {true, false, true}, true, u"2 votes"_qs},
        {"quiz answered wrong (one right, one wrong)",
         [](v1::PollResults& r) {
             // One wrong pick spoils the answer: 0 is right and 1 is not, so the verdict is false.
             // The marks for mine and correct stay independent of each other.
             r.set_quiz(true);
             r.set_multiple(true);
             r.add_correct_idx(0);
             r.add_my_idx(0);
             r.add_my_idx(1);
         },
         {true, true, false}, {true, false, false}, false, u"2 votes · multiple choices allowed"_qs},
        {"quiz answers known, not voted",
         [](v1::PollResults& r) {
             // The correct mark shows as soon as the answer is known, but a verdict needs a vote
             // of one's own.
             r.set_quiz(true);
             r.add_correct_idx(1);
         },
         none, {false, true, false}, {}, u"2 votes"_qs},
        {"time left and suggestions",
         [](v1::PollResults& r) {
             // The expiry is 95 hours away, which is 3 days and 23 hours; the footer counts whole
             // days and drops the rest, giving 3 d.
             r.set_suggest_options(true);
             *r.mutable_expires_at() = zuno::timestampFromMs(kNow.toMSecsSinceEpoch() + (3 * 24 + 23) * 3'600'000LL);
         },
         none, none, {}, u"2 votes · 3 d left"_qs, true, true},
        {"expired but not closed",
         [](v1::PollResults& r) { *r.mutable_expires_at() = zuno::timestampFromMs(kNow.toMSecsSinceEpoch() - 1000); },
         none, none, {}, u"2 votes"_qs, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new copy for each row, so that flags set by one setup cannot leak into the next.
        v1::PollResults r = baseResults();
        row.setup(r);
        const PollView v = zuno::pollViewOf(r, kMe, kNow);
        // This has to stop the test, as the loop below indexes three options and would read past
        // the end of a shorter list.
        ASSERT_EQ(v.options.size(), 3u);
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(v.options[i].mine, row.mine[i]) << i;
            EXPECT_EQ(v.options[i].correct, row.correct[i]) << i;
        }
        // The verdict has three states, and comparing the optionals tells an empty one from a
        // false one.
        EXPECT_EQ(v.verdict, row.verdict);
        EXPECT_EQ(v.footer, row.footer);
        EXPECT_EQ(v.canVote, row.canVote);
        EXPECT_EQ(v.addOption, row.addOption);
    }
}

TEST(PollViewTest, CountsAndSharesAndTheRussianFooter) {
    v1::PollResults r = baseResults();
    // The share is the option's count over the voters, 1 / 2. The value 0.5 is exact in binary, so
    // plain equality is enough.
    EXPECT_EQ(zuno::pollViewOf(r, kMe, kNow).options[0].share, 0.5);
    EXPECT_EQ(zuno::pollViewOf(r, kMe, kNow).options[2].count, 0);
    // No voters: every count and bar is empty though the counts say otherwise.
    r.set_total_voters(0);
    for (const auto& o : zuno::pollViewOf(r, kMe, kNow).options) {
        EXPECT_EQ(o.count, 0);
        EXPECT_EQ(o.share, 0);
    }
    // Switched only now because the checks above read numbers and no text.
    testsupport::ScopedLocale ru(QStringLiteral("ru"));
    // 21 takes the singular noun in Russian, which a rule of "one or many" would get wrong.
    r.set_total_voters(21);
    r.set_multiple(true);
    *r.mutable_expires_at() = zuno::timestampFromMs(kNow.toMSecsSinceEpoch() + 20'000);
    // The parts keep a fixed order: votes, multiple choice, time left. The remaining 20,000 ms are
    // under a minute but show as 1 minute, not 0.
    EXPECT_EQ(zuno::pollViewOf(r, kMe, kNow).footer, u"21 голос · можно несколько · осталось 1 мин."_qs);
}

// Holds one poll message and the hooks its layout reads from. A test changes results, loading or
// entry and then calls lay() again, since a layout already built is not rebuilt by such a change.
class PollBubbleLayoutTest : public ::testing::Test {
protected:
    PollBubbleLayoutTest() {
        // The theme is applied first, then its address is taken, so the context and the painting
        // below use the same one.
        kit::applyTheme(kit::buildTheme(kit::Brightness::light, QColor(kit::colors::defaultAccent)));
        context.theme = &kit::theme();
        context.myAccountId = kMe;
        // The pointer leads into the fixture's own optional, so it holds only until results is
        // reset or destroyed. Every request is recorded, which lets a test count them.
        context.pollResults = [this](qint64 seq) -> const v1::PollResults* {
            asked.push_back(seq);
            return results ? &*results : nullptr;
        };
        context.pollLoading = [this](qint64) { return loading; };
        entry.kind = v1::MESSAGE_KIND_POLL;
        // This number comes back in the requests for results and in the taps.
        entry.seq = 7;
        entry.senderId = 2;
        entry.text = QStringLiteral("Куда идём?");
        entry.createdAt = kNow;
    }
    // The layout is owned by item, which the next call replaces, so a reference from an earlier
    // call must not be used after it. The cast holds only because the entry is a poll.
    const PollBubbleLayout& lay(int width = 800) {
        item = zuno::layoutPollBubble(entry, context, width);
        return static_cast<const PollBubbleLayout&>(*item.layout);
    }
    // Call lay() first, with the same width. No pixels are compared; the drawing code only has to
    // run through.
    void paint(int width = 800) {
        // An image of height 0 is null and cannot be painted on, hence the minimum of 1.
        QImage image(width, std::max(item.height, 1), QImage::Format_ARGB32_Premultiplied);
        QPainter p(&image);
        item.layout->paint(p, kit::theme());
    }

    zuno::BubbleContext context;
    zuno::ChatEntry entry;
    // Empty means that no results are at hand, and the hook then answers with null.
    std::optional<v1::PollResults> results;
    bool loading = false;
    std::vector<qint64> asked;
    zuno::SpecialItem item;
};

TEST_F(PollBubbleLayoutTest, ASpinnerWhileLoadingTheTextWithoutResultsElseThePoll) {
    loading = true;
    EXPECT_EQ(lay().mode(), PollBubbleLayout::Mode::loading);
    paint();
    // Copied out as a number because the next lay() replaces item.
    const int spinnerHeight = item.height;
    loading = false;
    // Neither loading nor results: the bubble falls back to plain text.
    EXPECT_EQ(lay().mode(), PollBubbleLayout::Mode::text);
    paint();
    results = baseResults();
    const auto& poll = lay();
    EXPECT_EQ(poll.mode(), PollBubbleLayout::Mode::poll);
    EXPECT_EQ(poll.optionRects().size(), 3u);
    EXPECT_GT(item.height, spinnerHeight + 100);
    // One request for each of the three lay() calls, with the entry's seq. The two paint() calls
    // in between added none, so painting works from what the layout has already fetched.
    EXPECT_EQ(asked, (std::vector<qint64>{7, 7, 7}));
    paint();
}

TEST_F(PollBubbleLayoutTest, CardsStayWithinTheirWidthOnTheSenderSide) {
    results = baseResults();
    results->set_question(std::string(200, 'w')); // one unbreakable word
    results->set_suggest_options(true);
    for (const bool mine : {false, true})
        for (const int width : {1280, 500, 320}) {
            SCOPED_TRACE(width);
            entry.mine = mine;
            const auto& poll = lay(width);
            // The feed's padding comes off both sides before the 75 % is taken. At 320 px that
            // share is at most 240, so it sets the limit; the 420 cap matters for wide windows.
            const qreal content = width - 2 * zuno::kFeedPadding;
            EXPECT_LE(poll.box().width(), std::min(0.75 * content, 420.0) + 0.5);
            // Own polls end at the right padding, those of others start at the left one.
            if (mine)
                EXPECT_NEAR(poll.box().right(), width - zuno::kFeedPadding, 0.5);
            else
                EXPECT_EQ(poll.box().left(), zuno::kFeedPadding);
            for (const QRectF& r : poll.optionRects())
                EXPECT_TRUE(poll.box().contains(r));
            // No rectangle contains a null one, so this also fails if the row for adding an option
            // is absent.
            EXPECT_TRUE(poll.box().contains(poll.addOptionRect()));
            paint(width);
        }
}

TEST_F(PollBubbleLayoutTest, RowsVoteUntilClosedAndAddOptionAsks) {
    results = baseResults();
    results->set_suggest_options(true);
    const auto& poll = lay();
    for (int i = 0; i < 3; ++i) {
        const auto tap = poll.tapAt(poll.optionRects()[size_t(i)].center());
        ASSERT_TRUE(tap) << i;
        // The tap carries the message and the option's index, which is all that tells one row's
        // vote from another's.
        EXPECT_EQ(*tap, (FeedTap{.kind = FeedTap::Kind::special, .value = zuno::kPollVoteAction.toString(), .seq = 7, .index = i}));
    }
    const auto add = poll.tapAt(poll.addOptionRect().center());
    ASSERT_TRUE(add);
    EXPECT_EQ(add->value, zuno::kPollAddOptionAction);
    EXPECT_FALSE(poll.tapAt(poll.box().topLeft() + QPointF(2, 2))); // the header

    // The change reaches the bubble only through the new lay() below, after which the earlier poll
    // reference is no longer used.
    results->set_closed(true);
    const auto& closed = lay();
    EXPECT_FALSE(closed.tapAt(closed.optionRects()[0].center()));
    // Suggestions are still switched on in the results; closing alone takes the row away.
    EXPECT_TRUE(closed.addOptionRect().isNull());
    paint();
}

TEST_F(PollBubbleLayoutTest, TooltipsNameTheMarks) {
    testsupport::ScopedLocale en(QStringLiteral("en"));
    results = baseResults();
    results->set_quiz(true);
    results->set_anonymous(true);
    results->add_correct_idx(1);
    results->add_my_idx(1);
    const auto& poll = lay();
    // Walks a horizontal line in steps of 2 px and keeps each different tooltip once, in the order
    // met. The result therefore checks the marks' order from left to right as well as their texts.
    const auto tipsAlong = [&](qreal y, qreal from, qreal to) {
        QStringList tips;
        for (qreal x = from; x < to; x += 2)
            if (const QString tip = poll.toolTipAt(QPointF(x, y)); !tip.isEmpty() && !tips.contains(tip))
                tips << tip;
        return tips;
    };
    const QRectF row = poll.optionRects()[1];
    EXPECT_EQ(tipsAlong(row.center().y(), row.left(), row.right()), QStringList{u"Correct answer"_qs});
    // Option 0 is not a right answer, so the same stretch of x must give nothing there.
    EXPECT_TRUE(tipsAlong(poll.optionRects()[0].center().y(), row.left(), row.right()).isEmpty());
    const qreal headY = poll.box().top() + 12 + 10;
    EXPECT_EQ(tipsAlong(headY, poll.box().left(), poll.box().right()),
              (QStringList{u"Quiz"_qs, u"Anonymous poll"_qs}));
    paint();
}

} // namespace
