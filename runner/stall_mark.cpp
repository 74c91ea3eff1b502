#include "runner/stall_mark.h"

#include <QCoreApplication>

#include <cstdio>

namespace zuno::runner {

void StallMark::installIfAsked() {
    if (qEnvironmentVariableIntValue("ZUNO_MARK_STALLS") != 1)
        return;
    new StallMark;
}

StallMark::StallMark() : QObject(qApp) {
    _timer.setTimerType(Qt::PreciseTimer);
    _timer.setInterval(kBeatMs);
    connect(&_timer, &QTimer::timeout, this, &StallMark::_beat);
    _since.start();
    _timer.start();
}

void StallMark::_beat() {
    const qint64 gap = _since.restart() - kBeatMs;
    if (gap < kReportMs)
        return;
    std::fprintf(stderr, "zuno.runner: UI thread stalled %lld ms\n", static_cast<long long>(gap));
    std::fflush(stderr);
}

} // namespace zuno::runner
