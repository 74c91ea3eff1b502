#pragma once

#include "zuno/v1/model.pb.h"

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

} // namespace zuno::polls
