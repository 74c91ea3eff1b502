#pragma once

#include <QString>

class QWidget;

namespace testsupport {

// When ZUNO_RENDER_DIR is set, lays `w` out at width × height, grabs it and
// writes <dir>/<name>.png; returns the written path, or an empty text when the
// variable is unset or the write failed. For looking at screens, not for asserting.
QString renderPng(QWidget* w, const QString& name, int width = 1280, int height = 720);

} // namespace testsupport
