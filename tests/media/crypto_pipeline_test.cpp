#include "media/crypto_pipeline.h"

#include "core/errors.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using zuno::cryptopipe::SlicePipeline;
using namespace std::chrono_literals;

// Blocks until every stage has returned; false when that takes too long.
bool waitEnded(SlicePipeline& pipe) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!pipe.snapshot().ended) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        QFuture<void> change = pipe.changed(pipe.snapshot().progressed);
        change.waitForFinished();
    }
    return true;
}

// What each stage saw, and whether it ever ran ahead of what it may.
struct Journal {
    std::mutex mutex;
    std::vector<std::vector<qint64>> seen;
    std::vector<std::atomic<qint64>> done;
    std::atomic<bool> outOfOrder{false};
    explicit Journal(int stages) : seen(size_t(stages)), done(size_t(stages)) {}
    void record(int stage, qint64 slice) {
        std::lock_guard lock(mutex);
        seen[size_t(stage)].push_back(slice);
    }
};

struct Shape {
    qint64 slices;
    qint64 ring;
};

// source → { hash, crypt } ; crypt → write ; write → writeback (holds no slot).
// The writeback stage is held back until the source has read everything: had
// the source waited for it, the run would never end.
TEST(SlicePipeline, StagesTakeEverySliceInOrderWithinTheRing) {
    for (const Shape shape : {Shape{1, 1}, Shape{3, 8}, Shape{40, 4}, Shape{40, 1}, Shape{200, 8}}) {
        auto pipe = std::make_shared<SlicePipeline>(shape.slices, shape.ring);
        auto journal = std::make_shared<Journal>(5);
        auto holdersDoneAtLeast = [journal](qint64 n) {
            for (int s : {1, 2, 3})
                if (journal->done[size_t(s)] < n)
                    return false;
            return true;
        };
        auto step = [journal](int stage, qint64 slice, std::vector<int> after) {
            for (int d : after)
                if (journal->done[size_t(d)] <= slice)
                    journal->outOfOrder = true;
            journal->record(stage, slice);
            if (slice % 7 == stage) // uneven speeds, so every kind of wait happens
                std::this_thread::sleep_for(200us);
            journal->done[size_t(stage)] = slice + 1;
            return QString();
        };
        const qint64 ring = shape.ring, slices = shape.slices;
        const int source = pipe->add(
            [=](qint64 slice) {
                if (!holdersDoneAtLeast(slice - ring + 1))
                    journal->outOfOrder = true; // overwrote a slot still in use
                return step(0, slice, {});
            },
            {});
        pipe->add([=](qint64 slice) { return step(1, slice, {source}); }, {source});
        const int crypt = pipe->add([=](qint64 slice) { return step(2, slice, {source}); }, {source});
        const int write = pipe->add([=](qint64 slice) { return step(3, slice, {crypt}); }, {crypt});
        pipe->add(
            [=](qint64 slice) {
                const auto deadline = std::chrono::steady_clock::now() + 10s;
                while (journal->done[0] < slices)
                    if (std::chrono::steady_clock::now() > deadline) {
                        journal->outOfOrder = true; // the source waited for this stage
                        break;
                    } else {
                        std::this_thread::sleep_for(100us);
                    }
                return step(4, slice, {write});
            },
            {write}, false);
        pipe->followProgress(write);
        pipe->start();
        ASSERT_TRUE(waitEnded(*pipe)) << shape.slices << "/" << shape.ring;

        const SlicePipeline::Snapshot end = pipe->snapshot();
        EXPECT_TRUE(end.failure.isEmpty());
        EXPECT_EQ(end.progressed, shape.slices);
        EXPECT_FALSE(journal->outOfOrder) << shape.slices << "/" << shape.ring;
        std::vector<qint64> all(size_t(shape.slices));
        for (qint64 i = 0; i < shape.slices; ++i)
            all[size_t(i)] = i;
        for (int s = 0; s < 5; ++s)
            EXPECT_EQ(journal->seen[size_t(s)], all) << "stage " << s;
    }
}

TEST(SlicePipeline, TheFirstFailureStopsEveryStageAndIsReported) {
    struct Case {
        const char* name;
        std::function<QString()> fail;
    };
    const Case cases[] = {
        {"returned", [] { return QStringLiteral("disk full"); }},
        {"thrown", []() -> QString { throw zuno::StateError(QStringLiteral("disk full")); }},
    };
    for (const Case& c : cases) {
        constexpr qint64 kSlices = 1000, kRing = 4, kFailAt = 3;
        auto pipe = std::make_shared<SlicePipeline>(kSlices, kRing);
        auto journal = std::make_shared<Journal>(3);
        const int source = pipe->add(
            [journal](qint64 slice) {
                journal->record(0, slice);
                return QString();
            },
            {});
        auto fail = c.fail;
        const int crypt = pipe->add(
            [fail](qint64 slice) { return slice == kFailAt ? fail() : QString(); }, {source});
        pipe->add(
            [journal](qint64 slice) {
                journal->record(2, slice);
                return QString();
            },
            {crypt});
        pipe->start();
        ASSERT_TRUE(waitEnded(*pipe)) << c.name;
        const SlicePipeline::Snapshot end = pipe->snapshot();
        EXPECT_EQ(end.failure, "disk full") << c.name;
        // Nothing after the failed slice went on, and the source stopped within the ring.
        EXPECT_LT(end.progressed, kFailAt + 1) << c.name;
        for (qint64 slice : journal->seen[2])
            EXPECT_LT(slice, kFailAt) << c.name;
        ASSERT_FALSE(journal->seen[0].empty());
        EXPECT_LT(journal->seen[0].back(), kFailAt + kRing) << c.name;
    }
}

TEST(SlicePipeline, StopEndsARunMidway) {
    constexpr qint64 kSlices = 100000;
    auto pipe = std::make_shared<SlicePipeline>(kSlices, 8);
    const int source = pipe->add([](qint64) { return QString(); }, {});
    pipe->add(
        [](qint64) {
            std::this_thread::sleep_for(100us);
            return QString();
        },
        {source});
    pipe->start();
    QFuture<void> first = pipe->changed(0);
    first.waitForFinished();
    pipe->stop();
    ASSERT_TRUE(waitEnded(*pipe));
    const SlicePipeline::Snapshot end = pipe->snapshot();
    EXPECT_TRUE(end.failure.isEmpty());
    EXPECT_GT(end.progressed, 0);
    EXPECT_LT(end.progressed, kSlices);
}

} // namespace
