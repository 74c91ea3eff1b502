#pragma once

#include <QString>

namespace zuno {

// The label of a call event: the one who was called reads a cancelled call as
// a missed one; the caller keeps the text as it came.
QString callEventTextFor(const QString& text, bool outgoing);
// A call event is drawn as a video call when its text names one.
bool isVideoCallText(const QString& text);

} // namespace zuno
