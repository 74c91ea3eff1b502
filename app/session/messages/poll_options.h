#pragma once

#include "domain/task_rules.h"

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
using TaskChanges = tasks::Change;

} // namespace zuno
