// Streaming encryption and decryption of blob files, and the one-pass
// encryption and hashing of bytes in memory.
//
// Every stage runs on a thread of its own and hands each slice straight to the
// next (see SlicePipeline): encrypting reads, hashes, encrypts and writes at
// once, decrypting reads, decrypts and writes. So a stream runs at the speed of
// its slowest stage rather than their sum. On a disk one more stage starts the
// writeback as the blob grows; in memory-backed folders there is nothing to
// write back. Slices are small enough that a slice just read is still in the
// processor's cache when the next stages take it, and the ring holds a few
// megabytes whatever the file's size.
#include "media/crypto.h"

#include "core/secret_wipe.h"
#include "media/crypto_parts.h"
#include "media/crypto_pipeline.h"

#include <QFile>
#include <QSaveFile>
#include <QtConcurrent>

#include <QCoro/QCoroFuture>

#include <cerrno>
#include <cstring>

#ifdef Q_OS_LINUX
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/vfs.h>
#endif
#include <unistd.h>

#include <atomic>
#include <utility>
#include <vector>

namespace zuno {

namespace {

using cryptopipe::SlicePipeline;

// Quarter-megabyte slices stay in the cache between stages; 8 MiB of ring lets
// one stage stall briefly (a page fault, a descheduled thread) without the hash,
// the slowest stage, waiting. Half the ring, or megabyte slices, cost a tenth.
constexpr qint64 kSliceBytes = qint64(1) << 18;
constexpr qint64 kRing = 32;
// Writeback is asked for once this much more has been written.
constexpr qint64 kWritebackBytes = qint64(4) << 20;

qint64 sliceCount(qint64 total) { return (total + kSliceBytes - 1) / kSliceBytes; }
qint64 sliceLength(qint64 total, qint64 slice) { return std::min(kSliceBytes, total - slice * kSliceBytes); }

struct Slot {
    QByteArray in;  // what was read
    QByteArray out; // what is written
    qint64 length = 0;
};

// Whether the file lives in memory (tmpfs, ramfs): no disk behind it to start
// writing back to.
bool memoryBacked(int fd) {
#ifdef Q_OS_LINUX
    struct statfs fs {};
    if (::fstatfs(fd, &fs) != 0)
        return false;
    return fs.f_type == TMPFS_MAGIC || fs.f_type == RAMFS_MAGIC;
#else
    Q_UNUSED(fd);
    return false;
#endif
}

// Opened on the caller's thread; afterwards the reading stage reads `in` at
// explicit offsets and only the writing stage writes `out`, until the pipeline
// has ended. Both are unbuffered: the stages move whole slices with one call.
struct StreamFiles {
    QFile in;
    QSaveFile out;
    qint64 inStart = 0; // offset in `in` of the first byte to stream
    bool outInMemory = false;
    std::vector<Slot> ring;
    std::atomic<qint64> written{0}; // bytes of `out` that reached the kernel
    qint64 handedToDisk = 0;        // only the writeback stage touches it

    // Every slot's buffers are made once here, so no stage allocates.
    void sizeRing(qint64 total) {
        ring.resize(size_t(std::min(kRing, std::max<qint64>(sliceCount(total), 1))));
        const qint64 length = std::min(kSliceBytes, std::max<qint64>(total, 1));
        for (Slot& s : ring) {
            s.in = QByteArray(length, Qt::Uninitialized);
            s.out = QByteArray(length, Qt::Uninitialized);
        }
    }

    Slot& slot(qint64 slice) { return ring[size_t(slice % qint64(ring.size()))]; }

