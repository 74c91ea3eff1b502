/*
 * Checks the two clocks: ManualClock, where timers fire inside advance(), and RealClock, whose
 * timers need a running event loop. The handle from singleShot or periodic keeps its timer alive,
 * so each test holds it in a variable for as long as the timer should run. Clock::I() is shared by
 * the whole process, so a test that installs its own clock has to take it out again.
 */
#include "core/clock.h"

#include "support/run_task.h"

#include <gtest/gtest.h>

#include <QThread>

#include <atomic>
#include <thread>
#include <vector>

using core::ManualClock;

TEST(ManualClock, FiresDueTimersInOrderOfDueTime) {
    ManualClock clock;
    std::vector<int> fired;
    auto a = clock.singleShot(300, [&] { fired.push_back(300); });
    auto b = clock.singleShot(100, [&] { fired.push_back(100); });
    auto c = clock.singleShot(100, [&] { fired.push_back(101); }); // same due: creation order
    clock.advance(99);
    EXPECT_TRUE(fired.empty());
    // Now at 349, past both due times, so a single advance has to sort 100 before 300.
    clock.advance(250);
    EXPECT_EQ(fired, (std::vector<int>{100, 101, 300}));
    EXPECT_EQ(clock.pendingTimers(), 0);
}

TEST(ManualClock, PeriodicFiresOncePerPeriodAndStopsWhenHandleDies) {
    ManualClock clock;
    int ticks = 0;
    auto t = clock.periodic(20'000, [&] { ++ticks; });
    // Ticks fall at 20,000, 40,000 and 60,000; the one due exactly at the end counts.
    clock.advance(60'000);
    EXPECT_EQ(ticks, 3);
    t.reset();
    clock.advance(60'000);
    EXPECT_EQ(ticks, 3);
}

TEST(ManualClock, TimerSeesItsOwnDueTimeAsNow) {
    ManualClock clock;
    const qint64 start = clock.nowMs();
    qint64 seen = 0;
    auto t = clock.singleShot(1500, [&] { seen = clock.nowMs() - start; });
    // The clock must stop at 1500 on its way; jumping straight to the end would show the callback
    // 10,000.
    clock.advance(10'000);
    EXPECT_EQ(seen, 1500);
    EXPECT_EQ(clock.nowMs() - start, 10'000);
}

TEST(ManualClock, CallbackMayCancelAnotherAndScheduleMore) {
    ManualClock clock;
    std::vector<int> fired;
    core::TimerHandle later, chained;
    auto first = clock.singleShot(10, [&] {
        fired.push_back(1);
        later.reset(); // cancels the one due at 20
        // Due at 10 + 5 = 15, inside the advance still running, so it fires in the same call. The
        // handle lives outside the callback, or the timer would die on return.
        chained = clock.singleShot(5, [&] { fired.push_back(3); });
    });
    later = clock.singleShot(20, [&] { fired.push_back(2); });
    clock.advance(100);
    EXPECT_EQ(fired, (std::vector<int>{1, 3}));
}

TEST(ManualClock, SleepResumesOnlyAfterAdvance) {
    ManualClock clock;
    core::Clock::setInstance(&clock);
    bool resumed = false;
    // The flag is a parameter, not a capture: the lambda is a temporary gone after this statement,
    // while parameters live on in the coroutine's frame.
    auto task = [](bool& flag) -> QCoro::Task<> {
        co_await core::Clock::I().sleep(600'000);
        flag = true;
    }(resumed);
    clock.advance(599'999);
    EXPECT_FALSE(resumed);
    clock.advance(1);
    EXPECT_TRUE(resumed);
    core::Clock::setInstance(nullptr);
}

TEST(RealClock, SleepWaitsAtLeastTheDelay) {
    core::RealClock clock;
    const qint64 t0 = clock.monotonicMs();
    testsupport::runTask(clock.sleep(30));
    // One millisecond of slack, as both readings are whole milliseconds.
    EXPECT_GE(clock.monotonicMs() - t0, 29);
}

TEST(RealClock, CancelledTimerNeverFires) {
    core::RealClock clock;
    bool fired = false;
    auto t = clock.singleShot(10, [&] { fired = true; });
    t->cancel();
    // Real timers fire in order of their due time: once a later one has, the cancelled one would have too.
    bool later = false;
    auto fence = clock.singleShot(20, [&] { later = true; });
    ASSERT_TRUE(testsupport::waitUntil([&] { return later; }));
    EXPECT_FALSE(fired);
    EXPECT_FALSE(t->isActive());
}

// The real clock is shared by every thread: a worker touching it first must
// not leave the UI thread's timers dead, and a worker's own event loop runs its timers.
TEST(RealClock, TimersRunOnTheThreadThatStartsThem) {
    // This thread has ended before the timer below starts, so a timer tied to it would never fire.
    std::thread([] { (void)core::Clock::I().now(); }).join();
    bool fired = false;
    auto t = core::Clock::I().singleShot(1, [&] { fired = true; });
    EXPECT_TRUE(testsupport::waitUntil([&] { return fired; }));

    QThread worker;
    std::atomic<bool> workerFired = false;
    std::atomic<bool> onWorker = false;
    core::TimerHandle workerTimer;
    QObject context;
    context.moveToThread(&worker);
    worker.start();
    QMetaObject::invokeMethod(&context, [&] {
        workerTimer = core::Clock::I().singleShot(1, [&] {
            // Stored before workerFired, so it is final once the test thread sees that flag.
            onWorker = QThread::currentThread() == &worker;
            workerFired = true;
        });
    });
    EXPECT_TRUE(testsupport::waitUntil([&] { return workerFired.load(); }));
    EXPECT_TRUE(onWorker.load());
    // The timer is dropped on the thread that started it, and before quit(): with the loop gone,
    // this blocking call would never return.
    QMetaObject::invokeMethod(&context, [&] { workerTimer.reset(); }, Qt::BlockingQueuedConnection);
    worker.quit();
    worker.wait();
}
