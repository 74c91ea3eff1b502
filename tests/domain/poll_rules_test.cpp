/*
 * Runs hand-built drafts and result messages through the poll rules, with no server or screen
 * involved. Drafts go into check(), which returns cleaned content together with an optional
 * problem, so the tables compare both halves. The other tests fill a protobuf results message step
 * by step and read it after each change, so the statements within such a test depend on their
 * order. Time is passed in as an argument, which keeps the expiry cases independent of the real
 * clock.
 */
#include "domain/poll_rules.h"
#include "domain/wire_time.h"

#include <gtest/gtest.h>

using namespace zuno;
using namespace zuno::polls;

TEST(PollRules, DraftChecks) {
    // One unit over the option limit; the accepted length of 100 is covered by OptionCountBounds.
    const QString long101(101, u'x');
    struct Row {
        Draft draft;
        // Empty means that check() accepts the draft.
        std::optional<Problem> problem;
        QStringList options;
        // Positions among the kept options, in ascending order whatever the order of marking:
        // marks {2, 0} come back as {0, 2}.
        QList<qint32> correct;
        int line;
    };
    const Row rows[] = {
        {{u" Куда? "_qs, {u" A "_qs, u""_qs, u"B"_qs}, false, {}}, {}, {u"A"_qs, u"B"_qs}, {}, __LINE__},
        // The second row is empty and the third is marked: its index among kept options is 1.
        {{u"Q"_qs, {u"A"_qs, u"  "_qs, u"B"_qs, u"C"_qs}, true, {2}}, {}, {u"A"_qs, u"B"_qs, u"C"_qs}, {1}, __LINE__},
        {{u"Q"_qs, {u"A"_qs, u"B"_qs, u"C"_qs}, true, {2, 0}}, {}, {u"A"_qs, u"B"_qs, u"C"_qs}, {0, 2}, __LINE__},
        // A mark on an empty row goes with the row.
        {{u"Q"_qs, {u"A"_qs, u""_qs, u"B"_qs}, true, {1}}, Problem::noCorrectOption, {u"A"_qs, u"B"_qs}, {}, __LINE__},
        {{u"Q"_qs, {u"A"_qs, u"B"_qs}, false, {1}}, {}, {u"A"_qs, u"B"_qs}, {}, __LINE__}, // marks only in a quiz
        {{u"  "_qs, {u"A"_qs, u"B"_qs}, false, {}}, Problem::questionEmpty, {u"A"_qs, u"B"_qs}, {}, __LINE__},
        {{QString(257, u'q'), {u"A"_qs, u"B"_qs}, false, {}}, Problem::questionTooLong, {u"A"_qs, u"B"_qs}, {}, __LINE__},
        {{u"Q"_qs, {u"A"_qs, u" "_qs}, false, {}}, Problem::tooFewOptions, {u"A"_qs}, {}, __LINE__},
        {{u"Q"_qs, {u"A"_qs, u" A"_qs}, false, {}}, Problem::duplicateOptions, {u"A"_qs, u"A"_qs}, {}, __LINE__},
        {{u"Q"_qs, {u"A"_qs, long101}, false, {}}, Problem::optionTooLong, {u"A"_qs, long101}, {}, __LINE__},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        // Content is filled in even when a problem is reported. Blank rows are dropped and the
        // rest trimmed before the rules run, which is why "A" and " A" collide as duplicates and
        // "A" with a blank row counts as one option.
        const Checked checked = check(row.draft);
        EXPECT_EQ(checked.problem, row.problem);
        EXPECT_EQ(checked.content.options, row.options);
        EXPECT_EQ(checked.content.correctIdx, row.correct);
    }
}

TEST(PollRules, OptionCountBounds) {
    // Both ends of the accepted range, then one past the upper end.
    for (int count : {2, 10, 11}) {
        SCOPED_TRACE(count);
        Draft draft{u"Q"_qs, {}, false, {}};
        for (int i = 0; i < count; ++i)
            draft.optionRows << QString::number(i);
        EXPECT_EQ(check(draft).problem, count > 10 ? std::optional(Problem::tooManyOptions) : std::nullopt);
    }
    // Question and option sit exactly on their limits of 256 and 100, so a check written with >=
    // instead of > would fail here.
    Draft edge{QString(256, u'q'), {QString(100, u'a'), u"b"_qs}, false, {}};
    EXPECT_EQ(check(edge).problem, std::nullopt);
}

