#include "media/crypto_pipeline.h"

#include "core/errors.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <utility>

namespace zuno::cryptopipe {

namespace {

// Stages wait on one another, so they must never queue behind each other in a
// pool that is full: they get a pool of their own, wide enough for several
// streams at once. A stream's stages are queued together, so even a full pool
// only delays a later stream until an earlier one ends.
QThreadPool* stagePoolInstance = nullptr;

// Stage threads hash and encrypt with OpenSSL: they end with the application,
// before OpenSSL's exit handler frees their per-thread state, or their own
// thread-exit cleanup frees it a second time.
void drainStagePool() {
    if (stagePoolInstance)
        stagePoolInstance->waitForDone();
}

QThreadPool& stagePool() {
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(std::max(32, 4 * QThread::idealThreadCount()));
        p->setObjectName(QStringLiteral("media-stages"));
        stagePoolInstance = p;
        qAddPostRoutine(drainStagePool);
        return p;
    }();
    return *pool;
}

QString guarded(const SlicePipeline::Work& work, qint64 slice) {
    try {
        return work(slice);
    } catch (const Error& e) {
        return e.text();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
}

} // namespace

SlicePipeline::SlicePipeline(qint64 slices, qint64 ring) : _slices(slices), _ring(std::max<qint64>(ring, 1)) {}

int SlicePipeline::add(Work work, std::vector<int> after, bool holdsSlot) {
    _stages.push_back(Stage{std::move(work), std::move(after), holdsSlot, 0, std::make_unique<std::condition_variable>()});
    _progressStage = int(_stages.size()) - 1;
    return _progressStage;
}

void SlicePipeline::followProgress(int stage) { _progressStage = stage; }

void SlicePipeline::start() {
    {
        std::lock_guard lock(_mutex);
        _running = int(_stages.size());
        if (_running == 0)
            _ended = true;
    }
    auto self = shared_from_this();
    for (int i = 0; i < int(_stages.size()); ++i)
        stagePool().start([self, i] { self->runStage(i); });
}

void SlicePipeline::stop() {
    {
        std::lock_guard lock(_mutex);
        _stopped = true;
    }
    wakeAll();
}

bool SlicePipeline::readyLocked(int index, qint64 slice) const {
    const Stage& stage = _stages[size_t(index)];
    if (index == 0) {
        // Every holder of the slot is done with the slice it held before.
        const qint64 before = slice - _ring;
        return std::all_of(_stages.begin(), _stages.end(),
                           [before](const Stage& s) { return !s.holdsSlot || s.done > before; });
    }
    return std::all_of(stage.after.begin(), stage.after.end(),
                       [this, slice](int d) { return _stages[size_t(d)].done > slice; });
}

void SlicePipeline::runStage(int index) {
    const Work& work = _stages[size_t(index)].work;
    for (qint64 slice = 0; slice < _slices; ++slice) {
        {
            std::unique_lock lock(_mutex);
            _stages[size_t(index)].wake->wait(lock, [&] { return _stopped || readyLocked(index, slice); });
            if (_stopped)
                break;
        }
        const QString failure = guarded(work, slice);
        {
            std::lock_guard lock(_mutex);
            if (!failure.isEmpty() && _failure.isEmpty()) {
                _failure = failure;
                _stopped = true;
            }
            _stages[size_t(index)].done = slice + 1;
            if (index == _progressStage && slice + 1 > _waiterSeen)
                wakeWaiterLocked();
        }
        wakeFollowers(index);
        if (!failure.isEmpty())
            break;
    }
    {
        std::lock_guard lock(_mutex);
        if (--_running == 0) {
            _ended = true;
            wakeWaiterLocked();
        }
    }
    wakeAll();
}

void SlicePipeline::wakeFollowers(int index) {
    // Only the stages this one can have made ready: those after it, and the
    // source when it frees a slot.
    for (Stage& s : _stages)
        if (std::find(s.after.begin(), s.after.end(), index) != s.after.end())
            s.wake->notify_one();
    if (index != 0 && _stages[size_t(index)].holdsSlot)
        _stages[0].wake->notify_one();
}

void SlicePipeline::wakeAll() {
    for (Stage& s : _stages)
        s.wake->notify_one();
}

void SlicePipeline::wakeWaiterLocked() {
    if (!_waiter)
        return;
    _waiter->finish();
    _waiter.reset();
}

QFuture<void> SlicePipeline::changed(qint64 seen) {
    std::lock_guard lock(_mutex);
    if (_ended || _stages[size_t(_progressStage)].done > seen)
        return QtFuture::makeReadyFuture();
    _waiterSeen = seen;
    _waiter.emplace();
    _waiter->start();
    return _waiter->future();
}

SlicePipeline::Snapshot SlicePipeline::snapshot() const {
    std::lock_guard lock(_mutex);
    Snapshot s;
    s.progressed = _progressStage >= 0 ? _stages[size_t(_progressStage)].done : 0;
    s.ended = _ended;
    s.failure = _failure;
    return s;
}

void SlicePipeline::release() {
    std::vector<Work> works; // destroyed once the lock is let go
    std::lock_guard lock(_mutex);
    if (!_ended)
        return;
    for (Stage& s : _stages)
        works.push_back(std::exchange(s.work, nullptr));
}

} // namespace zuno::cryptopipe
