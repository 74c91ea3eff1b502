/*
 * Reads the test switch from the environment and gives fixed descriptions of live sources, a 440
 * Hz tone and a moving ball.
 */
#include "media/test_media.h"

#include <QtGlobal>

namespace zuno {

// An unset or non-numeric variable reads as 0, so the switch stays off.
bool testMediaRequested() { return qEnvironmentVariableIntValue("ZUNO_CALLS_TEST_MEDIA") == 1; }

QString testToneSource() { return QStringLiteral("audiotestsrc is-live=true wave=sine freq=440"); }

QString testCameraSource() {
    return QStringLiteral("videotestsrc is-live=true pattern=ball ! video/x-raw,width=640,height=480,framerate=30/1");
}

} // namespace zuno
