#pragma once

#include "zuno/v1/model.pb.h"

#include <QDateTime>

#include <optional>

namespace zuno {

// What the feed knows of one sent task list when it lays the list out.
struct TaskListState {
    const v1::TaskListSnapshot* snapshot = nullptr; // read during the layout only
    bool loading = false;                           // the first fetch is on its way
    std::optional<qint64> busyTask;                 // a tick or status change in flight
    bool listBusy = false;                          // an add, edit, delete, complete or reopen in flight
    QDateTime now;                                  // what "overdue" is measured against
};

} // namespace zuno
