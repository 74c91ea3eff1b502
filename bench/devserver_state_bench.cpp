// The development server's state file with a large seeded world (1,000 chats of 100
// messages unless told otherwise): how long the service's thread is held up by one
// change being written (the longest gap between the ticks of a 1 ms timer, from the
// change until its write is done), how long a write takes in all, the file's size,
// and the time and peak memory of loading the file in a fresh process.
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

// Runs the event loop until `done`, and gives the longest the loop went without a tick.
qint64 longestGapUntil(const std::function<bool()>& done) {
    QElapsedTimer since;
    since.start();
    qint64 longest = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longest = std::max(longest, since.nsecsElapsed());
        since.restart();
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
    std::vector<double> stalls, writes;
    for (int i = 0; i < changes; ++i) {
        bool written = false;
        const auto connection = QObject::connect(&file, &LoopbackStateFile::written,
                                                 [&](bool ok) { written = ok || written; });
        timer.restart();
        service.postMessage(chatId, sender, QStringLiteral("change %1").arg(i));
        const qint64 gap = longestGapUntil([&] { return written && !file.savePending(); });
        writes.push_back(double(timer.elapsed()));
        stalls.push_back(double(gap) / 1e6);
        QObject::disconnect(connection);
    }
    std::sort(stalls.begin(), stalls.end());
    std::sort(writes.begin(), writes.end());
    std::printf("per change (%d): service thread held up %.2f ms median, %.2f ms worst; written %.0f ms median "
                "after the change\n",
                changes, stalls[stalls.size() / 2], stalls.back(), writes[writes.size() / 2]);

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
