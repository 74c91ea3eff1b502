/*
 * Seals and opens media blobs with AES-256-GCM through OpenSSL, and computes SHA-256 digests.
 * BlobSealer and BlobOpener each wrap one cipher context: data goes through update in order, then
 * finish produces or checks the tag. The static jobs build or split a whole blob in memory on top
 * of them, and the encrypt and decrypt coroutines run those jobs in the background, carrying an
 * exception back as a value to be thrown again on the awaiting side.
 */
#include "media/crypto.h"

#include "core/secret_wipe.h"
#include "media/crypto_parts.h"

#include <QFuture>
#include <QtConcurrent>

#include <QCoro/QCoroFuture>

#include <openssl/evp.h>
#include <openssl/rand.h>

#ifdef Q_OS_LINUX
#include <sys/mman.h>
#endif

#include <array>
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

// One general error for OpenSSL failures; bad input and a tag that does not verify have their own
// error types.
[[noreturn]] void cryptoFailure() { throw StateError(QStringLiteral("media encryption failed")); }

// The narrowing to int is harmless at the sizes drawn here, 32 bytes for a key and 12 for a nonce.
QByteArray randomBytes(qint64 n) {
    QByteArray out(n, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), int(n)) != 1)
        cryptoFailure();
    return out;
}

// EVP reads the key and nonce through bare pointers with no lengths, so the key must hold 32 bytes
// and the nonce 12, GCM's default length. Callers guarantee this before the call.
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
    // 1 GiB fits an int with room to spare. A 2.5 GiB buffer goes through as 1, 1 and 0.5 GiB; a
    // length of zero makes no call.
    constexpr qint64 kSlice = qint64(1) << 30;
    for (qint64 off = 0; off < length; off += kSlice) {
        const int n = int(std::min(kSlice, length - off));
        int written = 0;
        // GCM gives out as many bytes as it takes in, which is why one offset serves both buffers.
        // Any other count would shift the rest of the output, so it counts as a failure.
        if (fn(reinterpret_cast<unsigned char*>(out + off), &written,
               reinterpret_cast<const unsigned char*>(in + off), n) != 1 ||
            written != n)
            cryptoFailure();
    }
}

QString hexOf(const unsigned char* digest, unsigned int length) {
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), int(length)).toHex());
}

} // namespace

// --- digest -------------------------------------------------------------------

namespace cryptoparts {

struct Sha256::State {
    MdCtx ctx;
};

Sha256::Sha256() : _s(std::make_unique<State>()) {
    _s->ctx.reset(EVP_MD_CTX_new());
    if (!_s->ctx || EVP_DigestInit_ex(_s->ctx.get(), EVP_sha256(), nullptr) != 1)
        cryptoFailure();
}

Sha256::~Sha256() = default;

void Sha256::update(const char* data, qint64 length) {
    if (length > 0 && EVP_DigestUpdate(_s->ctx.get(), data, size_t(length)) != 1)
        cryptoFailure();
}

// Finalising ends the digest context: call this once, with no update after it. SHA-256 gives 32
// bytes, so the text has 64 characters.
QString Sha256::finishHex() {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(_s->ctx.get(), digest.data(), &length) != 1)
        cryptoFailure();
    return hexOf(digest.data(), length);
}

void preferHugePages(char* data, qint64 length) {
#ifdef Q_OS_LINUX
    // Only whole, aligned 2 MiB pages can be advised, so the start is rounded up and the end down.
    // For a buffer at 3 MiB with a length of 6 MiB, the range is 4 to 8 MiB.
    constexpr quintptr kHuge = quintptr(2) << 20;
    const quintptr from = (quintptr(data) + kHuge - 1) & ~(kHuge - 1);
    const quintptr to = (quintptr(data) + quintptr(length)) & ~(kHuge - 1);
    // A small buffer may contain no whole huge page; `to` can then lie below `from`, and the
    // subtraction would wrap to a huge size.
    if (to > from)
        ::madvise(reinterpret_cast<void*>(from), size_t(to - from), MADV_HUGEPAGE); // advice only
#else
    Q_UNUSED(data);
    Q_UNUSED(length);
#endif
}

} // namespace cryptoparts

// --- incremental sealing ------------------------------------------------------

struct BlobSealer::State {
    core::WipedBytes key;
    QByteArray nonce;
    CipherCtx ctx;
};

