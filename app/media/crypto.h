#pragma once

#include "core/errors.h"

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

namespace zuno {

// Media blob: nonce (12 bytes) | AES-256-GCM ciphertext (plaintext length) |
// tag (16 bytes). No header, no additional data; a fresh 32-byte key per blob,
// carried as padded standard base64 (44 characters). An empty key text marks
// media stored unencrypted.
namespace blob {
constexpr qint64 kNonceBytes = 12;
constexpr qint64 kTagBytes = 16;
constexpr qint64 kKeyBytes = 32;
constexpr qint64 kOverhead = kNonceBytes + kTagBytes; // blob length = plaintext length + 28
// The streaming operations read, hash and encrypt this much at a time.
constexpr qint64 kStreamChunkBytes = 4 * 1024 * 1024;
} // namespace blob

// The tag did not verify: wrong key, damaged or truncated blob. No plaintext is
// ever handed out in that case.
class MediaAuthenticationError : public StateError {
public:
    MediaAuthenticationError() : StateError(QStringLiteral("media blob failed authentication")) {}
};

namespace mediatexts {
inline QString emptyFile() { return QStringLiteral("the file is empty"); }
inline QString blobTooShort() { return QStringLiteral("блоб слишком короткий"); }
inline QString badKey() { return QStringLiteral("invalid media key"); }
} // namespace mediatexts

struct EncryptedMedia {
    QByteArray blob;
    QString keyB64;
};

// A blob together with the SHA-256 of its plaintext, made in one pass.
struct HashedMedia {
    EncryptedMedia media;
    QString sha256Hex; // of the plaintext, lower-case hex
};

// What a streaming encryption wrote.
struct EncryptedFile {
    QString keyB64;
    QString sha256Hex; // of the plaintext, lower-case hex
    qint64 plainBytes = 0;
    qint64 blobBytes = 0; // plainBytes + 28
};

// Called on the caller's thread after every chunk: bytes of the source done so
// far and the source's whole length.
using CryptoProgress = std::function<void(qint64 done, qint64 total)>;

// AES-256-GCM media blobs over OpenSSL. All members are static and keep no
// state; every operation runs its CPU work as background jobs (QtConcurrent)
// that take copies of their inputs, and the calling event loop only awaits them.
//
// Failures: an empty plaintext is refused with ArgumentError "the file is empty"
// (such a blob could never be decrypted); a blob of 28 bytes or fewer with a
// key is ArgumentError "блоб слишком короткий"; a key text that is not base64
// of 32 bytes is ArgumentError "invalid media key"; a tag that does not verify
// is MediaAuthenticationError; file errors are StateError.
class MediaCrypto {
public:
    // In memory: holds the plaintext and the blob at once, so meant for files
    // under 10 MiB and bytes already in memory.
    static QCoro::Task<EncryptedMedia> encrypt(QByteArray plaintext);
    // An empty key text gives the bytes back unchanged, at once.
    static QCoro::Task<QByteArray> decrypt(QByteArray blob, QString keyB64);
    static QCoro::Task<QString> sha256Hex(QByteArray bytes);
    // `encrypt` and `sha256Hex` in one pass over the bytes: each slice is
    // hashed and encrypted side by side while it is still in the processor's
    // cache, so the whole takes about as long as the slower of the two alone.
    static QCoro::Task<HashedMedia> encryptAndHash(QByteArray plaintext);

    // Streaming, for files of any size: reads `sourcePath` chunk by chunk,
    // hashes and encrypts each chunk in parallel and writes the blob to
    // `blobPath` (atomically: the file appears complete or not at all). Memory
    // stays at a few chunks whatever the file's size.
    static QCoro::Task<EncryptedFile> encryptFile(QString sourcePath, QString blobPath, CryptoProgress progress = {});
    // Streaming decryption of a blob file into `plainPath`; the plaintext file
    // appears only once the tag has verified, otherwise nothing is left behind.
    // Returns the plaintext length.
    static QCoro::Task<qint64> decryptFile(QString blobPath, QString keyB64, QString plainPath,
                                           CryptoProgress progress = {});

    // The blocking jobs themselves, for code that already runs in a background job.
    static EncryptedMedia _encryptJob(const QByteArray& plaintext);
    static QByteArray _decryptJob(const QByteArray& blob, const QString& keyB64);
    static QString _sha256Job(const QByteArray& bytes);
};

// Incremental AES-256-GCM sealing in the blob format, for writers that produce
// the blob in pieces (the upload spool). Not thread-safe; one owner at a time.
class BlobSealer {
public:
    BlobSealer(); // draws a fresh key and nonce
    ~BlobSealer();
    BlobSealer(const BlobSealer&) = delete;
    BlobSealer& operator=(const BlobSealer&) = delete;

    QByteArray nonce() const;  // the blob's first 12 bytes
    QString keyB64() const;
    // Encrypts `length` bytes from `in` into `out` (same length; may be the same buffer).
    void update(const char* in, qint64 length, char* out);
    QByteArray finish(); // the 16-byte tag, the blob's last bytes

private:
    struct State;
    std::unique_ptr<State> _s;
};

// The reverse: feed the ciphertext, then verify the tag. Until `finish` returns
// normally the output must be treated as unauthenticated and never shown.
class BlobOpener {
public:
    BlobOpener(const QByteArray& key, const QByteArray& nonce); // ArgumentError on bad sizes
    ~BlobOpener();
    BlobOpener(const BlobOpener&) = delete;
    BlobOpener& operator=(const BlobOpener&) = delete;

    void update(const char* in, qint64 length, char* out);
    void finish(const QByteArray& tag); // MediaAuthenticationError when it does not verify

    // The 32 key bytes of a key text, or ArgumentError "invalid media key".
    static QByteArray decodeKey(const QString& keyB64);

private:
    struct State;
    std::unique_ptr<State> _s;
};

} // namespace zuno
