// The QR scanner's camera and the voice review's player come from a module the
// program loads on first use, so Qt Multimedia never loads with the program.
#include "screens/qt_multimedia_module.h"

#include "support/test_programs.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

bool qtMultimediaMapped() {
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libQt6Multimedia");
}

TEST(QtMultimediaModule, LoadsWithTheFirstCameraOrPlayerAndNotBefore) {
    ASSERT_FALSE(qtMultimediaMapped()) << "the screens' code links Qt Multimedia itself";
    zuno::qtmedia::setModulePath(zuno::testprograms::qtMultimediaModule());
    const auto player = zuno::qtmedia::makeAudioFilePlayer();
    ASSERT_TRUE(player);
    EXPECT_TRUE(qtMultimediaMapped());
    EXPECT_TRUE(zuno::qtmedia::makeCamera());
}

} // namespace
