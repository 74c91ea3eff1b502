// A 100 MB attachment through the development server in this process: the
// spool's streamed encryption and the verified multipart upload, then the
// streamed download and decryption. Prints the throughput of each and the
// peak resident growth while it ran (the goal: under 64 MiB; the server's side
// is in the same process and counts too). The peak is reset before each run
// through /proc/self/clear_refs. The upload also tells its two phases apart:
// spool_ms (the streamed encryption into the spool) and send_ms (negotiation,
// PUTs and the server's checks).
#include "media/crypto.h"
#include "media/media_download.h"
#include "media/media_upload.h"
#include "media/upload_spool.h"

#include "devserver/loopback_media.h"
#include "devserver/loopback_service.h"
#include "protocol/connection.h"
#include "store/secure_vault.h"

#include "support/file_secure_store.h"
#include "support/run_task.h"

#include "bench_memory.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// Decimal megabytes: report divides this by 1e6, so a run of 2 seconds counts as 50 MB/s, while
// the memory growth beside it is in binary MiB.
constexpr qint64 kBytes = 100 * 1000 * 1000;

// Writing 5 there makes Linux lower the process's peak resident size to its current size. QFile
// buffers the write and hands it over when f closes at the end of this function, so the reset is
// done before the caller reads its starting memory. If the file can't be opened, the peak of
// earlier work stays.
void resetPeak() {
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

// The order of the fields matters: secrets takes its path from dir, vault points at secrets, and
// conn is destroyed before the service it is connected to.
struct Fixture {
    QTemporaryDir dir;
    QString source;
    testsupport::FileSecureStore secrets{dir.filePath(QStringLiteral("secrets.json"))};
    zuno::SecureVault vault{&secrets};
    testsupport::LoopbackService service;
    std::unique_ptr<zuno::ZunoConnection> conn;
    zuno::UploadResult uploaded;
    // Raised before each timed upload, so every one has its own message id and its own spool key.
    int round = 0;
    double prepareMs = 0; // the spool's encryption in the last upload
    double sendMs = 0;    // the negotiation and the PUTs after it

    Fixture() {
        source = dir.filePath(QStringLiteral("source"));
        QFile f(source);
        if (!f.open(QIODevice::WriteOnly))
            std::abort();
        // A buffer of 4 MiB, written again and again, so the source never sits in memory whole.
        // 100,000,000 bytes take 23 full buffers and a last one of 3,531,008 bytes, which qMin
        // cuts to size.
        std::vector<quint32> words(1024 * 1024);
        for (qint64 written = 0; written < kBytes;) {
            QRandomGenerator::global()->fillRange(words.data(), qsizetype(words.size()));
            const qint64 n = qMin<qint64>(kBytes - written, qint64(words.size() * 4));
            f.write(reinterpret_cast<const char*>(words.data()), n);
            written += n;
        }
        f.close();
        // Every round sends its bytes: no proof in place of a second upload of the same file.
        service.mediaStore()->dedupByProof = false;
        // Both this and the spool root are settings of the whole process that point into this
        // fixture; main clears them.
        zuno::SecureVault::setInstance(&vault);
        zuno::ResumeSpool::setRootForTests(dir.filePath(QStringLiteral("resume_spool")));
        conn = std::make_unique<zuno::ZunoConnection>(service.wsUrl());
        testsupport::runTask(conn->connect());
        v1Device();
    }
    void v1Device() {
        zuno::v1::DeviceInfo info;
        info.set_device_type("linux");
        info.set_client_version("1.0.91");
        info.set_client_tz("+00:00");
        testsupport::runTask(conn->register_(info, "Bench", "bench@example.com", "Str0ng!Passw0rd", "bench"));
    }
};

// Built on the first call, which both benchmarks make before their timed loops, so the source file
// and the registration are in no measurement.
Fixture& fixture() {
    static Fixture f;
    return f;
}

// The id is taken by value, because the coroutine still reads it after it has been suspended; f is
// a reference and must outlive the task.
QCoro::Task<zuno::UploadResult> upload(Fixture& f, QString clientMsgId) {
    QElapsedTimer phase;
    phase.start();
    const zuno::ResumeSpool spool = co_await zuno::ResumeSpool::prepare(f.source, QStringLiteral("1/") + clientMsgId);
    f.prepareMs = double(phase.nsecsElapsed()) / 1e6;
    phase.restart();
    // Hands out the ciphertext already in the spool, so no encryption is counted in send_ms. A
    // coroutine lambda reads its captures from the closure, not from its own frame; as a local of
    // upload, this one lives until the transfer has been awaited.
    auto prepare = [spool]() -> QCoro::Task<zuno::EncryptedSource> { co_return spool.source(); };
    const QString path = f.source;
    auto openPlain = [path] { return zuno::fileChunks(path); };
    zuno::MediaUploadControl control;
    zuno::UploadOptions options;
    options.hasStableCiphertext = true;
    zuno::UploadResult r = co_await zuno::transferAttachment(
        1, *f.conn, control, spool.sha256(), QStringLiteral("video/mp4"), spool.operationId(clientMsgId), prepare,
        openPlain, QStringLiteral("up:") + clientMsgId, spool.size(), options);
    f.sendMs = double(phase.nsecsElapsed()) / 1e6;
    // The key must be the one given to prepare. The removal comes after both phases are taken but
    // within the caller's timer, so spool_ms and send_ms add up to a little less than the whole
    // time.
    co_await zuno::ResumeSpool::remove(QStringLiteral("1/") + clientMsgId);
    co_return r;
}

// Reads the peak first, before its own work can add to it. A growth of 65,536 KB is shown as 64
// MiB. The counters are assigned, not summed, so the printed values are those of the last
// iteration.
void report(benchmark::State& state, qint64 startKb, double seconds) {
    const benchsupport::Memory m = benchsupport::readMemory();
    state.counters["MB_per_s"] = double(kBytes) / 1e6 / seconds;
    state.counters["peak_growth_MiB"] = double(m.peakKb - startKb) / 1024;
    benchsupport::reportMemory(state);
}

void Upload(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        resetPeak();
        const qint64 startKb = benchsupport::readMemory().currentKb;
        QElapsedTimer t;
        t.start();
        f.uploaded = testsupport::runTask(upload(f, QStringLiteral("bench-%1").arg(++f.round)), std::chrono::minutes(5));
        const double seconds = double(t.nsecsElapsed()) / 1e9;
        // The manual time leaves the peak reset and the memory readings out of the result.
        state.SetIterationTime(seconds);
        report(state, startKb, seconds);
        state.counters["spool_ms"] = f.prepareMs;
        state.counters["send_ms"] = f.sendMs;
    }
}

