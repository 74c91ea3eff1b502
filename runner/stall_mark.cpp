#include "runner/stall_mark.h"

#include <QCoreApplication>

#include <cstdio>
#include <ctime>
#include <utility>

namespace zuno::runner {

namespace {

// Seconds on the clock `perf record -k mono` stamps its samples with, so the
// samples of a reported gap can be picked out afterwards (`perf script --time`).
double monotonicSeconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

} // namespace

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
    _lastBeat = monotonicSeconds();
    _timer.start();
}

void StallMark::_beat() {
    const qint64 gap = _since.restart() - kBeatMs;
    const double now = monotonicSeconds();
    const double from = std::exchange(_lastBeat, now);
    if (gap < kReportMs)
        return;
    std::fprintf(stderr, "zuno.runner: UI thread stalled %lld ms (monotonic %.6f to %.6f)\n",
                 static_cast<long long>(gap), from, now);
    std::fflush(stderr);
}

} // namespace zuno::runner