TEST(PollRules, ResultsReading) {
    v1::PollResults results;
    results.set_quiz(true);
    // The quiz flag alone is not enough: marks need at least one correct index in the results.
    EXPECT_FALSE(showsQuizMarks(results));
    results.add_correct_idx(1);
    EXPECT_TRUE(showsQuizMarks(results));

    for (int i = 0; i < 3; ++i) {
        auto* option = results.add_results();
        option->set_idx(i);
        // Voter 7 is listed under options 0 and 2 and left out of 1, giving {0, 2} below.
        if (i != 1)
            option->add_voter_ids(7);
    }
    EXPECT_EQ(userChoices(results, 7), (QList<qint32>{0, 2}));
    // Once my_idx has an entry it replaces what the voter lists say; the result is {1}, not a
    // union with {0, 2}.
    results.add_my_idx(1);
    EXPECT_EQ(userChoices(results, 7), (QList<qint32>{1}));
}

TEST(PollRules, TalliesAreSharesOfTheVoters) {
    v1::PollResults results;
    for (int i = 0; i < 3; ++i) {
        auto* option = results.add_results();
        option->set_idx(i);
        option->set_count(i == 1 ? 0 : 2);
    }
    // No voters: every count and bar is empty even with counts present.
    EXPECT_EQ(tallyOf(results, 0).count, 0);
    // With zero voters the share must be a plain 0, not the outcome of a division by zero.
    EXPECT_EQ(tallyOf(results, 0).share, 0);
    // Three voters with two answers each: the shares add up to more than one.
    results.set_total_voters(3);
    EXPECT_EQ(tallyOf(results, 0).count, 2);
    // Each share is 2 / 3, so the sum is 4 / 3. Shares are taken against voters, not against the
    // number of answers given.
    EXPECT_DOUBLE_EQ(tallyOf(results, 0).share + tallyOf(results, 2).share, 4.0 / 3.0);
    EXPECT_EQ(tallyOf(results, 1).count, 0);
    EXPECT_EQ(tallyOf(results, 7).count, 0); // an option without a result
    // A repeated entry of an option: the last one counts.
    auto* again = results.add_results();
    again->set_idx(1);
    again->set_count(3);
    EXPECT_EQ(tallyOf(results, 1).count, 3);
    // The share follows the repeated entry too: 3 of 3 voters.
    EXPECT_DOUBLE_EQ(tallyOf(results, 1).share, 1.0);
}

TEST(PollRules, QuizVerdict) {
    v1::PollResults results;
    results.set_quiz(true);
    results.add_correct_idx(0);
    results.add_correct_idx(2);
    struct Row {
        QList<qint32> choices;
        bool correct;
    };
    const Row rows[] = {
        {{0}, true},     // one of two correct answers is enough
        {{0, 2}, true},
        {{0, 1}, false}, // one right and one wrong
        {{1}, false},
        {{}, false},     // not answered
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.choices.size());
        // A correct answer needs a non-empty choice that contains no wrong option.
        EXPECT_EQ(answeredCorrectly(results, row.choices), row.correct);
    }
    results.set_quiz(false);
    EXPECT_FALSE(answeredCorrectly(results, {0}));
}

TEST(PollRules, TimeLeft) {
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(1'800'000'000'000, Qt::UTC);
    using U = TimeLeft::Unit;
    struct Row {
        qint64 leftMs;
        std::optional<TimeLeft> left;
    };
    // Units round down but never below one minute: 59.5 minutes give 59, 20 seconds give 1, and 95
    // hours give 3 days. Exactly zero still has a text, while one millisecond later has none.
    const Row rows[] = {
        {(59 * 60 + 30) * 1000, TimeLeft{U::minutes, 59}},
        {20'000, TimeLeft{U::minutes, 1}},
        {0, TimeLeft{U::minutes, 1}},
        {2 * 3600'000, TimeLeft{U::hours, 2}},
        {(3 * 24 + 23) * 3600'000LL, TimeLeft{U::days, 3}},
        {-1, std::nullopt}, // expired but not closed: no text
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.leftMs);
        v1::PollResults results;
        *results.mutable_expires_at() = timestampFromMs(now.toMSecsSinceEpoch() + row.leftMs);
        EXPECT_EQ(timeLeft(results, now), row.left);
    }
    // A poll without an expiry time has no time left to show.
    EXPECT_EQ(timeLeft(v1::PollResults(), now), std::nullopt);
}
