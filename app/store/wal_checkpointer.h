#pragma once

#include <QString>
#include <QThreadPool>

#include <atomic>
#include <memory>

namespace zuno {

// Copies the log of the account's file back into it off the event loop: a second
// connection under the same key and pragmas, opened on a thread of its own as
// soon as this is made, running one passive checkpoint at a time. A checkpoint
// only moves pages that are durable in the log already; it never waits for the
// writer, nor the writer for it.
class WalCheckpointer {
public:
    // Starts opening the file; the key is let go as soon as it is open.
    WalCheckpointer(QString path, QString key);
    // Waits for the job under way and closes the connection on its thread.
    ~WalCheckpointer();
    WalCheckpointer(const WalCheckpointer&) = delete;
    WalCheckpointer& operator=(const WalCheckpointer&) = delete;

    // Queues a checkpoint unless one is queued or running already. False once
    // the connection is known not to work (it did not open, or a checkpoint
    // failed): the caller checkpoints itself then.
    bool request();
    bool failed() const;
    // Checkpoints run through to the end so far.
    int finished() const;

private:
    struct Job;
    std::shared_ptr<Job> _job;
    QThreadPool _thread; // one thread: jobs run in order, and all end with it
};

} // namespace zuno
