#pragma once

#include <QDateTime>
#include <QtGlobal>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

namespace core {

class TimerQueue;

// A scheduled callback. Destroying the handle cancels it, so an owner that dies
// never gets called back.
class Timer {
public:
    Timer(std::weak_ptr<TimerQueue> queue, quint64 id);
    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    void cancel();
    bool isActive() const;

private:
    std::weak_ptr<TimerQueue> _queue;
    quint64 _id;
};

using TimerHandle = std::unique_ptr<Timer>;

// All app time goes through here, so tests can run minutes of rules in milliseconds.
class Clock {
public:
    virtual ~Clock() = default;

    virtual QDateTime now() const = 0;      // wall time, UTC
    virtual qint64 monotonicMs() const = 0; // for measuring durations
    qint64 nowMs() const { return now().toMSecsSinceEpoch(); }

    virtual TimerHandle singleShot(qint64 ms, std::function<void()> fn) = 0;
    virtual TimerHandle periodic(qint64 ms, std::function<void()> fn) = 0;

    // Suspends the calling coroutine; cancelled with it when the coroutine is destroyed.
    QCoro::Task<> sleep(qint64 ms);

    static Clock& I();
    // nullptr puts the real clock back.
    static void setInstance(Clock* clock);
};

// Timers run on the event loop of the thread that starts them, whichever
// thread first touched the clock; cancel a timer on that same thread.
class RealClock final : public Clock {
public:
    RealClock();
    ~RealClock() override;

    QDateTime now() const override;
    qint64 monotonicMs() const override;
    TimerHandle singleShot(qint64 ms, std::function<void()> fn) override;
    TimerHandle periodic(qint64 ms, std::function<void()> fn) override;

private:
    TimerHandle _start(qint64 ms, qint64 periodMs, std::function<void()> fn);
};

// Time stands still until advance(); due timers then fire in order of due time.
class ManualClock final : public Clock {
public:
    explicit ManualClock(QDateTime start = QDateTime(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC));
    ~ManualClock() override;

    QDateTime now() const override;
    qint64 monotonicMs() const override;
    TimerHandle singleShot(qint64 ms, std::function<void()> fn) override;
    TimerHandle periodic(qint64 ms, std::function<void()> fn) override;

    void advance(qint64 ms);
    void setNow(const QDateTime& when); // jumps the wall clock only; timers keep their delays
    int pendingTimers() const;

private:
    std::shared_ptr<TimerQueue> _queue;
    qint64 _monoMs = 0;
    qint64 _wallOffsetMs = 0;
};

} // namespace core