// Key and nonce are drawn together and used for this one blob. Reusing the pair for other data
// would break GCM, so a sealer must not be shared between blobs.
BlobSealer::BlobSealer() : _s(std::make_unique<State>()) {
    _s->key.bytes = randomBytes(blob::kKeyBytes);
    _s->nonce = randomBytes(blob::kNonceBytes);
    _s->ctx = newGcm(_s->key.bytes, _s->nonce, true);
}

BlobSealer::~BlobSealer() = default;

QByteArray BlobSealer::nonce() const { return _s->nonce; }

QString BlobSealer::keyB64() const { return QString::fromLatin1(_s->key.bytes.toBase64()); }

// Pieces must come in blob order, since the key stream and the running tag both carry on from the
// previous call.
void BlobSealer::update(const char* in, qint64 length, char* out) {
    EVP_CIPHER_CTX* ctx = _s->ctx.get();
    inSlices(in, length, out, [ctx](unsigned char* o, int* w, const unsigned char* i, int n) {
        return EVP_EncryptUpdate(ctx, o, w, i, n);
    });
}

// Call once, after the last update. GCM has no padding, so finalising yields no more ciphertext,
// and the tag can be read only after it.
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
    // Checked before newGcm, which would otherwise read past the end of a short key or nonce.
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
    // The size is checked first because EVP reads 16 bytes through the pointer.
    if (tag.size() != blob::kTagBytes)
        throw MediaAuthenticationError();
    QByteArray copy = tag; // EVP wants a writable pointer
    if (EVP_CIPHER_CTX_ctrl(_s->ctx.get(), EVP_CTRL_GCM_SET_TAG, int(blob::kTagBytes), copy.data()) != 1)
        cryptoFailure();
    unsigned char rest[16];
    int written = 0;
    // The expected tag has to be set before this call, which compares it with the one computed
    // over all the ciphertext fed in.
    if (EVP_DecryptFinal_ex(_s->ctx.get(), rest, &written) != 1)
        throw MediaAuthenticationError();
}

QByteArray BlobOpener::decodeKey(const QString& keyB64) {
    // Strict decoding: by default Qt skips characters outside the alphabet, so a damaged key text
    // could still decode to something.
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
    // For 100 bytes of plaintext the blob takes 128: nonce at 0 to 11, ciphertext at 12 to 111,
    // tag at 112 to 127.
    QByteArray out(n + blob::kOverhead, Qt::Uninitialized);
    char* data = out.data();
    // Must come before the first write, since pages already touched have been faulted in at the
    // ordinary size.
    cryptoparts::preferHugePages(data, out.size());
    const QByteArray nonce = sealer.nonce();
    std::memcpy(data, nonce.constData(), size_t(blob::kNonceBytes));
    sealer.update(plaintext.constData(), n, data + blob::kNonceBytes);
    const QByteArray tag = sealer.finish();
    std::memcpy(data + blob::kNonceBytes + n, tag.constData(), size_t(blob::kTagBytes));
    return {out, sealer.keyB64()};
}

QByteArray MediaCrypto::_decryptJob(const QByteArray& blob, const QString& keyB64) {
    // Guarantees at least one byte of ciphertext, so `n` below is positive: a 29-byte blob gives n
    // = 1.
    if (blob.size() <= blob::kOverhead)
        throw ArgumentError(mediatexts::blobTooShort());
    core::WipedBytes key{BlobOpener::decodeKey(keyB64)};
    const qint64 n = blob.size() - blob::kOverhead;
    BlobOpener opener(key.bytes, blob.left(blob::kNonceBytes));
    QByteArray plain(n, Qt::Uninitialized);
    cryptoparts::preferHugePages(plain.data(), n);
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
    cryptoparts::Sha256 sha;
    sha.update(bytes.constData(), bytes.size());
    return sha.finishHex();
}

namespace {

// Background jobs report failures as values: an exception escaping a
// QtConcurrent job would reach the awaiting side only as QUnhandledException.
template <typename T>
struct Outcome {
    // Exactly one of the two is set once capture returns.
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

// Throws the original exception with its own type, or moves the value out, so call it once per
// outcome.
template <typename T>
T unwrap(Outcome<T>& outcome) {
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    return std::move(*outcome.value);
}

} // namespace

QCoro::Task<EncryptedMedia> MediaCrypto::encrypt(QByteArray plaintext) {
    // Refused here without queuing a job; _encryptJob repeats the check because it can also be
    // called directly.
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

} // namespace zuno
