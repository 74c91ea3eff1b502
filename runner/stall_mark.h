#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

namespace zuno::runner {

// With ZUNO_MARK_STALLS=1 in the environment, a heartbeat on the UI thread and
// one line on standard error ("zuno.runner: UI thread stalled N ms") for every
// beat that came at least kReportMs late, with the gap's ends on the monotonic
// clock: what a measurement of responsiveness reads next to the first-paint
// line, and what picks a profile's samples of that gap. Without it nothing is
// installed.
class StallMark : public QObject {
    Q_OBJECT
public:
    static void installIfAsked();

    static constexpr int kBeatMs = 5;
    static constexpr int kReportMs = 20;

private:
    StallMark();
    void _beat();

    QTimer _timer;
    QElapsedTimer _since;
    double _lastBeat = 0; // monotonic seconds
};

} // namespace zuno::runner
