#pragma once

#include <QString>

namespace zuno {

// The test media switch (ZUNO_CALLS_TEST_MEDIA=1): GStreamer's test sources
// stand in for the microphone and the camera, so calls and recordings can be
// tried on a machine without them.
bool testMediaRequested();
// The stand-ins, as GStreamer source descriptions.
QString testToneSource();
QString testCameraSource();

} // namespace zuno
