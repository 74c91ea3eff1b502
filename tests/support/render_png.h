#pragma once

#include <QString>

class QWidget;

namespace testsupport {

// When ZUNO_RENDER_DIR is set, lays `w` out at width × height, grabs it and
// writes <dir>/<name>.png; returns the written path, or an empty text when the
// variable is unset or the write failed. For looking at screens, not for asserting.
QString renderPng(QWidget* w, const QString& name, int width = 1280, int height = 720);
// The same at each window size a screen is checked at (1280 × 720 and
// 800 × 600), as <name>_1280x720.png and <name>_800x600.png; the widget keeps
// the last size.
void renderPngSizes(QWidget* w, const QString& name);
// Waits until no animation of a set length runs in any window (page fades,
// sheets sliding in); endless ones (spinners) do not count. Whether they ended.
bool waitForAnimations();

} // namespace testsupport
