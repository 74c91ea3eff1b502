#pragma once

#include <QString>

namespace zuno {

// The label of a call event: the one who was called reads a cancelled call as
// a missed one; the caller keeps the text as it came.
QString callEventTextFor(const QString& text, bool outgoing);
// A call event is drawn as a video call when its text names one.
bool isVideoCallText(const QString& text);
// A call's running time: 01:05, 59:59, and from an hour on 1:02:05.
QString callTimerText(qint64 ms);

} // namespace zuno
