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
// decoded rows come back. Beside it a third connection, opened at the same time,
// reads single chats' pages while the whole read runs: a chat opened meanwhile
// need not wait for all of it.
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
    // A chat's newest `rows` messages and their reactions (LocalDb::readChatPage),
    // as of one moment of the file; any number of times, one after another.
    // Incomplete when the page connection did not open or the read failed, or
    // the reader was destroyed meanwhile.
    QCoro::Task<LoadedModel> readPage(qint64 chatId, int rows);

private:
    struct Job;
    struct PageJob;
    std::shared_ptr<Job> _job; // shared with the worker
    std::shared_ptr<PageJob> _pages;
    QFuture<void> _opening;
    QFuture<void> _pagesOpening;
};

} // namespace zuno
