#pragma once

#include <QFuture>
#include <QPromise>
#include <QString>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace zuno::cryptopipe {

// A stream cut into slices that flow through stages, each stage on a thread of
// its own, so reading, hashing, encrypting and writing overlap instead of
// adding up. Buffers form a ring: the first stage fills ring slot i % ring for
// slice i once every stage that holds a slot is done with slice i - ring;
// every other stage takes slice i once the stages it follows have handed it on.
// A stage hands a slice on as soon as it is done with it, without a round trip
// through the caller's event loop. The first failure stops every stage.
//
// Owned through a shared_ptr by the caller and by the running stages, so a
// caller that gives up (stop) frees nothing under them.
class SlicePipeline : public std::enable_shared_from_this<SlicePipeline> {
public:
    // "" when the slice went well, else the failure's text.
    using Work = std::function<QString(qint64 slice)>;

    struct Snapshot {
        qint64 progressed = 0; // slices the progress stage has handed on
        bool ended = false;    // every stage has returned
        QString failure;
    };

    SlicePipeline(qint64 slices, qint64 ring);

    // Adds a stage that takes each slice after the stages in `after` (the
    // first one added is the source and follows none). A stage that touches no
    // ring buffer passes `holdsSlot` false, and the source does not wait for it.
    int add(Work work, std::vector<int> after, bool holdsSlot = true);
    // The stage whose progress `changed` follows: by default the last added.
    void followProgress(int stage);
    // Starts every stage on the pool of stage threads.
    void start();
    // The stages end at their next slice; for a caller that gives up.
    void stop();

    // Ready once the followed stage has handed on more than `seen` slices, or
    // the run has ended. One waiter at a time.
    QFuture<void> changed(qint64 seen);
    Snapshot snapshot() const;
    // Once ended: drops the stages' work, and with it what the work holds, on
    // the caller's thread.
    void release();

private:
    struct Stage {
        Work work;
        std::vector<int> after;
        bool holdsSlot = true;
        qint64 done = 0;
        std::unique_ptr<std::condition_variable> wake; // this stage waits on it
    };

    void runStage(int index);
    bool readyLocked(int index, qint64 slice) const;
    void wakeWaiterLocked();
    void wakeFollowers(int index);
    void wakeAll();

    const qint64 _slices;
    const qint64 _ring;
    mutable std::mutex _mutex;
    std::vector<Stage> _stages;
    int _progressStage = -1;
    int _running = 0;
    bool _stopped = false;
    bool _ended = false;
    QString _failure;
    std::optional<QPromise<void>> _waiter;
    qint64 _waiterSeen = 0; // the waiter wants more slices than this
};

// Stops the pipeline when the scope holding it is left early, as when a
// coroutine's frame is destroyed while it waits.
struct StopUnlessEnded {
    std::shared_ptr<SlicePipeline> pipe;
    ~StopUnlessEnded() {
        if (pipe && !pipe->snapshot().ended)
            pipe->stop();
    }
};

} // namespace zuno::cryptopipe