    // Reads at most `length` bytes at `offset` of the streamed part; fewer only at its end.
    qint64 readAt(char* into, qint64 length, qint64 offset) {
        const int fd = in.handle();
        qint64 got = 0;
        while (got < length) {
            const ssize_t n = ::pread(fd, into + got, size_t(length - got), off_t(inStart + offset + got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return -1;
            if (n == 0)
                break;
            got += n;
        }
        return got;
    }

    QString read(qint64 slice, qint64 length) {
        Slot& s = slot(slice);
        if (readAt(s.in.data(), length, slice * kSliceBytes) != length)
            return QStringLiteral("media source read failed");
        s.length = length;
        return {};
    }

    // Whether the source still ends where it did when the stream began.
    bool endsAt(qint64 total) {
        char probe = 0;
        return readAt(&probe, 1, total) == 0;
    }

    QString write(const char* data, qint64 length) {
        const int fd = out.handle();
        qint64 done = 0;
        while (done < length) {
            const ssize_t n = ::write(fd, data + done, size_t(length - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return QStringLiteral("media blob write failed");
            done += n;
        }
        written += length;
        return {};
    }

    // Asks the disk to start writing what is written so far. The final sync
    // (kept for crash safety) then finds little left, instead of the whole
    // file waiting in the page cache until that moment.
    QString startWriteback(bool last) {
        const qint64 upTo = written.load();
        if (upTo - handedToDisk < kWritebackBytes && !last)
            return {};
#ifdef Q_OS_LINUX
        if (upTo > handedToDisk)
            ::sync_file_range(out.handle(), handedToDisk, upTo - handedToDisk, SYNC_FILE_RANGE_WRITE);
#endif
        handedToDisk = upTo;
        return {};
    }

    bool openIn(const QString& path) {
        in.setFileName(path);
        if (!in.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
            return false;
#ifdef Q_OS_LINUX
        ::posix_fadvise(in.handle(), 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
        return true;
    }

    // Creates the output with room for all of its `size` bytes: a full disk
    // shows at once rather than part way through, and the file system can lay
    // the blocks out in one piece. In memory, the pages come as they are written.
    bool openOut(const QString& path, qint64 size) {
        out.setFileName(path);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return false;
        outInMemory = memoryBacked(out.handle());
#ifdef Q_OS_LINUX
        if (!outInMemory && ::fallocate(out.handle(), 0, 0, off_t(size)) != 0 && errno == ENOSPC) {
            out.cancelWriting();
            return false;
        }
#else
        Q_UNUSED(size);
#endif
        return true;
    }
};

// Adds the writing stage after `after` and the writeback stage after it.
int addWriter(SlicePipeline& pipe, const std::shared_ptr<StreamFiles>& files, int after, qint64 slices) {
    const int writer = pipe.add(
        [files](qint64 slice) {
            const Slot& s = files->slot(slice);
            return files->write(s.out.constData(), s.length);
        },
        {after});
    if (!files->outInMemory)
        pipe.add([files, slices](qint64 slice) { return files->startWriteback(slice + 1 == slices); }, {writer}, false);
    pipe.followProgress(writer);
    return writer;
}

// Follows the pipeline on the caller's thread: calls `progress` once for every
// whole chunk of blob::kStreamChunkBytes written and once for the rest, and
// returns, or throws the first failure, only once every stage has ended, so
// the caller may drop the files at once.
QCoro::Task<> follow(std::shared_ptr<SlicePipeline> pipe, qint64 total, CryptoProgress progress) {
    cryptopipe::StopUnlessEnded stopper{pipe};
    const qint64 chunks = (total + blob::kStreamChunkBytes - 1) / blob::kStreamChunkBytes;
    const qint64 slices = sliceCount(total);
    qint64 seen = 0, reported = 0;
    std::exception_ptr failure; // thrown by `progress`
    for (;;) {
        // Woken only when the next report is due, or at the end: one turn of
        // the caller's loop per chunk rather than per slice.
        const qint64 due = progress && reported < chunks
                               ? (std::min(total, (reported + 1) * blob::kStreamChunkBytes) + kSliceBytes - 1) / kSliceBytes
                               : slices + 1;
        QFuture<void> change = pipe->changed(std::max(seen, due - 1));
        co_await change;
        const SlicePipeline::Snapshot now = pipe->snapshot();
        seen = now.progressed;
        const qint64 doneBytes = std::min(total, seen * kSliceBytes);
        try {
            while (progress && !failure && now.failure.isEmpty() && reported < chunks &&
                   std::min(total, (reported + 1) * blob::kStreamChunkBytes) <= doneBytes) {
                ++reported;
                progress(std::min(total, reported * blob::kStreamChunkBytes), total);
            }
        } catch (...) {
            failure = std::current_exception();
            pipe->stop();
        }
        if (now.ended) {
            pipe->release();
            if (failure)
                std::rethrow_exception(failure);
            if (!now.failure.isEmpty())
                throw StateError(now.failure);
            co_return;
        }
    }
}

} // namespace

QCoro::Task<EncryptedFile> MediaCrypto::encryptFile(QString sourcePath, QString blobPath, CryptoProgress progress) {
    auto files = std::make_shared<StreamFiles>();
    if (!files->openIn(sourcePath))
        throw StateError(QStringLiteral("media source cannot be opened"));
    const qint64 total = files->in.size();
    if (total <= 0)
        throw ArgumentError(mediatexts::emptyFile());
    if (!files->openOut(blobPath, total + blob::kOverhead))
        throw StateError(QStringLiteral("media blob cannot be created"));
    files->sizeRing(total);

    auto sealer = std::make_shared<BlobSealer>();
    auto sha = std::make_shared<cryptoparts::Sha256>();
    const QByteArray nonce = sealer->nonce();
    if (!files->write(nonce.constData(), nonce.size()).isEmpty())
        throw StateError(QStringLiteral("media blob write failed"));

    // Hashing and encryption both read the plaintext slot and run side by side.
    const qint64 slices = sliceCount(total);
    auto pipe = std::make_shared<SlicePipeline>(slices, qint64(files->ring.size()));
    const int reader = pipe->add([files, total](qint64 slice) { return files->read(slice, sliceLength(total, slice)); }, {});
    pipe->add(
        [files, sha](qint64 slice) {
            const Slot& s = files->slot(slice);
            sha->update(s.in.constData(), s.length);
            return QString();
        },
        {reader});
    const int encrypter = pipe->add(
        [files, sealer](qint64 slice) {
            Slot& s = files->slot(slice);
            sealer->update(s.in.constData(), s.length, s.out.data());
            return QString();
        },
        {reader});
    addWriter(*pipe, files, encrypter, slices);
    pipe->start();
    auto following = follow(pipe, total, progress);
    co_await std::move(following);

    if (!files->endsAt(total))
        throw StateError(QStringLiteral("media source changed while being read"));
    files->in.close();
    const QByteArray tag = sealer->finish();
    // The commit syncs the whole file to disk: a job, not the event loop.
    QFuture<bool> commit = QtConcurrent::run([files, tag] {
        return files->write(tag.constData(), tag.size()).isEmpty() && files->out.commit();
    });
    if (!co_await commit)
        throw StateError(QStringLiteral("media blob write failed"));

    EncryptedFile result;
    result.keyB64 = sealer->keyB64();
    result.sha256Hex = sha->finishHex();
    result.plainBytes = total;
    result.blobBytes = total + blob::kOverhead;
    co_return result;
}

QCoro::Task<HashedMedia> MediaCrypto::encryptAndHash(QByteArray plaintext) {
    if (plaintext.isEmpty())
        throw ArgumentError(mediatexts::emptyFile());
    // Owned by the stages as well as by this frame, like the files of a stream.
    struct Job {
        QByteArray plain;
        QByteArray blob;
        BlobSealer sealer;
        cryptoparts::Sha256 sha;
    };
    auto job = std::make_shared<Job>();
    job->plain = plaintext;
    const qint64 total = plaintext.size();
    job->blob = QByteArray(total + blob::kOverhead, Qt::Uninitialized);
    cryptoparts::preferHugePages(job->blob.data(), job->blob.size());
    const QByteArray nonce = job->sealer.nonce();
    std::memcpy(job->blob.data(), nonce.constData(), size_t(blob::kNonceBytes));

    // The hash, the slower of the two, leads; encryption takes each slice it has
    // just read. Neither holds a ring slot: the slices are views of the bytes.
    const qint64 slices = sliceCount(total);
    auto pipe = std::make_shared<SlicePipeline>(slices, 1);
    const int hasher = pipe->add(
        [job, total](qint64 slice) {
            job->sha.update(job->plain.constData() + slice * kSliceBytes, sliceLength(total, slice));
            return QString();
        },
        {});
    pipe->add(
        [job, total](qint64 slice) {
            const qint64 at = slice * kSliceBytes;
            job->sealer.update(job->plain.constData() + at, sliceLength(total, slice),
                               job->blob.data() + blob::kNonceBytes + at);
            return QString();
        },
        {hasher}, false);
    pipe->start();
    auto following = follow(pipe, total, {});
    co_await std::move(following);

    const QByteArray tag = job->sealer.finish();
    std::memcpy(job->blob.data() + blob::kNonceBytes + total, tag.constData(), size_t(blob::kTagBytes));
    HashedMedia result;
    result.media.blob = std::exchange(job->blob, QByteArray());
    result.media.keyB64 = job->sealer.keyB64();
    result.sha256Hex = job->sha.finishHex();
    co_return result;
}

QCoro::Task<qint64> MediaCrypto::decryptFile(QString blobPath, QString keyB64, QString plainPath,
                                             CryptoProgress progress) {
    QFile head(blobPath);
    if (!head.open(QIODevice::ReadOnly))
        throw StateError(QStringLiteral("media blob cannot be opened"));
    const qint64 blobSize = head.size();
    if (blobSize <= blob::kOverhead)
        throw ArgumentError(mediatexts::blobTooShort());
    core::WipedBytes key{BlobOpener::decodeKey(keyB64)};
    const QByteArray nonce = head.read(blob::kNonceBytes);
    if (!head.seek(blobSize - blob::kTagBytes))
        throw StateError(QStringLiteral("media blob read failed"));
    const QByteArray tag = head.read(blob::kTagBytes);
    head.close();
    if (nonce.size() != blob::kNonceBytes || tag.size() != blob::kTagBytes)
        throw StateError(QStringLiteral("media blob read failed"));
    auto opener = std::make_shared<BlobOpener>(key.bytes, nonce);

    const qint64 total = blobSize - blob::kOverhead;
    auto files = std::make_shared<StreamFiles>();
    if (!files->openIn(blobPath))
        throw StateError(QStringLiteral("media blob cannot be opened"));
    files->inStart = blob::kNonceBytes;
    if (!files->openOut(plainPath, total))
        throw StateError(QStringLiteral("media file cannot be created"));
    files->sizeRing(total);

    const qint64 slices = sliceCount(total);
    auto pipe = std::make_shared<SlicePipeline>(slices, qint64(files->ring.size()));
    const int reader = pipe->add([files, total](qint64 slice) { return files->read(slice, sliceLength(total, slice)); }, {});
    const int decrypter = pipe->add(
        [files, opener](qint64 slice) {
            Slot& s = files->slot(slice);
            opener->update(s.in.constData(), s.length, s.out.data());
            return QString();
        },
        {reader});
    addWriter(*pipe, files, decrypter, slices);
    pipe->start();

    std::exception_ptr failure;
    try {
        auto following = follow(pipe, total, progress);
        co_await std::move(following);
        opener->finish(tag);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // follow() returned or threw only once every stage had ended.
        files->out.cancelWriting(); // nothing unauthenticated stays on disk
        for (Slot& s : files->ring)
            core::wipeSecret(s.out);
        std::rethrow_exception(failure);
    }
    QFuture<bool> commit = QtConcurrent::run([files] { return files->out.commit(); });
    if (!co_await commit)
        throw StateError(QStringLiteral("media file write failed"));
    co_return total;
}

} // namespace zuno
