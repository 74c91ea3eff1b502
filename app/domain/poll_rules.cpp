/*
 * Checks a poll draft before it is sent and reads poll results for display. check() first cleans
 * the draft into the content and only then tests it, so the content is filled even when a problem
 * is reported. The other functions only read the results they are given and keep no state; the
 * list from userChoices() has the form answeredCorrectly() takes.
 */
#include "domain/poll_rules.h"

#include "domain/wire_time.h"

#include <QSet>

#include <algorithm>

namespace zuno::polls {

Checked check(const Draft& draft) {
    Checked out;
    Content& content = out.content;
    content.question = draft.question.trimmed();

    // As a set, a row marked twice still yields one index, and a mark beyond the last row matches
    // nothing.
    const QSet<int> marked(draft.correctRows.begin(), draft.correctRows.end());
    for (int row = 0; row < draft.optionRows.size(); ++row) {
        const QString option = draft.optionRows[row].trimmed();
        if (option.isEmpty())
            continue; // a mark on an empty row goes with it
        // The number of options kept so far is the index this one is about to get, so this must
        // run before the append. Rows "A", "", "B" with row 2 marked give the correct index 1.
        if (draft.quiz && marked.contains(row))
            content.correctIdx << qint32(content.options.size());
        content.options << option;
    }
    std::sort(content.correctIdx.begin(), content.correctIdx.end());

    // Sets the problem on the shared result and returns it, so the order of the tests below
    // decides which problem the user sees first.
    const auto fail = [&](Problem p) {
        out.problem = p;
        return out;
    };
    if (content.question.isEmpty())
        return fail(Problem::questionEmpty);
    if (content.question.size() > maxQuestionLength)
        return fail(Problem::questionTooLong);
    if (content.options.size() < minOptions)
        return fail(Problem::tooFewOptions);
    if (content.options.size() > maxOptions)
        return fail(Problem::tooManyOptions);
    for (const QString& option : content.options) {
        if (option.size() > maxOptionLength)
            return fail(Problem::optionTooLong);
    }
    // A set drops equal texts, so a smaller size means a repeat. The options are already trimmed,
    // so "Yes" and " Yes " collide, but "Yes" and "yes" do not.
    if (QSet<QString>(content.options.begin(), content.options.end()).size() != content.options.size())
        return fail(Problem::duplicateOptions);
    if (draft.quiz && content.correctIdx.isEmpty())
        return fail(Problem::noCorrectOption);
    return out;
}

bool showsQuizMarks(const v1::PollResults& results) {
    return results.quiz() && results.correct_idx_size() > 0;
}

QList<qint32> userChoices(const v1::PollResults& results, qint64 ownAccountId) {
    QList<qint32> choices(results.my_idx().begin(), results.my_idx().end());
    if (!choices.isEmpty())
        return choices;
    // Reached only when the results carry no choices of the user's own; the voter lists then stand
    // in for them.
    for (const v1::PollOptionResult& option : results.results()) {
        const auto& voters = option.voter_ids();
        if (std::find(voters.begin(), voters.end(), ownAccountId) != voters.end())
            choices << option.idx();
    }
    return choices;
}

Tally tallyOf(const v1::PollResults& results, qint32 option) {
    // Guards the division below. Without voters the count is reported as 0 too, whatever the
    // option entries say.
    if (results.total_voters() < 1)
        return {};
    Tally out;
    // The last entry of an option counts, should the server repeat one.
    for (const v1::PollOptionResult& r : results.results())
        if (r.idx() == option)
            out.count = r.count();
    // 3 votes among 4 voters give 0.75. An option without an entry keeps count 0 and so share 0.
    out.share = double(out.count) / double(results.total_voters());
    return out;
}

bool answeredCorrectly(const v1::PollResults& results, const QList<qint32>& choices) {
    // The empty list needs its own test, because all_of is true for an empty range and would call
    // an unanswered quiz correct.
    if (!results.quiz() || choices.isEmpty())
        return false;
    const auto& correct = results.correct_idx();
    return std::all_of(choices.begin(), choices.end(), [&](qint32 choice) {
        return std::find(correct.begin(), correct.end(), choice) != correct.end();
    });
}

std::optional<TimeLeft> timeLeft(const v1::PollResults& results, const QDateTime& now) {
    if (!results.has_expires_at())
        return std::nullopt;
    const qint64 leftMs = msFromTimestamp(results.expires_at()) - now.toMSecsSinceEpoch();
    // Exactly 0 ms left still counts as open and shows as 1 minute.
    if (leftMs < 0)
        return std::nullopt;
    constexpr qint64 minute = 60'000, hour = 60 * minute, day = 24 * hour;
    // The divisions round down: 47 hours become 1 day, and 90 minutes become 1 hour.
    if (leftMs >= day)
        return TimeLeft{TimeLeft::Unit::days, leftMs / day};
    if (leftMs >= hour)
        return TimeLeft{TimeLeft::Unit::hours, leftMs / hour};
    // Less than a minute would divide to 0, so 30 seconds are raised to 1. The upper bound already
    // holds, as a full hour was handled above.
    return TimeLeft{TimeLeft::Unit::minutes, std::clamp<qint64>(leftMs / minute, 1, 59)};
}

} // namespace zuno::polls
