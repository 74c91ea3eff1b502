#include "domain/poll_rules.h"

#include <gtest/gtest.h>

using namespace zuno;
using namespace zuno::polls;

TEST(PollRules, DraftChecks) {
    const QString long101(101, u'x');
    struct Row {
        Draft draft;
        std::optional<Problem> problem;
        QStringList options;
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
        const Checked checked = check(row.draft);
        EXPECT_EQ(checked.problem, row.problem);
        EXPECT_EQ(checked.content.options, row.options);
        EXPECT_EQ(checked.content.correctIdx, row.correct);
    }
}

TEST(PollRules, OptionCountBounds) {
    for (int count : {2, 10, 11}) {
        SCOPED_TRACE(count);
        Draft draft{u"Q"_qs, {}, false, {}};
        for (int i = 0; i < count; ++i)
            draft.optionRows << QString::number(i);
        EXPECT_EQ(check(draft).problem, count > 10 ? std::optional(Problem::tooManyOptions) : std::nullopt);
    }
    Draft edge{QString(256, u'q'), {QString(100, u'a'), u"b"_qs}, false, {}};
    EXPECT_EQ(check(edge).problem, std::nullopt);
}

TEST(PollRules, ResultsReading) {
    v1::PollResults results;
    results.set_quiz(true);
    EXPECT_FALSE(showsQuizMarks(results));
    results.add_correct_idx(1);
    EXPECT_TRUE(showsQuizMarks(results));

    for (int i = 0; i < 3; ++i) {
        auto* option = results.add_results();
        option->set_idx(i);
        if (i != 1)
            option->add_voter_ids(7);
    }
    EXPECT_EQ(userChoices(results, 7), (QList<qint32>{0, 2}));
    results.add_my_idx(1);
    EXPECT_EQ(userChoices(results, 7), (QList<qint32>{1}));
}
