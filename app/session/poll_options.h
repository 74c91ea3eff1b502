#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace zuno {

// The settings of a new poll beside its question and options.
struct CreatePollOptions {
    bool anonymous = false;
    QList<qint32> correctIdx; // quiz answers, by option index
    std::optional<qint32> durationSeconds;
    bool multiple = false;
    bool quiz = false;
    bool suggestOptions = false;
};

// What an edit of a task changes; only the fields given are sent.
struct TaskChanges {
    std::optional<qint64> assigneeId;
    std::optional<qint64> dueAtUnix;
    std::optional<QString> textNew;
    std::optional<QString> note;
    std::optional<qint32> priority;
};

} // namespace zuno
