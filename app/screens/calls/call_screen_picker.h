#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

namespace zuno {

class CallService;

// A monitor that can be shared: its region of the X display in device pixels.
struct ShareableScreen {
    QString name;
    QRect pixels;
    bool primary = false;
};

// The monitors as the window system lays them out, the primary one first.
std::vector<ShareableScreen> shareableScreens();

// The picker shown before a share: the whole desktop (when there are several
// monitors) or one monitor. Gives the engine's screen id, none when the user
// closed the picker or the call ended meanwhile.
QCoro::Task<std::optional<QString>> pickScreenToShare(QPointer<QWidget> screen, CallService& calls,
                                                      std::vector<ShareableScreen> screens);

// Makes the engine ask with this picker before every share.
void installScreenPicker(CallService& calls);

} // namespace zuno
