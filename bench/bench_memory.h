#pragma once

// The process's memory from /proc/self/status, for the figures benchmarks print.
#include <QByteArray>
#include <QFile>

#include <benchmark/benchmark.h>

namespace benchsupport {

struct Memory {
    qint64 peakKb = 0;    // VmHWM
    qint64 currentKb = 0; // VmRSS
};

inline Memory readMemory() {
    QFile status(QStringLiteral("/proc/self/status"));
    Memory m;
    if (!status.open(QIODevice::ReadOnly))
        return m;
    for (const QByteArray& line : status.readAll().split('\n')) {
        const auto kb = [&] { return line.mid(6).trimmed().split(' ').value(0).toLongLong(); };
        if (line.startsWith("VmHWM:"))
            m.peakKb = kb();
        else if (line.startsWith("VmRSS:"))
            m.currentKb = kb();
    }
    return m;
}

// The resident and peak memory when the benchmark ends, as two counters.
inline void reportMemory(benchmark::State& state) {
    const Memory m = readMemory();
    state.counters["rss_MiB"] = double(m.currentKb) / 1024;
    state.counters["peak_MiB"] = double(m.peakKb) / 1024;
}

} // namespace benchsupport
