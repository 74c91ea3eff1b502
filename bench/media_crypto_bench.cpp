// Media blob encryption of a 100 MB file beside the raw primitives it is made of.
// Baselines, in this process on the same buffer (what `openssl speed -evp
// aes-256-gcm` and `openssl speed -evp sha256` measure, without a child process):
//   raw_aes_256_gcm   one EVP AES-256-GCM pass over 100 MB in memory;
//   raw_sha256        one EVP SHA-256 pass over the same bytes.
// And what the disk allows, in the same folder as the pipeline's files:
//   raw_write         100 MB written to a new file, 4 MB at a time;
//   raw_write_fsync   the same, then fdatasync and a rename over the old file,
//                     which is what a crash-safe blob costs at the least.
// The pipeline, file to file through the page cache, with progress callbacks:
//   encrypt_file      MediaCrypto::encryptFile: read, hash, encrypt, write;
//   decrypt_file      MediaCrypto::decryptFile of that blob;
//   encrypt_memory    MediaCrypto::encrypt of the bytes held in memory;
//   hash_then_encrypt_memory  sha256Hex, then encrypt: two passes, as an
//                     upload of bytes used to make its hash and blob;
//   encrypt_and_hash_memory   MediaCrypto::encryptAndHash: both in one pass.
// The goal: both file operations at 80% or more of the slower baseline. Each
// of the three prints "of_slower_baseline", its share of that speed, and
// "of_slowest_with_disk", its share of the slowest of the baselines and
// raw_write_fsync: on a disk slower than hashing, that is the ceiling.
// On a busy machine the baselines and the pipeline, measured a second apart,
// may see very different shares of the processor; "paired_of_slower" is the
// steadier figure: before each run of the pipeline both primitives run once
// more on the same bytes, and the counter is the median over the runs of the
// pipeline's speed against the slower of the two just measured.
// The files go to $TMPDIR: on a disk, the blob's fsync and the disk's own speed
// count too; TMPDIR=/dev/shm measures the pipeline without the disk.
#include "media/crypto.h"

#include "bench_memory.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <openssl/evp.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr qint64 kBytes = 100 * 1000 * 1000;

struct Fixture {
    QTemporaryDir dir;
    QByteArray plain;
    QString source, blobPath, outPath;
    QString keyB64;
    double aesBytesPerSec = 0;
    double shaBytesPerSec = 0;
    double syncedWriteBytesPerSec = 0;

    Fixture() {
        std::vector<quint32> words(size_t(kBytes / 4));
        QRandomGenerator::global()->fillRange(words.data(), qsizetype(words.size()));
        plain = QByteArray(reinterpret_cast<const char*>(words.data()), kBytes);
        source = dir.filePath("source");
        blobPath = dir.filePath("blob");
        outPath = dir.filePath("out");
        QFile f(source);
        if (!f.open(QIODevice::WriteOnly) || f.write(plain) != kBytes)
            std::abort();
    }
    double slowerBaseline() const { return std::min(aesBytesPerSec, shaBytesPerSec); }
    double slowestWithDisk() const {
        return syncedWriteBytesPerSec > 0 ? std::min(slowerBaseline(), syncedWriteBytesPerSec) : slowerBaseline();
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void rawAes(const QByteArray& in, QByteArray& out) {
    unsigned char key[32], iv[12], tag[16];
    std::fill(std::begin(key), std::end(key), 7);
    std::fill(std::begin(iv), std::end(iv), 9);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, key, iv);
    int n = 0;
    EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &n,
                      reinterpret_cast<const unsigned char*>(in.constData()), int(in.size()));
    EVP_EncryptFinal_ex(ctx, tag, &n);
    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, tag);
    EVP_CIPHER_CTX_free(ctx);
    benchmark::DoNotOptimize(tag);
}

void rawSha(const QByteArray& in) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(in.constData(), size_t(in.size()), digest, &n, EVP_sha256(), nullptr);
    benchmark::DoNotOptimize(digest);
}

