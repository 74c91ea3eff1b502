#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

namespace zuno::runner {

// With ZUNO_MARK_STALLS=1 in the environment, a heartbeat on the UI thread and
// one line on standard error ("zuno.runner: UI thread stalled N ms") for every
// beat that came at least kReportMs late, with the gap's ends on the monotonic
// clock and, on Linux, how much of it the thread ran and how much it waited for
// a CPU (the rest it was blocked, as on a disk): what a measurement of
// responsiveness reads next to the first-paint line, and what picks a profile's
// samples of that gap. Without it nothing is installed.
class StallMark : public QObject {
    Q_OBJECT
public:
    static void installIfAsked();

    static constexpr int kBeatMs = 5;
    static constexpr int kReportMs = 16; // a frame at 60 Hz

    ~StallMark() override;

private:
    struct Sched {
        qint64 runningNs = 0;
        qint64 waitingNs = 0; // runnable, but no CPU free
    };
    StallMark();
    void _beat();
    Sched _readSched() const;

    QTimer _timer;
    QElapsedTimer _since;
    double _lastBeat = 0; // monotonic seconds
    int _schedStat = -1;
    Sched _lastSched;
};

} // namespace zuno::runner
