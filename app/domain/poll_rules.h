#pragma once

#include "zuno/v1/model.pb.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace zuno::polls {

inline constexpr int maxQuestionLength = 256;
inline constexpr int minOptions = 2;
inline constexpr int maxOptions = 10;
inline constexpr int maxOptionLength = 100;
// What the editor offers for `durationSeconds`; 0 is no deadline.
inline constexpr std::array<qint32, 5> durationOptions = {0, 600, 3600, 86400, 604800};

// The editor's rows as typed; `correctRows` are positions among all rows.
struct Draft {
    QString question;
    QStringList optionRows;
    bool quiz = false;
    QList<int> correctRows;
};

enum class Problem {
    questionEmpty,
    questionTooLong,
    tooFewOptions,
    tooManyOptions,
    optionTooLong,
    duplicateOptions,
    noCorrectOption,
};

// What goes into the create request: trimmed question and options with empty
// rows dropped, and the quiz marks renumbered among the kept options, ascending.
struct Content {
    QString question;
    QStringList options;
    QList<qint32> correctIdx;
};

struct Checked {
    std::optional<Problem> problem; // the first one found; nothing may be sent then
    Content content;
};
Checked check(const Draft& draft);

// A quiz marks options right or wrong only while the correct answers are known.
bool showsQuizMarks(const v1::PollResults& results);
// The options the user chose: `myIdx`, or where empty, the options whose voters
// include the user.
QList<qint32> userChoices(const v1::PollResults& results, qint64 ownAccountId);

// One option's votes and their share of the voters. Shares are taken against
// the voters, so in a poll of several answers they may add up to more than 1.
struct Tally {
    qint32 count = 0;
    double share = 0;
};
Tally tallyOf(const v1::PollResults& results, qint32 option);
// A quiz answered with every choice among the correct ones (not necessarily all of them).
bool answeredCorrectly(const v1::PollResults& results, const QList<qint32>& choices);

// The time a poll has left in its largest whole unit: days, else hours, else
// minutes held between 1 and 59; none without an expiry or once it passed.
struct TimeLeft {
    enum class Unit { days, hours, minutes };
    Unit unit = Unit::minutes;
    qint64 value = 0;
    bool operator==(const TimeLeft&) const = default;
};
std::optional<TimeLeft> timeLeft(const v1::PollResults& results, const QDateTime& now);

} // namespace zuno::polls