double rateOf(const benchmark::State& state, double seconds) {
    return double(kBytes) * double(state.iterations()) / seconds;
}

double secondsSince(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e9; }

// Runs the task on a real event loop, which sleeps between events as the app's
// does (the tests' runTask polls, and would keep a core busy beside the jobs).
template <typename T>
T onEventLoop(QCoro::Task<T> task) {
    QEventLoop loop;
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
    auto drive = [&]() -> QCoro::Task<> {
        try {
            value.emplace(co_await std::move(task));
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    QCoro::Task<> driver = drive();
    if (!done)
        loop.exec();
    if (error)
        std::rethrow_exception(error);
    return std::move(*value);
}

void RawAes256Gcm(benchmark::State& state) {
    Fixture& f = fixture();
    QByteArray out(kBytes, Qt::Uninitialized);
    QElapsedTimer t;
    t.start();
    for (auto _ : state)
        rawAes(f.plain, out);
    f.aesBytesPerSec = rateOf(state, secondsSince(t));
    state.SetBytesProcessed(kBytes * state.iterations());
}

void RawSha256(benchmark::State& state) {
    Fixture& f = fixture();
    QElapsedTimer t;
    t.start();
    for (auto _ : state)
        rawSha(f.plain);
    f.shaBytesPerSec = rateOf(state, secondsSince(t));
    state.SetBytesProcessed(kBytes * state.iterations());
}

// Writes the buffer to `path` as a new file in 4 MB pieces; with `sync`, also
// as the blob is made safe: data synced, then renamed into place.
void rawWrite(const QByteArray& bytes, const QString& path, bool sync) {
    const QByteArray tmp = QFile::encodeName(path + QStringLiteral(".tmp"));
    std::FILE* f = std::fopen(tmp.constData(), "wb");
    if (!f)
        std::abort();
    constexpr qint64 kPiece = 4 * 1000 * 1000;
    for (qint64 at = 0; at < bytes.size(); at += kPiece)
        std::fwrite(bytes.constData() + at, 1, size_t(std::min(kPiece, bytes.size() - at)), f);
    std::fflush(f);
    if (sync)
        ::fdatasync(::fileno(f));
    std::fclose(f);
    std::rename(tmp.constData(), QFile::encodeName(path).constData());
}

// Seconds of the slower primitive over the fixture's bytes, measured now.
double slowerBaselineSecondsNow() {
    static QByteArray out(kBytes, Qt::Uninitialized);
    const Fixture& f = fixture();
    QElapsedTimer t;
    t.start();
    rawAes(f.plain, out);
    const double aes = secondsSince(t);
    t.restart();
    rawSha(f.plain);
    return std::max(aes, secondsSince(t));
}

double median(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

void report(benchmark::State& state, double seconds) {
    const Fixture& f = fixture();
    state.SetBytesProcessed(kBytes * state.iterations());
    if (f.slowerBaseline() > 0)
        state.counters["of_slower_baseline"] = rateOf(state, seconds) / f.slowerBaseline();
    if (f.syncedWriteBytesPerSec > 0)
        state.counters["of_slowest_with_disk"] = rateOf(state, seconds) / f.slowestWithDisk();
    benchsupport::reportMemory(state);
}

// Each iteration writes a new file, as the app does: the previous output is
// removed first, outside the timed part, since freeing 100 MB of page cache is
// the kernel's work and not the pipeline's.
template <typename Run>
void timedFileRuns(benchmark::State& state, const QString& output, Run run) {
    double total = 0;
    std::vector<double> paired;
    for (auto _ : state) {
        QFile::remove(output);
        const double baseline = slowerBaselineSecondsNow();
        QElapsedTimer t;
        t.start();
        run();
        const double seconds = secondsSince(t);
        state.SetIterationTime(seconds);
        total += seconds;
        paired.push_back(baseline / seconds);
    }
    report(state, total);
    state.counters["paired_of_slower"] = median(paired);
}

void RawWrite(benchmark::State& state, bool sync) {
    Fixture& f = fixture();
    double total = 0;
    for (auto _ : state) {
        QFile::remove(f.outPath);
        QElapsedTimer t;
        t.start();
        rawWrite(f.plain, f.outPath, sync);
        const double seconds = secondsSince(t);
        state.SetIterationTime(seconds);
        total += seconds;
    }
    QFile::remove(f.outPath);
    if (sync)
        f.syncedWriteBytesPerSec = rateOf(state, total);
    state.SetBytesProcessed(kBytes * state.iterations());
}

void EncryptFile(benchmark::State& state) {
    Fixture& f = fixture();
    qint64 steps = 0;
    timedFileRuns(state, f.blobPath, [&] {
        const zuno::EncryptedFile sealed =
            onEventLoop(zuno::MediaCrypto::encryptFile(f.source, f.blobPath, [&](qint64, qint64) { ++steps; }));
        f.keyB64 = sealed.keyB64;
    });
    benchmark::DoNotOptimize(steps);
}

void DecryptFile(benchmark::State& state) {
    Fixture& f = fixture();
    if (f.keyB64.isEmpty())
        f.keyB64 = onEventLoop(zuno::MediaCrypto::encryptFile(f.source, f.blobPath)).keyB64;
    timedFileRuns(state, f.outPath, [&] {
        onEventLoop(zuno::MediaCrypto::decryptFile(f.blobPath, f.keyB64, f.outPath));
    });
}

template <typename Run>
void timedMemoryRuns(benchmark::State& state, Run run) {
    double total = 0;
    std::vector<double> paired;
    for (auto _ : state) {
        const double baseline = slowerBaselineSecondsNow();
        QElapsedTimer t;
        t.start();
        run();
        const double seconds = secondsSince(t);
        state.SetIterationTime(seconds);
        total += seconds;
        paired.push_back(baseline / seconds);
    }
    report(state, total);
    state.counters["paired_of_slower"] = median(paired);
}

void EncryptMemory(benchmark::State& state) {
    const Fixture& f = fixture();
    timedMemoryRuns(state, [&] { benchmark::DoNotOptimize(onEventLoop(zuno::MediaCrypto::encrypt(f.plain))); });
}

void HashThenEncryptMemory(benchmark::State& state) {
    const Fixture& f = fixture();
    timedMemoryRuns(state, [&] {
        benchmark::DoNotOptimize(onEventLoop(zuno::MediaCrypto::sha256Hex(f.plain)));
        benchmark::DoNotOptimize(onEventLoop(zuno::MediaCrypto::encrypt(f.plain)));
    });
}

void EncryptAndHashMemory(benchmark::State& state) {
    const Fixture& f = fixture();
    timedMemoryRuns(state, [&] { benchmark::DoNotOptimize(onEventLoop(zuno::MediaCrypto::encryptAndHash(f.plain))); });
}

} // namespace

// The baselines run first: the others compare against what they measured.
BENCHMARK(RawAes256Gcm)->Name("raw_aes_256_gcm")->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(RawSha256)->Name("raw_sha256")->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
BENCHMARK_CAPTURE(RawWrite, plain, false)->Name("raw_write")->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseManualTime();
BENCHMARK_CAPTURE(RawWrite, synced, true)->Name("raw_write_fsync")->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseManualTime();
BENCHMARK(EncryptFile)->Name("encrypt_file")->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseManualTime();
BENCHMARK(DecryptFile)->Name("decrypt_file")->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseManualTime();
BENCHMARK(EncryptMemory)->Name("encrypt_memory")->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseManualTime();
BENCHMARK(HashThenEncryptMemory)->Name("hash_then_encrypt_memory")->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseManualTime();
BENCHMARK(EncryptAndHashMemory)->Name("encrypt_and_hash_memory")->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseManualTime();

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
