#include "runner/stall_mark.h"

#include <QCoreApplication>

#include <cstdio>
#include <ctime>
#include <utility>

#ifdef Q_OS_LINUX
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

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
#ifdef Q_OS_LINUX
    // The UI thread's own scheduler figures: what a gap spent running and waiting for a CPU.
    const QByteArray path = "/proc/self/task/" + QByteArray::number(qint64(syscall(SYS_gettid))) + "/schedstat";
    _schedStat = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
#endif
    _timer.setTimerType(Qt::PreciseTimer);
    _timer.setInterval(kBeatMs);
    connect(&_timer, &QTimer::timeout, this, &StallMark::_beat);
    _since.start();
    _lastBeat = monotonicSeconds();
    _lastSched = _readSched();
    _timer.start();
}

StallMark::~StallMark() {
#ifdef Q_OS_LINUX
    if (_schedStat >= 0)
        ::close(_schedStat);
#endif
}

StallMark::Sched StallMark::_readSched() const {
    Sched sched;
#ifdef Q_OS_LINUX
    char text[96] = {};
    if (_schedStat < 0 || ::pread(_schedStat, text, sizeof text - 1, 0) <= 0)
        return sched;
    unsigned long long running = 0, waiting = 0;
    if (std::sscanf(text, "%llu %llu", &running, &waiting) == 2)
        sched = {qint64(running), qint64(waiting)};
#endif
    return sched;
}

void StallMark::_beat() {
    const qint64 gap = _since.restart() - kBeatMs;
    const double now = monotonicSeconds();
    const double from = std::exchange(_lastBeat, now);
    const Sched sched = _readSched();
    const Sched before = std::exchange(_lastSched, sched);
    if (gap < kReportMs)
        return;
    std::fprintf(stderr,
                 "zuno.runner: UI thread stalled %lld ms (monotonic %.6f to %.6f; running %lld ms, waiting for a CPU "
                 "%lld ms)\n",
                 static_cast<long long>(gap), from, now,
                 static_cast<long long>((sched.runningNs - before.runningNs) / 1'000'000),
                 static_cast<long long>((sched.waitingNs - before.waitingNs) / 1'000'000));
    std::fflush(stderr);
}

} // namespace zuno::runner
