// GStreamer's start (its plugin registry) asked for early by the foreground start.
#include "media/gst_pipeline.h"

#include "support/run_task.h"

#include <QSemaphore>
#include <QThreadPool>

#include <gst/gst.h>
#include <gtest/gtest.h>

namespace {

using testsupport::waitUntil;

// The caller goes on at once: the start runs on a pooled thread, here the only
// one, held busy until the caller has gone on.
TEST(GstreamerStart, RunsOnAPooledThreadWhileTheCallerGoesOn) {
    ASSERT_FALSE(gst_is_initialized()) << "each suite runs in a process of its own";
    QThreadPool& pool = *QThreadPool::globalInstance();
    pool.setMaxThreadCount(1);
    QSemaphore busy;
    pool.start([&busy] { busy.acquire(); });
    zuno::startGstreamerInBackground();
    EXPECT_FALSE(gst_is_initialized());
    busy.release();
    EXPECT_TRUE(waitUntil([] { return bool(gst_is_initialized()); }));
    EXPECT_TRUE(zuno::ensureGstreamer());
    pool.waitForDone();
}

} // namespace