void Download(benchmark::State& state) {
    Fixture& f = fixture();
    // When a filter leaves the upload benchmark out, there is nothing to fetch yet, so one untimed
    // upload provides the file id and the key.
    if (f.uploaded.fileId.isEmpty())
        f.uploaded = testsupport::runTask(upload(f, QStringLiteral("bench-d")), std::chrono::minutes(5));
    for (auto _ : state) {
        resetPeak();
        const qint64 startKb = benchsupport::readMemory().currentKb;
        QElapsedTimer t;
        t.start();
        const zuno::v1::FileDownload d = testsupport::runTask(f.conn->requestDownload(f.uploaded.fileId));
        const QString blob = f.dir.filePath(QStringLiteral("got.blob"));
        const QString plain = f.dir.filePath(QStringLiteral("got.plain"));
        // The ciphertext goes to disk whole and is decrypted from there into a second file, so the
        // time covers the request, the transfer and both writes.
        testsupport::runTask(zuno::mediaGetToFile(QString::fromStdString(d.download_url()), blob), std::chrono::minutes(5));
        testsupport::runTask(zuno::MediaCrypto::decryptFile(blob, f.uploaded.key, plain), std::chrono::minutes(5));
        const double seconds = double(t.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
        report(state, startKb, seconds);
        // Deleted after the time is taken, so each iteration writes new files and the cost of
        // deleting them isn't counted.
        QFile::remove(blob);
        QFile::remove(plain);
    }
}

} // namespace

// Registered before the download, which then reuses the last upload's result. The fixed count
// keeps the library from repeating 100 MB transfers until it has enough time.
BENCHMARK(Upload)->Name("upload_100MB")->Unit(benchmark::kMillisecond)->Iterations(2)->UseManualTime();
BENCHMARK(Download)->Name("download_100MB")->Unit(benchmark::kMillisecond)->Iterations(2)->UseManualTime();

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The fixture is a static and outlives main, so the vault is still alive when the global
    // pointer to it is dropped here.
    zuno::ResumeSpool::setRootForTests({});
    zuno::SecureVault::setInstance(nullptr);
    return 0;
}
