// The poll editor's rules without widgets: when the form may be sent, what it
// sends, and how marks follow added and removed options.
#include "screens/compose/poll_create_form.h"

#include "l10n/l10n.h"

#include "support/scoped_env.h"
#include "support/scoped_locale.h"

#include <gtest/gtest.h>

namespace {

using namespace zuno;

// Tests the poll form as a plain object, with no widgets and no server. A test fills a form, flips
// its switches and compares canSend() or the request the form would send with what is expected.
// Options and marks are both positions, so removing an option shifts the marks, and sending
// renumbers them because blank options are left out. The remaining tests cover that renumbering on
// its own and the duration presets in two languages.
QString s(const char* utf8) { return QString::fromUtf8(utf8); }

// A new form already has two fields, so three options need one addOption(). Pass two to ten
// options: the form stops growing at ten and the loop would not end, and with fewer than two a
// field stays empty.
PollCreateForm formWith(const QString& question, const QStringList& options) {
    PollCreateForm form;
    form.setQuestion(question);
    while (form.optionCount() < options.size())
        form.addOption();
    for (int i = 0; i < options.size(); ++i)
        form.setOption(i, options[i]);
    return form;
}

TEST(PollCreateForm, OpensEmptyWithTwoOptionsAndNothingChosen) {
    const PollCreateForm form;
    EXPECT_EQ(form.options(), QStringList({QString(), QString()}));
    EXPECT_FALSE(form.anonymous() || form.multiple() || form.allowSuggestions() || form.quiz());
    EXPECT_FALSE(form.expiry());
    EXPECT_TRUE(form.correct().isEmpty());
    EXPECT_FALSE(form.canSend());
    // Two fields are the minimum, so a new form has nothing to remove.
    EXPECT_FALSE(form.canRemoveOption());
}

TEST(PollCreateForm, WhenTheFormMayBeSent) {
    const QString emoji = s("😀");
    struct Row {
        const char* what;
        QString question;
        QStringList options;
        bool canSend;
    };
    // Limits apply to the trimmed text in UTF-16 code units: 256 for the question and 100 for an
    // option. 128 emoji make exactly 256 units, 129 make 258. At least two options must be filled,
    // and the filled ones must differ after trimming, with case taken into account. Blank fields
    // among them do no harm.
    const Row rows[] = {
        {"question and two options", s("Куда?"), {s("Море"), s("Горы")}, true},
        {"a blank question", s("   "), {s("a"), s("b")}, false},
        {"256 code units and blanks", s("  ") + QString(256, u'q') + s("\t"), {s("a"), s("b")}, true},
        {"257 code units", QString(257, u'q'), {s("a"), s("b")}, false},
        // The field takes 256 emoji, but each is two code units.
        {"129 emoji", emoji.repeated(129), {s("a"), s("b")}, false},
        {"128 emoji", emoji.repeated(128), {s("a"), s("b")}, true},
        {"one filled option", s("Q"), {s("a"), s("  ")}, false},
        {"three fields, one empty", s("Q"), {s("a"), QString(), s("b")}, true},
        {"duplicates after trimming", s("Q"), {s("Yes"), s("Yes ")}, false},
        {"case counts", s("Q"), {s("a"), s("A")}, true},
        {"an option of 100", s("Q"), {QString(100, u'o'), s("b")}, true},
        {"an option of 101", s("Q"), {QString(101, u'o'), s("b")}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(formWith(row.question, row.options).canSend(), row.canSend);
    }
}

TEST(PollCreateForm, AQuizNeedsEveryMarkOnAFilledOption) {
    PollCreateForm form = formWith(s("Q"), {s("a"), s("b"), s("c")});
    // Ignored without an error, because the form is not a quiz yet.
    form.toggleCorrect(0);
    EXPECT_TRUE(form.correct().isEmpty()) << "marks only in a quiz";
    // Set first to show that turning the quiz on clears it. While the quiz lasts, setting it again
    // has no effect.
    form.setMultiple(true);
    form.setQuiz(true);
    EXPECT_FALSE(form.multiple()) << "a quiz takes one answer";
    form.setMultiple(true);
    EXPECT_FALSE(form.multiple());
    EXPECT_FALSE(form.canSend()) << "no option marked";

    form.toggleCorrect(2);
    form.toggleCorrect(0);
    EXPECT_EQ(form.correct(), QList<int>({2, 0})) << "in the order of marking";
    EXPECT_TRUE(form.canSend());
    // The marks are now 2 and 0, and option 2 becomes blank. The form refuses to send instead of
    // quietly dropping the mark, which would change the right answers.
    form.setOption(2, s(" "));
    EXPECT_FALSE(form.canSend()) << "a marked option was emptied";
    // A mark can be taken off even while its field is blank. Option 0 stays marked, and that is
    // enough for a quiz.
    form.toggleCorrect(2);
    EXPECT_TRUE(form.canSend()) << "its mark was taken off";
    // Fills the option and marks it again, so all three options are filled and the positions sent
    // equal those in the form.
    form.setOption(2, s("c"));
    form.toggleCorrect(2);

    const PollCreateRequest quiz = form.request();
    EXPECT_EQ(quiz.settings.correctIdx, QList<qint32>({0, 2}));
    EXPECT_TRUE(quiz.settings.quiz);
    EXPECT_FALSE(quiz.settings.multiple);

    // Leaving the quiz clears the marks but does not bring back the earlier multiple choice. That
    // has to be set again.
    form.setQuiz(false);
    EXPECT_TRUE(form.correct().isEmpty()) << "leaving the quiz forgets the marks";
    EXPECT_FALSE(form.multiple());
    EXPECT_TRUE(form.request().settings.correctIdx.isEmpty());
    form.setMultiple(true);
    EXPECT_TRUE(form.multiple());
}

TEST(PollCreateForm, CorrectPositionsCountOnlyFilledOptions) {
    struct Row {
        QList<int> marked;
        QStringList texts;
        QList<qint32> expected;
        int line;
    };
    // Positions are renumbered among the filled options and sorted. In the first row Blue is field
    // 2, but the blank before it is not sent, so it becomes 1. In the second, marks 3 and 0 become
    // 0 and 2.
    const Row rows[] = {
        {{2}, {s("Red"), QString(), s("Blue")}, {1}, __LINE__},
        {{3, 0}, {s("a"), s(" "), s("b"), s("c")}, {0, 2}, __LINE__},
        {{1}, {s("a"), s("  "), s("b")}, {}, __LINE__}, // a mark on an empty field is dropped
        {{7}, {s("a"), s("b")}, {}, __LINE__},          // and one past the end
        {{}, {s("a"), s("b")}, {}, __LINE__},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        EXPECT_EQ(pollCorrectIdxForSend(row.marked, row.texts), row.expected);
    }
}

TEST(PollCreateForm, MarksFollowTheirOptionsWhenOneIsRemoved) {
    PollCreateForm form = formWith(s("Q"), {s("a"), s("b"), s("c"), s("d")});
    form.setQuiz(true);
    form.toggleCorrect(2);
    form.toggleCorrect(0);
    form.toggleCorrect(3);
    // The marks are 2, 0 and 3. Removing option 0 drops its mark and moves the others down by one,
    // to 1 and 2, so they stay with "c" and "d".
    ASSERT_TRUE(form.removeOption(0));
    EXPECT_EQ(form.options(), QStringList({s("b"), s("c"), s("d")}));
    EXPECT_EQ(form.correct(), QList<int>({1, 2})) << "the removed mark leaves, the ones above move down";
    // Now the last option goes together with its mark. The mark below it keeps its position.
    ASSERT_TRUE(form.removeOption(2));
    EXPECT_EQ(form.correct(), QList<int>({1}));
    // The refusal is reported by the return value and changes nothing.
    EXPECT_FALSE(form.removeOption(0)) << "two options stay";
    EXPECT_EQ(form.optionCount(), 2);

    // Adding puts an empty field at the end and leaves the marks.
    while (form.addOption()) {
    }
    // The loop above ends because addOption() returns false at ten fields.
    EXPECT_EQ(form.optionCount(), 10);
    EXPECT_EQ(form.options().last(), QString());
    EXPECT_EQ(form.correct(), QList<int>({1}));
    EXPECT_FALSE(form.canAddOption());
}

TEST(PollCreateForm, TheRequestCarriesTrimmedFilledOptionsAndTheSwitches) {
    PollCreateForm form = formWith(s("  Обед? "), {s(" Суп "), QString(), s("Салат")});
    form.setAnonymous(true);
    form.setMultiple(true);
    form.setAllowSuggestions(true);
    form.setExpiry(86400);
    PollCreateRequest request = form.request();
    EXPECT_EQ(request.question, s("Обед?"));
    // The blank field in the middle is left out, so the request has two options although the form
    // has three.
    EXPECT_EQ(request.options, QStringList({s("Суп"), s("Салат")}));
    EXPECT_TRUE(request.settings.anonymous);
    EXPECT_TRUE(request.settings.multiple);
    EXPECT_TRUE(request.settings.suggestOptions);
    EXPECT_FALSE(request.settings.quiz);
    EXPECT_EQ(request.settings.durationSeconds, 86400);
    form.setExpiry(std::nullopt);
    EXPECT_FALSE(form.request().settings.durationSeconds) << "no expiry sends none";
    // Zero counts as no expiry, not as a poll that ends at once.
    form.setExpiry(0);
    EXPECT_FALSE(form.expiry());
}

TEST(PollCreateForm, ThePresetsFollowTheLanguage) {
    testsupport::ScopedPreferences prefs;
    // The order matters as well: the choice without an expiry comes first, then the lengths from
    // short to long, in seconds.
    const std::vector<std::pair<std::optional<qint32>, QString>> english = {
        {std::nullopt, s("No expiry")}, {600, s("10 min")}, {3600, s("1 hour")}, {86400, s("1 day")}, {604800, s("7 days")}};
    {
        testsupport::ScopedLocale en(QStringLiteral("en"));
        const auto presets = pollDurationPresets();
        ASSERT_EQ(presets.size(), english.size());
        for (size_t i = 0; i < presets.size(); ++i) {
            EXPECT_EQ(presets[i].seconds, english[i].first);
            EXPECT_EQ(presets[i].label, english[i].second);
        }
    }
    // The English locale ended with its block. The presets are asked for again here, and their
    // labels must follow the new language.
    testsupport::ScopedLocale ru(QStringLiteral("ru"));
    EXPECT_EQ(pollDurationPresets().front().label, s("Без срока"));
    EXPECT_EQ(pollDurationPresets()[1].label, s("10 мин"));
}

} // namespace
