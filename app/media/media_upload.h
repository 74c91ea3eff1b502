#pragma once

#include "core/errors.h"

#include "zuno/v1/media.pb.h"

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

namespace zuno {

class ZunoConnection;

// The upload was cancelled through its MediaUploadControl.
class MediaUploadCancelled : public Error {
public:
    MediaUploadCancelled() : Error(QStringLiteral("MediaUploadCancelled")) {}
};

// A storage address answered with a status other than 200 ("upload HTTP 500").
class MediaHttpError : public Error {
public:
    MediaHttpError(int status, const QString& text) : Error(text), _status(status) {}
    int status() const { return _status; }

private:
    int _status;
};

// Pulls the next chunk of a byte stream; none at the end. Each chunk is read
// only when asked for.
using ChunkStream = std::function<QCoro::Task<std::optional<QByteArray>>()>;
// A stream over bytes already in memory: the whole as one chunk.
ChunkStream oneChunk(QByteArray bytes);
// A stream over a file in chunks of `chunkBytes`; a missing file fails at the first pull.
ChunkStream fileChunks(QString path, qint64 chunkBytes = 256 * 1024);

// Cancels one upload from any event-loop turn: the flag is seen at the next
// check point, and the running PUT or wait is ended at once.
class MediaUploadControl {
public:
    void cancel();
    bool cancelled() const { return _cancelled; }
    void check() const; // MediaUploadCancelled once cancelled
    QCoro::Task<> waitForRetry(std::chrono::milliseconds delay);

    // The action that ends the running PUT or wait; set only while one runs.
    void setAbort(std::function<void()> abort) { _abort = std::move(abort); }
    void clearAbort() { _abort = {}; }

private:
    bool _cancelled = false;
    std::function<void()> _abort;
};

// The encrypted bytes of one attachment, prepared only when they must be sent.
struct EncryptedSource {
    QString key;        // base64 content key; empty for media sent unencrypted
    qint64 length = 0;  // blob bytes
    std::function<ChunkStream()> open;
    std::function<QCoro::Task<QByteArray>(qint64 start, qint64 end)> read;
};
// In memory: `open` yields the blob as one chunk, `read` slices it.
EncryptedSource memorySource(QByteArray blob, QString keyB64);

struct UploadResult {
    QString fileId;
    QString key; // base64 content key, empty for public media
    qint64 sent = 0; // bytes this call sent by PUT
};

struct UploadOptions {
    bool hasStableCiphertext = false; // the blob is the same in every attempt (the spool)
    bool publicPlaintext = false;
};

namespace uploadlimits {
constexpr qint64 kResumableFrom = 10 * 1024 * 1024; // plaintext bytes that get a resume key
constexpr qint64 kSliceBytes = 256 * 1024;
constexpr qint64 kMaxPartBytes = 16 * 1024 * 1024;
constexpr qint64 kVerificationLimitMs = 600'000;
constexpr qint64 kPutLimitMs = 600'000;
constexpr qint64 kConnectLimitMs = 30'000;
} // namespace uploadlimits

// Negotiates one attachment with the server and sends its encrypted bytes to
// the addresses handed out; the result carries the file id and key the message
// will name. Never retries by itself: a later call with the same operation id
// (and, from 10 MiB, the same resume key) resumes what the server kept.
// Progress goes to MediaTransfers under `transferKey` (else the file id).
// An empty plaintext is refused before anything is sent (ArgumentError "the file is empty").
QCoro::Task<UploadResult> transferAttachment(qint64 chatId, ZunoConnection& connection, MediaUploadControl& control,
                                             QString sha256Hex, QString mime, QString operationId,
                                             std::function<QCoro::Task<EncryptedSource>()> prepareSource,
                                             std::function<ChunkStream()> openPlaintext,
                                             std::optional<QString> transferKey, qint64 plainSize,
                                             UploadOptions options = {});

// One PUT of `total` bytes from `stream`, sent in 256 KiB slices each awaited
// until taken by the connection; `progress` gets the bytes sent so far. No
// redirects are followed. Returns the bytes sent.
QCoro::Task<qint64> resumePut(QString url, ChunkStream stream, qint64 total, MediaUploadControl& control,
                              std::function<void(qint64)> progress = {});

// The multipart loop: asks the server which part is missing, sends it, until
// all are acknowledged. Holds one part in memory at a time. Returns the bytes sent.
struct PartsIo {
    std::function<QCoro::Task<qint64>(QString url, QByteArray bytes, std::function<void(qint64)> progress)> putPart;
    std::function<QCoro::Task<QByteArray>(qint64 start, qint64 end)> read;
    std::function<QCoro::Task<v1::MediaUploadStatus>(bool completing)> status;
};
QCoro::Task<qint64> transferMediaParts(bool completeAtEnd, MediaUploadControl& control, qint64 partSize,
                                       std::function<void(qint64)> progress, PartsIo io, qint64 total);

} // namespace zuno
