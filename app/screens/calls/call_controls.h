#pragma once

#include <QWidget>

#include <functional>

namespace zuno {

class CallService;
class ZunoSession;

// What the control rows act on.
struct CallControlsContext {
    CallService& calls;
    ZunoSession& session;
    QWidget* screen; // the sheets open over it
    std::function<QString(qint64)> nameOf;
};

// The row under the call: none while ringing, idle or ended; the compact row
// of a group call; the labelled row of a one-to-one call.
QWidget* buildCallControls(const CallControlsContext& c);
// The compact row; `fullscreen`: the form under a tile opened full screen.
QWidget* buildConferenceControls(const CallControlsContext& c, bool fullscreen);
// Off, camera or screen, with its menu; shows a ring while media is busy.
QWidget* buildVideoSourceControl(CallService& calls, bool busy, bool compact);
// Runs `action` only while no media operation is under way.
void runGuarded(const CallService& calls, const std::function<void()>& action);

} // namespace zuno
