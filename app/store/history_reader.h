#pragma once

#include "store/local_db.h"

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QString>

#include <memory>

namespace zuno {

// The rest of the stored history (every message and the reactions), read off the
// event loop. A connection never serves two threads, so this is one of its own:
// a second connection to the account's file under the same key and pragmas,
// opened on the worker pool as soon as it is made and read there once. Only
// decoded rows come back.
class HistoryReader {
public:
    // Starts opening the file; the key is let go as soon as it is open.
    HistoryReader(QString path, QString key);
    // A read under way stops at its next rows; the worker closes the file.
    ~HistoryReader();
    HistoryReader(const HistoryReader&) = delete;
    HistoryReader& operator=(const HistoryReader&) = delete;

    // Every message and the reactions, as of one moment of the file. Once only.
    // Throws DatabaseError when the file would not open or read. The reader may
    // be destroyed while this is awaited: the result is then incomplete.
    QCoro::Task<LoadedModel> read();

private:
    struct Job;
    std::shared_ptr<Job> _job; // shared with the worker
    QFuture<void> _opening;
};

} // namespace zuno
