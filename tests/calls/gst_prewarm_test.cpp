// The call media's warm-up after the first frame: its webrtcbin loads the
// webrtc plugins, tens of milliseconds of dlopen that held the UI thread.
#include "calls/gst_rtc_backend.h"

#include "support/run_task.h"

#include <gst/gst.h>

#include <gtest/gtest.h>

namespace {

using namespace zuno::rtc;

bool webrtcPluginLoaded() {
    GstPlugin* plugin = gst_registry_find_plugin(gst_registry_get(), "webrtc");
    if (!plugin)
        return false;
    const bool loaded = gst_plugin_is_loaded(plugin);
    gst_object_unref(plugin);
    return loaded;
}

} // namespace

TEST(GstPrewarm, TheWebrtcPluginLoadsWhileTheUiThreadIsFree) {
    if (!GstRtcBackend::available())
        GTEST_SKIP() << "webrtcbin is not installed";
    if (webrtcPluginLoaded())
        GTEST_SKIP() << "an earlier case of this process loaded the plugin";
    GstRtcBackend backend(GstBackendOptions{true});
    auto warming = backend.prewarm();
    EXPECT_FALSE(warming.isReady()) << "the warm-up ran on the caller's turn";
    EXPECT_TRUE(testsupport::waitWithoutEvents(webrtcPluginLoaded)) << "not loaded while this thread ran no event";
    testsupport::runTask(std::move(warming));
    auto again = backend.prewarm();
    EXPECT_TRUE(again.isReady()) << "a second warm-up made another webrtcbin";
}

// The app quitting while the warm-up is made: the backend goes first, the
// throwaway pipeline after it.
TEST(GstPrewarm, ABackendThatGoesWhileWarmingUpLeavesTheWarmUpBehindCleanly) {
    if (!GstRtcBackend::available())
        GTEST_SKIP() << "webrtcbin is not installed";
    auto backend = std::make_unique<GstRtcBackend>(GstBackendOptions{true});
    auto warming = backend->prewarm();
    backend.reset();
    testsupport::runTask(std::move(warming));
}
