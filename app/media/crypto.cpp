#include "media/crypto.h"

#include "core/secret_wipe.h"

#include <QFile>
#include <QFuture>
#include <QSaveFile>
#include <QtConcurrent>

#include <QCoro/QCoroFuture>

#include <openssl/evp.h>
#include <openssl/rand.h>

#ifdef Q_OS_LINUX
#include <fcntl.h>
#endif

#include <array>
#include <atomic>
#include <cstring>
#include <optional>

namespace zuno {

namespace {

struct CipherCtxFree {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;

[[noreturn]] void cryptoFailure() { throw StateError(QStringLiteral("media encryption failed")); }

QByteArray randomBytes(qint64 n) {
    QByteArray out(n, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), int(n)) != 1)
        cryptoFailure();
    return out;
}

CipherCtx newGcm(const QByteArray& key, const QByteArray& nonce, bool encrypt) {
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    if (!ctx)
        cryptoFailure();
    const auto* k = reinterpret_cast<const unsigned char*>(key.constData());
    const auto* iv = reinterpret_cast<const unsigned char*>(nonce.constData());
    const int ok = encrypt ? EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, k, iv)
                           : EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, k, iv);
    if (ok != 1)
        cryptoFailure();
    return ctx;
}

// EVP takes int lengths; feed large buffers in slices.
template <typename Fn>
void inSlices(const char* in, qint64 length, char* out, Fn fn) {
    constexpr qint64 kSlice = qint64(1) << 30;
    for (qint64 off = 0; off < length; off += kSlice) {
        const int n = int(std::min(kSlice, length - off));
        int written = 0;
        if (fn(reinterpret_cast<unsigned char*>(out + off), &written,
               reinterpret_cast<const unsigned char*>(in + off), n) != 1 ||
            written != n)
            cryptoFailure();
    }
}

QString hexOf(const unsigned char* digest, unsigned int length) {
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), int(length)).toHex());
}

class Sha256 {
public:
    Sha256() : _ctx(EVP_MD_CTX_new()) {
        if (!_ctx || EVP_DigestInit_ex(_ctx.get(), EVP_sha256(), nullptr) != 1)
            cryptoFailure();
    }
    void update(const char* data, qint64 length) {
        if (length > 0 && EVP_DigestUpdate(_ctx.get(), data, size_t(length)) != 1)
            cryptoFailure();
    }
    QString finishHex() {
        std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
        unsigned int length = 0;
        if (EVP_DigestFinal_ex(_ctx.get(), digest.data(), &length) != 1)
            cryptoFailure();
        return hexOf(digest.data(), length);
    }

private:
    MdCtx _ctx;
};

} // namespace

// --- incremental sealing ------------------------------------------------------

struct BlobSealer::State {
    core::WipedBytes key;
    QByteArray nonce;
    CipherCtx ctx;
};

BlobSealer::BlobSealer() : _s(std::make_unique<State>()) {
    _s->key.bytes = randomBytes(blob::kKeyBytes);
    _s->nonce = randomBytes(blob::kNonceBytes);
    _s->ctx = newGcm(_s->key.bytes, _s->nonce, true);
}

BlobSealer::~BlobSealer() = default;

QByteArray BlobSealer::nonce() const { return _s->nonce; }

QString BlobSealer::keyB64() const { return QString::fromLatin1(_s->key.bytes.toBase64()); }

void BlobSealer::update(const char* in, qint64 length, char* out) {
    EVP_CIPHER_CTX* ctx = _s->ctx.get();
    inSlices(in, length, out, [ctx](unsigned char* o, int* w, const unsigned char* i, int n) {
        return EVP_EncryptUpdate(ctx, o, w, i, n);
    });
}

QByteArray BlobSealer::finish() {
    unsigned char rest[16];
    int written = 0;
    if (EVP_EncryptFinal_ex(_s->ctx.get(), rest, &written) != 1 || written != 0)
        cryptoFailure();
    QByteArray tag(blob::kTagBytes, Qt::Uninitialized);
    if (EVP_CIPHER_CTX_ctrl(_s->ctx.get(), EVP_CTRL_GCM_GET_TAG, int(blob::kTagBytes), tag.data()) != 1)
        cryptoFailure();
    return tag;
}

struct BlobOpener::State {
    CipherCtx ctx;
};

