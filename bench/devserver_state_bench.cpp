// The development server's state file with a large seeded world (1,000 chats of 100
// messages unless told otherwise): how long one change takes on the service's thread
// (the change itself with its journal record, as a request's answer waits for it), how
// long the thread is held up by the change being written afterwards (the longest gap
// between the ticks of a 1 ms timer, from the change until its write is done), how long
// a write takes in all, the file's size, and the time and peak memory of loading the
// file in a fresh process.
//
//   devserver_state_bench [--chats N] [--messages M] [--changes K]
#include "devserver/loopback_service.h"
#include "devserver/loopback_state_file.h"

#include "bench_memory.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

using testsupport::LoopbackService;
using testsupport::LoopbackStateFile;

int option(const QStringList& args, const QString& name, int fallback) {
    const qsizetype at = args.indexOf(name);
    return at >= 0 && at + 1 < args.size() ? args[at + 1].toInt() : fallback;
}

// The child: loads the file and prints the time and the peak memory it took.
int load(const QString& path) {
    const auto before = benchsupport::readMemory();
    LoopbackService service;
    LoopbackStateFile file(service, path);
    QElapsedTimer timer;
    timer.start();
    if (!file.load())
        return 1;
    const qint64 ms = timer.elapsed();
    const auto after = benchsupport::readMemory();
    std::printf("%lld %lld %lld %lld\n", (long long)ms, (long long)before.peakKb, (long long)after.peakKb,
                (long long)after.currentKb);
    return 0;
}

qint64 threadCpuNs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

struct Gaps {
    qint64 wall = 0; // the longest the loop went without a tick
    qint64 busy = 0; // the most CPU time this thread spent between two ticks: its own work, on a busy machine too
};

// Runs the event loop until `done`.
Gaps longestGapUntil(const std::function<bool()>& done) {
    QElapsedTimer since;
    since.start();
    qint64 cpuSince = threadCpuNs();
    Gaps longest;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longest.wall = std::max(longest.wall, since.nsecsElapsed());
        since.restart();
        const qint64 cpu = threadCpuNs();
        longest.busy = std::max(longest.busy, cpu - cpuSince);
        cpuSince = cpu;
    });
    tick.start();
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    return longest;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (const qsizetype at = args.indexOf(QStringLiteral("--load")); at >= 0 && at + 1 < args.size())
        return load(args[at + 1]);

    const testsupport::LargeSeed seed{option(args, QStringLiteral("--chats"), 1000),
                                      option(args, QStringLiteral("--messages"), 100)};
    const int changes = option(args, QStringLiteral("--changes"), 5);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("state.json"));

    LoopbackService service;
    service.seedLarge(seed);
    LoopbackStateFile file(service, path);
    file.load();
    QElapsedTimer timer;
    timer.start();
    if (!file.saveNow())
        return 1;
    std::printf("world %d chats x %d messages: first write %lld ms, file %.1f MiB\n", seed.chats, seed.messages,
                (long long)timer.elapsed(), double(QFileInfo(path).size()) / (1 << 20));

    // One change at a time, each waited for until written.
    const qint64 chatId = 5001;
    const qint64 sender = service.messages(chatId).front().sender_id();
    std::vector<double> changing, stalls, busy, writes;
    for (int i = 0; i < changes; ++i) {
        bool written = false;
        const auto connection = QObject::connect(&file, &LoopbackStateFile::written,
                                                 [&](bool ok) { written = ok || written; });
        timer.restart();
        QElapsedTimer change;
        change.start();
        service.postMessage(chatId, sender, QStringLiteral("change %1").arg(i));
        changing.push_back(double(change.nsecsElapsed()) / 1e6);
        const Gaps gap = longestGapUntil([&] { return written && !file.savePending(); });
        writes.push_back(double(timer.elapsed()));
        stalls.push_back(double(gap.wall) / 1e6);
        busy.push_back(double(gap.busy) / 1e6);
        QObject::disconnect(connection);
    }
    std::sort(changing.begin(), changing.end());
    std::sort(stalls.begin(), stalls.end());
    std::sort(busy.begin(), busy.end());
    std::sort(writes.begin(), writes.end());
    std::printf("per change (%d): the change with its journal record %.2f ms median, %.2f ms worst; service thread "
                "held up %.2f ms median, %.2f ms worst while it is written (its own work: %.2f ms median, %.2f ms "
                "worst); written %.0f ms median after the change\n",
                changes, changing[changing.size() / 2], changing.back(), stalls[stalls.size() / 2], stalls.back(),
                busy[busy.size() / 2], busy.back(), writes[writes.size() / 2]);

    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--load"), path});
    if (!child.waitForFinished(600'000) || child.exitCode() != 0) {
        std::printf("loading failed\n");
        return 1;
    }
    const QList<QByteArray> figures = child.readAllStandardOutput().trimmed().split(' ');
    if (figures.size() == 4)
        std::printf("load: %s ms, peak %.0f MiB (%.0f MiB before loading), %.0f MiB resident after\n",
                    figures[0].constData(), figures[2].toDouble() / 1024, figures[1].toDouble() / 1024,
                    figures[3].toDouble() / 1024);
    return 0;
}
