// The QR scanner's camera and the voice review's player come from a module the
// program loads on first use, so Qt Multimedia never loads with the program.
#include "screens/qt_multimedia_module.h"

#include "support/test_programs.h"

#include <QFile>

#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

bool qtMultimediaMapped() {
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libQt6Multimedia");
}

// Qt Multimedia's first player starts GStreamer's device monitor, whose Vulkan
// provider leaks the text of the error it meets where no Vulkan instance opens
// (gst_vulkan_error_to_g_error). GLib has no frame pointers, so the allocation's
// stack ends in vasprintf and no suppression could name it: the leak checker looks
// away for this one call.
auto firstPlayer() {
#if defined(__SANITIZE_ADDRESS__)
    __lsan_disable();
    auto player = zuno::qtmedia::makeAudioFilePlayer();
    __lsan_enable();
    return player;
#else
    return zuno::qtmedia::makeAudioFilePlayer();
#endif
}

TEST(QtMultimediaModule, LoadsWithTheFirstCameraOrPlayerAndNotBefore) {
    ASSERT_FALSE(qtMultimediaMapped()) << "the screens' code links Qt Multimedia itself";
    zuno::qtmedia::setModulePath(zuno::testprograms::qtMultimediaModule());
    const auto player = firstPlayer();
    ASSERT_TRUE(player);
    EXPECT_TRUE(qtMultimediaMapped());
    EXPECT_TRUE(zuno::qtmedia::makeCamera());
}

} // namespace