BlobOpener::BlobOpener(const QByteArray& key, const QByteArray& nonce) : _s(std::make_unique<State>()) {
    if (key.size() != blob::kKeyBytes || nonce.size() != blob::kNonceBytes)
        throw ArgumentError(mediatexts::badKey());
    _s->ctx = newGcm(key, nonce, false);
}

BlobOpener::~BlobOpener() = default;

void BlobOpener::update(const char* in, qint64 length, char* out) {
    EVP_CIPHER_CTX* ctx = _s->ctx.get();
    inSlices(in, length, out, [ctx](unsigned char* o, int* w, const unsigned char* i, int n) {
        return EVP_DecryptUpdate(ctx, o, w, i, n);
    });
}

void BlobOpener::finish(const QByteArray& tag) {
    if (tag.size() != blob::kTagBytes)
        throw MediaAuthenticationError();
    QByteArray copy = tag; // EVP wants a writable pointer
    if (EVP_CIPHER_CTX_ctrl(_s->ctx.get(), EVP_CTRL_GCM_SET_TAG, int(blob::kTagBytes), copy.data()) != 1)
        cryptoFailure();
    unsigned char rest[16];
    int written = 0;
    if (EVP_DecryptFinal_ex(_s->ctx.get(), rest, &written) != 1)
        throw MediaAuthenticationError();
}

QByteArray BlobOpener::decodeKey(const QString& keyB64) {
    const auto decoded = QByteArray::fromBase64Encoding(keyB64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != blob::kKeyBytes)
        throw ArgumentError(mediatexts::badKey());
    return decoded.decoded;
}

// --- in memory ------------------------------------------------------------------

EncryptedMedia MediaCrypto::_encryptJob(const QByteArray& plaintext) {
    if (plaintext.isEmpty())
        throw ArgumentError(mediatexts::emptyFile());
    BlobSealer sealer;
    const qint64 n = plaintext.size();
    QByteArray out(n + blob::kOverhead, Qt::Uninitialized);
    char* data = out.data();
    const QByteArray nonce = sealer.nonce();
    std::memcpy(data, nonce.constData(), size_t(blob::kNonceBytes));
    sealer.update(plaintext.constData(), n, data + blob::kNonceBytes);
    const QByteArray tag = sealer.finish();
    std::memcpy(data + blob::kNonceBytes + n, tag.constData(), size_t(blob::kTagBytes));
    return {out, sealer.keyB64()};
}

QByteArray MediaCrypto::_decryptJob(const QByteArray& blob, const QString& keyB64) {
    if (blob.size() <= blob::kOverhead)
        throw ArgumentError(mediatexts::blobTooShort());
    core::WipedBytes key{BlobOpener::decodeKey(keyB64)};
    const qint64 n = blob.size() - blob::kOverhead;
    BlobOpener opener(key.bytes, blob.left(blob::kNonceBytes));
    QByteArray plain(n, Qt::Uninitialized);
    opener.update(blob.constData() + blob::kNonceBytes, n, plain.data());
    try {
        opener.finish(blob.right(blob::kTagBytes));
    } catch (...) {
        core::wipeSecret(plain); // unauthenticated bytes never leave
        throw;
    }
    return plain;
}

QString MediaCrypto::_sha256Job(const QByteArray& bytes) {
    Sha256 sha;
    sha.update(bytes.constData(), bytes.size());
    return sha.finishHex();
}

namespace {

// Background jobs report failures as values: an exception escaping a
// QtConcurrent job would reach the awaiting side only as QUnhandledException.
template <typename T>
struct Outcome {
    std::optional<T> value;
    std::exception_ptr error;
};

template <typename Fn>
auto capture(Fn fn) -> Outcome<decltype(fn())> {
    Outcome<decltype(fn())> out;
    try {
        out.value.emplace(fn());
    } catch (...) {
        out.error = std::current_exception();
    }
    return out;
}

template <typename T>
T unwrap(Outcome<T>& outcome) {
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    return std::move(*outcome.value);
}

} // namespace

QCoro::Task<EncryptedMedia> MediaCrypto::encrypt(QByteArray plaintext) {
    if (plaintext.isEmpty())
        throw ArgumentError(mediatexts::emptyFile());
    QFuture<Outcome<EncryptedMedia>> job =
        QtConcurrent::run([plaintext] { return capture([&] { return _encryptJob(plaintext); }); });
    Outcome<EncryptedMedia> outcome = co_await job;
    co_return unwrap(outcome);
}

