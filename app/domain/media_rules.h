#pragma once

#include "zuno/v1/envelope.pb.h"
#include "zuno/v1/media.pb.h"
#include "zuno/v1/model.pb.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <string>

namespace zuno::media {

namespace texts {
inline QString verificationTimedOut() { return QStringLiteral("Media verification timed out"); }
inline QString invalidNegotiation() { return QStringLiteral("Invalid media negotiation"); }
inline QString invalidChallenge() { return QStringLiteral("Invalid media challenge"); }
inline QString incompleteLocalMedia() { return QStringLiteral("Incomplete local media"); }
inline QString invalidKey() { return QStringLiteral("Invalid media key"); }
inline QString missingUploadUrl() { return QStringLiteral("Missing upload URL"); }
inline QString repeatedUpload() { return QStringLiteral("Repeated media upload"); }
inline QString finalizationFailed() { return QStringLiteral("Media finalization failed"); }
inline QString unknownState() { return QStringLiteral("Unknown media upload state"); }
inline QString invalidDimensions() { return QStringLiteral("invalid upload dimensions"); }
inline QString invalidAcknowledged() { return QStringLiteral("invalid acknowledged bytes"); }
inline QString incompleteFinalObject() { return QStringLiteral("incomplete final object"); }
inline QString uploadIncomplete() { return QStringLiteral("upload incomplete"); }
inline QString invalidPartLocation() { return QStringLiteral("invalid part location"); }
inline QString truncatedLocalCiphertext() { return QStringLiteral("truncated local ciphertext"); }
inline QString normalizeTimeout() { return QStringLiteral("normalize timeout"); }
inline QString normalizeUnsupported() { return QStringLiteral("normalize unsupported by server"); }
} // namespace texts

inline constexpr qint64 maxUploadBytes = 104857600;       // 100 MiB per attachment
inline constexpr qint64 resumableFromBytes = 10485760;    // 10 MiB
inline constexpr qint32 maxPartBytes = 16777216;
inline constexpr qint64 negotiationLimitMs = 600000;      // "wait" and "prove" rounds in all
inline constexpr qint64 normalizeLimitMs = 600000;
inline constexpr qint64 normalizePollMs = 1200;
inline constexpr int keyBytes = 32;

// Plain: no operation id. Verified: encrypted, with one. Public: plain bytes, with one.
enum class UploadKind { plain, verified, publicPlain };
// Only a verified upload of at least 10 MiB is resumable under its operation id.
QString resumeKeyFor(UploadKind kind, const QString& operationId, qint64 size);
// A "wait" reply's delay, held to 100..60000 ms.
qint64 retryDelayMs(qint32 retryAfterMs);

// Each negotiation reply must fit the negotiation decided by the first reply;
// these raise the state errors above.
void checkReply(const v1::FileUpload& reply, bool verifiedNegotiation, const QString& operationId);
void checkChallenge(const std::string& challenge);
void checkContentKey(const std::string& contentKey, bool publicUpload);

// Multipart upload of a blob of `length` bytes in parts of `partSize`.
void checkDimensions(qint64 partSize, qint64 length);
// Progress must stay within the blob and grow from one status to the next.
void checkAcknowledged(qint64 acknowledged, qint64 length, std::optional<qint64> previous);
struct PartRange {
    qint64 begin = 0;
    qint64 end = 0; // exclusive
};
PartRange partRange(qint64 partSize, qint64 length, qint32 nextPart, const std::string& partUrl);

// Normalised audio copies.
QString normalizedCacheKey(const QString& fileId);
bool normalizeReady(const v1::FileDownload& reply);
// The server answering with the file itself does not normalise.
bool normalizeUnsupportedBy(const v1::FileDownload& reply, const QString& requestedFileId);

// Media-open reports.
bool openReportAccepted(const v1::FileDownload& reply, const QString& fileId, qint64 openedAtMs);
bool openReportsStopOn(v1::ErrorCode code);

// A cancelled upload's abort is forgotten after success (nullopt), protocol
// unsupported or a permanent error, and tried again after any other failure.
enum class AbortOutcome { forget, retryLater };
AbortOutcome abortOutcome(std::optional<v1::ErrorCode> failure);

// An attachment key is empty (the file is unencrypted) or base64 of 32 bytes.
bool attachmentKeyValid(const QString& key);
// A voice waveform: at most 48 bars, each 1..30.
bool waveformValid(const v1::Attachment& attachment);

} // namespace zuno::media
