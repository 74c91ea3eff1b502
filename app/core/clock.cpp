#include "core/clock.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimerEvent>

#include <coroutine>
#include <map>

namespace core {

// Timers by id. Callbacks are moved out before they run, so a callback may
// destroy its own handle (or the owner of it) safely.
class TimerQueue {
public:
    struct Entry {
        qint64 dueMs = 0;
        qint64 periodMs = 0; // 0: single shot
        std::function<void()> fn;
        int nativeId = 0;    // QObject timer id for the real clock
    };

    quint64 add(Entry e) {
        const quint64 id = ++_lastId;
        _entries.emplace(id, std::move(e));
        return id;
    }
    Entry* find(quint64 id) {
        auto it = _entries.find(id);
        return it == _entries.end() ? nullptr : &it->second;
    }
    std::optional<Entry> take(quint64 id) {
        auto it = _entries.find(id);
        if (it == _entries.end())
            return std::nullopt;
        Entry e = std::move(it->second);
        _entries.erase(it);
        return e;
    }
    // Earliest due entry at or before `limit`, ties in creation order.
    std::optional<quint64> nextDue(qint64 limit) const {
        std::optional<quint64> best;
        qint64 bestDue = 0;
        for (const auto& [id, e] : _entries) {
            if (e.dueMs <= limit && (!best || e.dueMs < bestDue)) {
                best = id;
                bestDue = e.dueMs;
            }
        }
        return best;
    }
    int size() const { return int(_entries.size()); }

    std::function<void(quint64, Entry&)> onCancel;

private:
    quint64 _lastId = 0;
    std::map<quint64, Entry> _entries;
};

Timer::Timer(std::weak_ptr<TimerQueue> queue, quint64 id) : _queue(std::move(queue)), _id(id) {}

Timer::~Timer() { cancel(); }

void Timer::cancel() {
    if (auto q = _queue.lock()) {
        if (auto e = q->take(_id); e && q->onCancel)
            q->onCancel(_id, *e);
    }
    _queue.reset();
}

bool Timer::isActive() const {
    auto q = _queue.lock();
    return q && const_cast<TimerQueue&>(*q).find(_id) != nullptr;
}

namespace {

struct SleepAwaiter {
    Clock& clock;
    qint64 ms;
    TimerHandle timer;

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) {
        timer = clock.singleShot(ms, [h] { h.resume(); });
    }
    void await_resume() noexcept {}
};

Clock* g_override = nullptr;

} // namespace

QCoro::Task<> Clock::sleep(qint64 ms) {
    co_await SleepAwaiter{*this, ms, {}};
}

Clock& Clock::I() {
    if (g_override)
        return *g_override;
    static RealClock real;
    return real;
}

void Clock::setInstance(Clock* clock) { g_override = clock; }

// --- real clock -------------------------------------------------------------

namespace {

// One per thread that starts real timers: a QObject's timers only run on the
// thread it lives in, so a timer set shared by all threads would be dead on
// every thread but the one that happened to create it.
class ThreadTimers : public QObject {
public:
    ThreadTimers() : queue(std::make_shared<TimerQueue>()) {
        queue->onCancel = [this](quint64, TimerQueue::Entry& e) {
            if (e.nativeId) {
                killTimer(e.nativeId);
                byNative.erase(e.nativeId);
            }
        };
    }
    ~ThreadTimers() override { queue->onCancel = nullptr; }

    std::shared_ptr<TimerQueue> queue;
    std::map<int, quint64> byNative;

protected:
    void timerEvent(QTimerEvent* ev) override {
        auto it = byNative.find(ev->timerId());
        if (it == byNative.end()) {
            killTimer(ev->timerId());
            return;
        }
        const quint64 id = it->second;
        TimerQueue::Entry* e = queue->find(id);
        if (!e)
            return;
        if (e->periodMs > 0) {
            auto fn = e->fn; // copy: the callback may cancel this very timer
            fn();
            return;
        }
        killTimer(ev->timerId());
        byNative.erase(it);
        auto taken = queue->take(id);
        if (taken)
            taken->fn();
    }
};

ThreadTimers& threadTimers() {
    thread_local ThreadTimers timers;
    return timers;
}

QElapsedTimer& monotonic() {
    static QElapsedTimer t = [] { QElapsedTimer e; e.start(); return e; }();
    return t;
}

} // namespace

RealClock::RealClock() = default;

RealClock::~RealClock() = default;

QDateTime RealClock::now() const { return QDateTime::currentDateTimeUtc(); }

qint64 RealClock::monotonicMs() const { return monotonic().elapsed(); }

TimerHandle RealClock::_start(qint64 ms, qint64 periodMs, std::function<void()> fn) {
    ThreadTimers& timers = threadTimers();
    TimerQueue::Entry e;
    e.fn = std::move(fn);
    e.periodMs = periodMs;
    e.nativeId = timers.startTimer(int(qBound<qint64>(periodMs > 0 ? 1 : 0, ms, qint64(INT_MAX))), Qt::PreciseTimer);
    const int native = e.nativeId;
    const quint64 id = timers.queue->add(std::move(e));
    timers.byNative[native] = id;
    return std::make_unique<Timer>(timers.queue, id);
}

TimerHandle RealClock::singleShot(qint64 ms, std::function<void()> fn) { return _start(ms, 0, std::move(fn)); }

TimerHandle RealClock::periodic(qint64 ms, std::function<void()> fn) {
    return _start(qMax<qint64>(1, ms), qMax<qint64>(1, ms), std::move(fn));
}

// --- manual clock -----------------------------------------------------------

ManualClock::ManualClock(QDateTime start)
    : _queue(std::make_shared<TimerQueue>()), _wallOffsetMs(start.toMSecsSinceEpoch()) {}

ManualClock::~ManualClock() = default;

QDateTime ManualClock::now() const {
    return QDateTime::fromMSecsSinceEpoch(_wallOffsetMs + _monoMs, Qt::UTC);
}

qint64 ManualClock::monotonicMs() const { return _monoMs; }

TimerHandle ManualClock::singleShot(qint64 ms, std::function<void()> fn) {
    TimerQueue::Entry e;
    e.dueMs = _monoMs + qMax<qint64>(0, ms);
    e.fn = std::move(fn);
    return std::make_unique<Timer>(_queue, _queue->add(std::move(e)));
}

TimerHandle ManualClock::periodic(qint64 ms, std::function<void()> fn) {
    TimerQueue::Entry e;
    e.periodMs = qMax<qint64>(1, ms);
    e.dueMs = _monoMs + e.periodMs;
    e.fn = std::move(fn);
    return std::make_unique<Timer>(_queue, _queue->add(std::move(e)));
}

void ManualClock::advance(qint64 ms) {
    const qint64 target = _monoMs + qMax<qint64>(0, ms);
    while (auto id = _queue->nextDue(target)) {
        TimerQueue::Entry* e = _queue->find(*id);
        _monoMs = qMax(_monoMs, e->dueMs);
        if (e->periodMs > 0) {
            e->dueMs += e->periodMs;
            auto fn = e->fn;
            fn();
        } else if (auto taken = _queue->take(*id)) {
            taken->fn();
        }
    }
    _monoMs = target;
}

void ManualClock::setNow(const QDateTime& when) {
    _wallOffsetMs = when.toMSecsSinceEpoch() - _monoMs;
}

int ManualClock::pendingTimers() const { return _queue->size(); }

} // namespace core