QCoro::Task<QByteArray> MediaCrypto::decrypt(QByteArray blob, QString keyB64) {
    if (keyB64.isEmpty())
        co_return blob;
    QFuture<Outcome<QByteArray>> job =
        QtConcurrent::run([blob, keyB64] { return capture([&] { return _decryptJob(blob, keyB64); }); });
    Outcome<QByteArray> outcome = co_await job;
    co_return unwrap(outcome);
}

QCoro::Task<QString> MediaCrypto::sha256Hex(QByteArray bytes) {
    QFuture<QString> job = QtConcurrent::run([bytes] { return _sha256Job(bytes); });
    co_return co_await job;
}

// --- streaming --------------------------------------------------------------------
//
// Each step encrypts (or decrypts) chunk i while chunk i+1 is read, both as
// jobs. Hashing and writing, the slow stages, run as chains of their own: each
// chunk's job starts when the one before it ends, and is waited for only when
// its buffer is needed again. So the whole runs at the speed of the slowest of
// hashing, encryption and the disk rather than their sum, and holds a few
// chunks at most.

namespace {

struct Chunk {
    QByteArray bytes;
    qint64 length = 0;
};

// "" when the stage went well, else the failure's text.
using StageResult = QString;

StageResult readInto(QFile* in, Chunk* chunk, qint64 want) {
    if (chunk->bytes.size() < want)
        chunk->bytes.resize(want);
    qint64 got = 0;
    while (got < want) {
        const qint64 n = in->read(chunk->bytes.data() + got, want - got);
        if (n <= 0)
            return QStringLiteral("media source read failed");
        got += n;
    }
    chunk->length = got;
    return {};
}

void readAhead(QFile* in) {
#ifdef Q_OS_LINUX
    ::posix_fadvise(in->handle(), 0, 0, POSIX_FADV_SEQUENTIAL);
#else
    Q_UNUSED(in);
#endif
}

template <typename Fn>
StageResult guarded(Fn& fn) {
    try {
        return fn();
    } catch (const Error& e) {
        return e.text();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
}

template <typename Fn>
QFuture<StageResult> stage(Fn fn) {
    return QtConcurrent::run([fn]() mutable -> StageResult { return guarded(fn); });
}

// Jobs that run one after the other in the pool; a failure passes down the
// chain and skips what follows.
class JobChain {
public:
    template <typename Fn>
    QFuture<StageResult> add(Fn fn) {
        _tail = _tail.then(QtFuture::Launch::Async, [fn](StageResult before) mutable -> StageResult {
            return before.isEmpty() ? guarded(fn) : before;
        });
        return _tail;
    }
    QFuture<StageResult> tail() const { return _tail; }

private:
    QFuture<StageResult> _tail = QtFuture::makeReadyFuture(StageResult());
};

QCoro::Task<> awaitStage(QFuture<StageResult> f) {
    const StageResult r = co_await f;
    if (!r.isEmpty())
        throw StateError(r);
}

// The job that last used each buffer of a ring, waited for before the buffer is reused.
template <size_t N>
struct Ring {
    std::array<std::optional<QFuture<StageResult>>, N> users;
    QCoro::Task<> free(size_t slot) {
        if (!users[slot])
            co_return;
        QFuture<StageResult> user = *std::exchange(users[slot], std::nullopt);
        co_await awaitStage(user);
    }
};

// Opened on the caller's thread; `in` and `out` are used by one job at a time
// afterwards.
struct StreamFiles {
    QFile in;
    QSaveFile out;
    std::atomic<qint64> written{0}; // bytes of `out` that reached the kernel
    qint64 handedToDisk = 0;         // only the writeback chain touches it

    StageResult write(const char* data, qint64 length) {
        qint64 done = 0;
        while (done < length) {
            const qint64 n = out.write(data + done, length - done);
            if (n <= 0)
                return QStringLiteral("media blob write failed");
            done += n;
        }
        if (!out.flush())
            return QStringLiteral("media blob write failed");
        written += length;
        return {};
    }

    // Asks the disk to start writing what is written so far. The final sync
    // (kept for crash safety) then finds little left, instead of the whole
    // file waiting in the page cache until that moment. Handing pages to the
    // disk takes time of its own, so it runs in a chain beside the writes.
    StageResult startWriteback() {
        const qint64 upTo = written.load();
#ifdef Q_OS_LINUX
        if (upTo > handedToDisk)
            ::sync_file_range(out.handle(), handedToDisk, upTo - handedToDisk, SYNC_FILE_RANGE_WRITE);
#endif
        handedToDisk = upTo;
        return {};
    }
};

constexpr size_t kRing = 4;

qint64 chunkCount(qint64 total) { return (total + blob::kStreamChunkBytes - 1) / blob::kStreamChunkBytes; }

qint64 chunkLength(qint64 total, qint64 index) {
    return std::min(blob::kStreamChunkBytes, total - index * blob::kStreamChunkBytes);
}

} // namespace

QCoro::Task<EncryptedFile> MediaCrypto::encryptFile(QString sourcePath, QString blobPath, CryptoProgress progress) {
    auto files = std::make_shared<StreamFiles>();
    files->in.setFileName(sourcePath);
    files->out.setFileName(blobPath);
    if (!files->in.open(QIODevice::ReadOnly))
        throw StateError(QStringLiteral("media source cannot be opened"));
    readAhead(&files->in);
    const qint64 total = files->in.size();
    if (total <= 0)
        throw ArgumentError(mediatexts::emptyFile());
    if (!files->out.open(QIODevice::WriteOnly))
        throw StateError(QStringLiteral("media blob cannot be created"));

    // The jobs hold what they touch, so a caller that gives up mid-way frees nothing under them.
    auto sealer = std::make_shared<BlobSealer>();
    auto sha = std::make_shared<Sha256>();
    auto plain = std::make_shared<std::array<Chunk, kRing>>();
    auto cipher = std::make_shared<std::array<Chunk, kRing>>();
    Ring<kRing> plainUsers, cipherUsers; // the hash of a plaintext buffer, the write of a ciphertext one
    JobChain hashes, writes, writebacks;
    const QByteArray nonce = sealer->nonce();
    writes.add([files, nonce] { return files->write(nonce.constData(), nonce.size()); });

    const qint64 chunks = chunkCount(total);
    std::exception_ptr failure;
    try {
        {
            const qint64 want = chunkLength(total, 0);
            // Bound first: GCC 12 mishandles a lambda temporary inside a co_await expression.
            QFuture<StageResult> first = stage([files, plain, want] { return readInto(&files->in, &(*plain)[0], want); });
            co_await awaitStage(first);
        }
        for (qint64 i = 0; i < chunks; ++i) {
            const size_t slot = size_t(i) % kRing;
            plainUsers.users[slot] = hashes.add([sha, plain, slot] {
                const Chunk& p = (*plain)[slot];
                sha->update(p.bytes.constData(), p.length);
                return StageResult();
            });
            co_await cipherUsers.free(slot);
            QFuture<StageResult> encrypted = stage([sealer, plain, cipher, slot] {
                const Chunk& p = (*plain)[slot];
                Chunk& c = (*cipher)[slot];
                if (c.bytes.size() < p.length)
                    c.bytes.resize(p.length);
                sealer->update(p.bytes.constData(), p.length, c.bytes.data());
                c.length = p.length;
                return StageResult();
            });
            std::optional<QFuture<StageResult>> read;
            if (i + 1 < chunks) {
                const size_t next = size_t(i + 1) % kRing;
                co_await plainUsers.free(next); // hashed before it is overwritten
                const qint64 want = chunkLength(total, i + 1);
                read = stage([files, plain, next, want] { return readInto(&files->in, &(*plain)[next], want); });
            }
            const StageResult sealed = co_await encrypted;
            const StageResult got = read ? co_await *read : StageResult();
            if (!sealed.isEmpty() || !got.isEmpty())
                throw StateError(sealed.isEmpty() ? got : sealed);
            cipherUsers.users[slot] = writes.add([files, cipher, slot] {
                const Chunk& c = (*cipher)[slot];
                return files->write(c.bytes.constData(), c.length);
            });
            writebacks.add([files] { return files->startWriteback(); });
            if (progress)
                progress(std::min(total, (i + 1) * blob::kStreamChunkBytes), total);
        }
        co_await awaitStage(hashes.tail());
        co_await awaitStage(writes.tail());
        co_await awaitStage(writebacks.tail());
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // The chains still hold the files; let them end before the blob is dropped here.
        co_await hashes.tail();
        co_await writes.tail();
        co_await writebacks.tail();
        std::rethrow_exception(failure);
    }

    if (!files->in.atEnd())
        throw StateError(QStringLiteral("media source changed while being read"));
    const QByteArray tag = sealer->finish();
    // The commit syncs the whole file to disk: a job, not the event loop.
    QFuture<bool> commit =
        QtConcurrent::run([files, tag] { return files->out.write(tag) == tag.size() && files->out.commit(); });
    if (!co_await commit)
        throw StateError(QStringLiteral("media blob write failed"));

    EncryptedFile result;
    result.keyB64 = sealer->keyB64();
    result.sha256Hex = sha->finishHex();
    result.plainBytes = total;
    result.blobBytes = total + blob::kOverhead;
    co_return result;
}

QCoro::Task<qint64> MediaCrypto::decryptFile(QString blobPath, QString keyB64, QString plainPath,
                                             CryptoProgress progress) {
    auto files = std::make_shared<StreamFiles>();
    files->in.setFileName(blobPath);
    files->out.setFileName(plainPath);
    if (!files->in.open(QIODevice::ReadOnly))
        throw StateError(QStringLiteral("media blob cannot be opened"));
    readAhead(&files->in);
    const qint64 blobSize = files->in.size();
    if (blobSize <= blob::kOverhead)
        throw ArgumentError(mediatexts::blobTooShort());
    core::WipedBytes key{BlobOpener::decodeKey(keyB64)};
    const QByteArray nonce = files->in.read(blob::kNonceBytes);
    if (!files->in.seek(blobSize - blob::kTagBytes))
        throw StateError(QStringLiteral("media blob read failed"));
    const QByteArray tag = files->in.read(blob::kTagBytes);
    if (nonce.size() != blob::kNonceBytes || tag.size() != blob::kTagBytes || !files->in.seek(blob::kNonceBytes))
        throw StateError(QStringLiteral("media blob read failed"));
    auto opener = std::make_shared<BlobOpener>(key.bytes, nonce);
    if (!files->out.open(QIODevice::WriteOnly))
        throw StateError(QStringLiteral("media file cannot be created"));

    const qint64 total = blobSize - blob::kOverhead;
    auto cipher = std::make_shared<std::array<Chunk, kRing>>();
    auto plain = std::make_shared<std::array<Chunk, kRing>>();
    Ring<kRing> plainUsers; // the write of each plaintext buffer
    JobChain writes, writebacks;
    const qint64 chunks = chunkCount(total);

    std::exception_ptr failure;
    try {
        {
            const qint64 want = chunkLength(total, 0);
            QFuture<StageResult> first =
                stage([files, cipher, want] { return readInto(&files->in, &(*cipher)[0], want); });
            co_await awaitStage(first);
        }
        for (qint64 i = 0; i < chunks; ++i) {
            const size_t slot = size_t(i) % kRing;
            co_await plainUsers.free(slot);
            QFuture<StageResult> opened = stage([opener, cipher, plain, slot] {
                const Chunk& c = (*cipher)[slot];
                Chunk& p = (*plain)[slot];
                if (p.bytes.size() < c.length)
                    p.bytes.resize(c.length);
                opener->update(c.bytes.constData(), c.length, p.bytes.data());
                p.length = c.length;
                return StageResult();
            });
            std::optional<QFuture<StageResult>> read;
            if (i + 1 < chunks) {
                // Its last reader, the decryption, finished in an earlier step.
                const size_t next = size_t(i + 1) % kRing;
                const qint64 want = chunkLength(total, i + 1);
                read = stage([files, cipher, next, want] { return readInto(&files->in, &(*cipher)[next], want); });
            }
            const StageResult done = co_await opened;
            const StageResult got = read ? co_await *read : StageResult();
            if (!done.isEmpty() || !got.isEmpty())
                throw StateError(done.isEmpty() ? got : done);
            plainUsers.users[slot] = writes.add([files, plain, slot] {
                const Chunk& p = (*plain)[slot];
                return files->write(p.bytes.constData(), p.length);
            });
            writebacks.add([files] { return files->startWriteback(); });
            if (progress)
                progress(std::min(total, (i + 1) * blob::kStreamChunkBytes), total);
        }
        co_await awaitStage(writes.tail());
        co_await awaitStage(writebacks.tail());
        opener->finish(tag);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        co_await writes.tail(); // no write may still run when the file is dropped
        co_await writebacks.tail();
        files->out.cancelWriting(); // nothing unauthenticated stays on disk
        for (Chunk& p : *plain)
            core::wipeSecret(p.bytes);
        std::rethrow_exception(failure);
    }
    QFuture<bool> commit = QtConcurrent::run([files] { return files->out.commit(); });
    if (!co_await commit)
        throw StateError(QStringLiteral("media file write failed"));
    co_return total;
}

} // namespace zuno
