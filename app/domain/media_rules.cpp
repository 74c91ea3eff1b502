/*
 * Answers the questions a media transfer raises without transferring anything itself. The check
 * functions return silently or throw StateError, and the rest return a value. partRange runs
 * checkDimensions before its own arithmetic, and normalizeUnsupportedBy builds on normalizeReady.
 * No state is kept here, so a caller tracking progress must pass in the previous acknowledged
 * count itself.
 */
#include "domain/media_rules.h"

#include "core/errors.h"

#include <algorithm>

namespace zuno::media {

QString resumeKeyFor(UploadKind kind, const QString& operationId, qint64 size) {
    // The threshold itself counts: 10485760 bytes give the operation id, 10485759 an empty key.
    if (kind == UploadKind::verified && size >= resumableFromBytes)
        return operationId;
    return QString();
}

qint64 retryDelayMs(qint32 retryAfterMs) {
    return std::clamp<qint64>(retryAfterMs, 100, 60000);
}

void checkReply(const v1::FileUpload& reply, bool verifiedNegotiation, const QString& operationId) {
    const bool waiting = reply.state() == "wait";
    const bool stateEmpty = reply.state().empty();
    // Three conditions must hold: a file id unless the reply is "wait", an operation id if the
    // negotiation is verified, and a state exactly when it is verified. So "wait" can pass only in
    // a verified negotiation.
    const bool valid = (waiting || !reply.file_id().empty()) && (!verifiedNegotiation || !operationId.isEmpty())
                       && (verifiedNegotiation ? !stateEmpty : stateEmpty);
    if (!valid)
        throw StateError(texts::invalidNegotiation());
}

void checkChallenge(const std::string& challenge) {
    if (challenge.size() != keyBytes)
        throw StateError(texts::invalidChallenge());
}

void checkContentKey(const std::string& contentKey, bool publicUpload) {
    // A public upload sends plain bytes, so a key there is rejected just like a missing key
    // elsewhere.
    const bool valid = publicUpload ? contentKey.empty() : contentKey.size() == keyBytes;
    if (!valid)
        throw StateError(texts::invalidKey());
}

void checkDimensions(qint64 partSize, qint64 length) {
    if (partSize < 1 || partSize > maxPartBytes || length < 1)
        throw StateError(texts::invalidDimensions());
}

void checkAcknowledged(qint64 acknowledged, qint64 length, std::optional<qint64> previous) {
    // Standing still is an error too: after 500, another 500 throws. Without a previous value, 0
    // is accepted.
    if (acknowledged < 0 || acknowledged > length || (previous && acknowledged <= *previous))
        throw StateError(texts::invalidAcknowledged());
}

PartRange partRange(qint64 partSize, qint64 length, qint32 nextPart, const std::string& partUrl) {
    checkDimensions(partSize, length);
    // Parts count from 1. With partSize 5 and length 12, part 3 covers 10 to 12, cut short by the
    // min below, and part 4 would begin at 12 and throws. The product fits 64 bits because
    // checkDimensions has capped partSize at 16777216.
    const qint64 begin = partSize * (qint64(nextPart) - 1);
    if (nextPart < 1 || begin >= length || partUrl.empty())
        throw StateError(texts::invalidPartLocation());
    return {begin, std::min(partSize * qint64(nextPart), length)};
}

QString normalizedCacheKey(const QString& fileId) {
    return QStringLiteral("norm_v2_") + fileId;
}

bool normalizeReady(const v1::FileDownload& reply) {
    return !reply.preparing() && !reply.download_url().empty();
}

bool normalizeUnsupportedBy(const v1::FileDownload& reply, const QString& requestedFileId) {
    // Readiness comes first: a matching file id in a reply that is still preparing, or has no URL,
    // settles nothing yet.
    return normalizeReady(reply) && QString::fromStdString(reply.file_id()) == requestedFileId;
}

bool openReportAccepted(const v1::FileDownload& reply, const QString& fileId, qint64 openedAtMs) {
    // The reply must echo both values, so an answer for the same file with another opening time
    // does not count.
    return QString::fromStdString(reply.file_id()) == fileId && reply.opened_at_ms() == openedAtMs;
}

bool openReportsStopOn(v1::ErrorCode code) {
    return code == v1::ERROR_CODE_NOT_IMPLEMENTED || code == v1::ERROR_CODE_PROTOCOL_UNSUPPORTED;
}

AbortOutcome abortOutcome(std::optional<v1::ErrorCode> failure) {
    if (!failure)
        return AbortOutcome::forget;
    switch (*failure) {
    case v1::ERROR_CODE_PROTOCOL_UNSUPPORTED:
    case v1::ERROR_CODE_BAD_REQUEST:
    case v1::ERROR_CODE_FORBIDDEN:
    case v1::ERROR_CODE_NOT_FOUND:
    case v1::ERROR_CODE_CONFLICT:
        return AbortOutcome::forget;
    // Codes not listed above, including ones added later, land here, so an unfamiliar failure
    // keeps the abort alive instead of dropping it.
    default:
        return AbortOutcome::retryLater;
    }
}

bool attachmentKeyValid(const QString& key) {
    if (key.isEmpty())
        return true;
    // The abort option makes a stray character fail the decoding. By default Qt skips such
    // characters, and a damaged key could still come out at 32 bytes.
    const auto decoded =
        QByteArray::fromBase64Encoding(key.toLatin1(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    return decoded && decoded.decoded.size() == keyBytes;
}

bool waveformValid(const v1::Attachment& attachment) {
    const auto& bars = attachment.waveform();
    // An empty waveform passes, since all_of holds for no elements.
    return bars.size() <= 48 && std::all_of(bars.begin(), bars.end(), [](quint32 v) { return v >= 1 && v <= 30; });
}

} // namespace zuno::media
