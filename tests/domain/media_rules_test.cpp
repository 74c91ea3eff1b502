/*
 * Pins the rules for uploads, downloads and attachments as plain function calls, without any
 * transfer. Checks that report a problem by throwing go through failureOf, which turns the outcome
 * into a text, so one table can hold passing and failing rows. Several tables store the source
 * line of a row to name it when it fails.
 */
#include "core/errors.h"
#include "domain/media_rules.h"

#include <gtest/gtest.h>

#include <functional>

using namespace zuno;
using namespace zuno::media;

namespace {
// The state error's text, or empty when the check passed.
QString failureOf(const std::function<void()>& check) {
    // Only StateError is turned into text; any other exception leaves the helper and fails the
    // test.
    try {
        check();
    } catch (const StateError& e) {
        return e.text();
    }
    return QString();
}
} // namespace

TEST(MediaRules, ResumeKeyAndRetryDelay) {
    const QString op = u"8f0c6f4e-3c1a-4a57-9d3e-6f1f0b2a9c11"_qs;
    // One byte below 10 MiB there is no key; from 10485760 on a verified upload uses its operation
    // id.
    EXPECT_EQ(resumeKeyFor(UploadKind::verified, op, 10485759), QString());
    EXPECT_EQ(resumeKeyFor(UploadKind::verified, op, 10485760), op);
    // Size alone is not enough: a public upload gets no key even with an operation id.
    EXPECT_EQ(resumeKeyFor(UploadKind::publicPlain, op, 50000000), QString());
    EXPECT_EQ(resumeKeyFor(UploadKind::plain, QString(), 50000000), QString());
    struct Row {
        qint32 given;
        qint64 waited;
    };
    // Zero and negative delays become 100 ms, and long ones are cut to 60000 ms; 250 lies between
    // and is kept.
    for (const Row& row : {Row{0, 100}, Row{-5, 100}, Row{250, 250}, Row{600000, 60000}}) {
        SCOPED_TRACE(row.given);
        EXPECT_EQ(retryDelayMs(row.given), row.waited);
    }
}

TEST(MediaRules, NegotiationReplies) {
    struct Row {
        const char* state;
        const char* fileId;
        bool verified;
        QString operationId;
        bool valid;
        int line;
    };
    const QString op = u"op-1"_qs;
    // A verified upload accepts "wait" with an operation id, and "prove" only with a file id as
    // well; an empty state is refused. An upload that is not verified passes with an empty state
    // and a file id. The last row holds a state that is refused despite its file id.
    const Row rows[] = {
        {"wait", "", true, op, true, __LINE__},
        {"wait", "", true, QString(), false, __LINE__},
        {"prove", "", true, op, false, __LINE__},
        {"prove", "f1", true, op, true, __LINE__},
        {"", "f1", true, op, false, __LINE__},
        {"", "f1", false, QString(), true, __LINE__},
        {"", "", false, QString(), false, __LINE__},
        {"upload", "f1", false, QString(), false, __LINE__},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        v1::FileUpload reply;
        reply.set_state(row.state);
        reply.set_file_id(row.fileId);
        // Every refused reply gives the same text, so the row's line is what tells the failures
        // apart.
        EXPECT_EQ(failureOf([&] { checkReply(reply, row.verified, row.operationId); }),
                  row.valid ? QString() : media::texts::invalidNegotiation());
    }
    EXPECT_EQ(failureOf([] { checkChallenge(std::string(31, 'c')); }), media::texts::invalidChallenge());
    EXPECT_EQ(failureOf([] { checkChallenge(std::string(32, 'c')); }), QString());
    // With true the key must be absent, so even one of the right length fails. With false 32 bytes
    // pass and 31 do not.
    EXPECT_EQ(failureOf([] { checkContentKey(std::string(32, 'k'), true); }), media::texts::invalidKey());
    EXPECT_EQ(failureOf([] { checkContentKey(std::string(), true); }), QString());
    EXPECT_EQ(failureOf([] { checkContentKey(std::string(31, 'k'), false); }), media::texts::invalidKey());
    EXPECT_EQ(failureOf([] { checkContentKey(std::string(32, 'k'), false); }), QString());
}

TEST(MediaRules, MultipartParts) {
    struct Row {
        qint64 partSize, length;
        qint32 part;
        const char* url;
        // Half open, in bytes; empty for rows that must fail.
        std::optional<std::pair<qint64, qint64>> range;
        QString failure;
        int line;
    };
    // Parts count from 1. With parts of 4 bytes and a length of 10, part 3 starts at 8 and is cut
    // to end at 10, and part 4 would start at 12, past the end. 16777217 is one byte more than 16
    // MiB.
    const Row rows[] = {
        {4, 10, 1, "u", std::pair{0, 4}, {}, __LINE__},
        {4, 10, 3, "u", std::pair{8, 10}, {}, __LINE__},
        {4, 10, 4, "u", {}, media::texts::invalidPartLocation(), __LINE__},
        {4, 10, 0, "u", {}, media::texts::invalidPartLocation(), __LINE__},
        {4, 10, 2, "", {}, media::texts::invalidPartLocation(), __LINE__},
        {0, 10, 1, "u", {}, media::texts::invalidDimensions(), __LINE__},
        {16777217, 10, 1, "u", {}, media::texts::invalidDimensions(), __LINE__},
        {4, 0, 1, "u", {}, media::texts::invalidDimensions(), __LINE__},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        PartRange range;
        // When the check throws, the range keeps its initial state, so it is compared only for
        // rows that expect one.
        EXPECT_EQ(failureOf([&] { range = partRange(row.partSize, row.length, row.part, row.url); }), row.failure);
        if (row.range) {
            EXPECT_EQ(range.begin, row.range->first);
            EXPECT_EQ(range.end, row.range->second);
        }
    }
    // The arguments are the acknowledged bytes, the full length and the count known before, if
    // there is one. The new count must lie between 0 and the length and must be greater than the
    // earlier one: 4 after 4 is refused, 10 after 8 is accepted.
    EXPECT_EQ(failureOf([] { checkAcknowledged(0, 10, std::nullopt); }), QString());
    EXPECT_EQ(failureOf([] { checkAcknowledged(4, 10, 4); }), media::texts::invalidAcknowledged());
    EXPECT_EQ(failureOf([] { checkAcknowledged(3, 10, 4); }), media::texts::invalidAcknowledged());
    EXPECT_EQ(failureOf([] { checkAcknowledged(11, 10, std::nullopt); }), media::texts::invalidAcknowledged());
    EXPECT_EQ(failureOf([] { checkAcknowledged(-1, 10, std::nullopt); }), media::texts::invalidAcknowledged());
    EXPECT_EQ(failureOf([] { checkAcknowledged(10, 10, 8); }), QString());
}

TEST(MediaRules, DownloadsAndReports) {
    EXPECT_EQ(normalizedCacheKey(u"f1"_qs), u"norm_v2_f1"_qs);
    // This reply is changed step by step, so the expectations below depend on the order of the
    // lines.
    v1::FileDownload reply;
    reply.set_file_id("f1");
    reply.set_preparing(true);
    reply.set_download_url("https://media.test/f1");
    // While the file is being prepared, a URL does not make it ready, and the unchanged file id
    // does not yet mean that normalising is unsupported.
    EXPECT_FALSE(normalizeReady(reply));
    EXPECT_FALSE(normalizeUnsupportedBy(reply, u"f1"_qs));
    reply.set_preparing(false);
    // Once preparing is over, getting the requested id back means that no normalised file was
    // made; a different id, as set next, means that there is one.
    EXPECT_TRUE(normalizeUnsupportedBy(reply, u"f1"_qs));
    reply.set_file_id("f1-norm");
    EXPECT_FALSE(normalizeUnsupportedBy(reply, u"f1"_qs));
    reply.clear_download_url();
    EXPECT_FALSE(normalizeReady(reply));

    v1::FileDownload echo;
    echo.set_file_id("f1");
    echo.set_opened_at_ms(1767268800123);
    // The reply has to echo both the file id and the time, exact to the millisecond.
    EXPECT_TRUE(openReportAccepted(echo, u"f1"_qs, 1767268800123));
    EXPECT_FALSE(openReportAccepted(echo, u"f1"_qs, 1767268800124));
    EXPECT_FALSE(openReportAccepted(echo, u"f2"_qs, 1767268800123));
    // These two codes end the reports for good, while an internal error does not.
    EXPECT_TRUE(openReportsStopOn(v1::ERROR_CODE_NOT_IMPLEMENTED));
    EXPECT_TRUE(openReportsStopOn(v1::ERROR_CODE_PROTOCOL_UNSUPPORTED));
    EXPECT_FALSE(openReportsStopOn(v1::ERROR_CODE_INTERNAL));
}

TEST(MediaRules, AbortOutcome) {
    struct Row {
        std::optional<v1::ErrorCode> failure;
        AbortOutcome outcome;
    };
    // Success and refusals that a repeat would not change lead to forgetting the upload. An
    // internal error, a rate limit or a missing authorisation may pass, so the abort is tried
    // again later.
    const Row rows[] = {
        {std::nullopt, AbortOutcome::forget},
        {v1::ERROR_CODE_PROTOCOL_UNSUPPORTED, AbortOutcome::forget},
        {v1::ERROR_CODE_BAD_REQUEST, AbortOutcome::forget},
        {v1::ERROR_CODE_FORBIDDEN, AbortOutcome::forget},
        {v1::ERROR_CODE_NOT_FOUND, AbortOutcome::forget},
        {v1::ERROR_CODE_CONFLICT, AbortOutcome::forget},
        {v1::ERROR_CODE_INTERNAL, AbortOutcome::retryLater},
        {v1::ERROR_CODE_RATE_LIMITED, AbortOutcome::retryLater},
        {v1::ERROR_CODE_UNAUTHORIZED, AbortOutcome::retryLater},
    };
    for (const Row& row : rows) {
        // -1 marks the row without a failure in the trace.
        SCOPED_TRACE(row.failure ? int(*row.failure) : -1);
        EXPECT_EQ(abortOutcome(row.failure), row.outcome);
    }
}

TEST(MediaRules, AttachmentChecks) {
    // A missing key is valid; a present one must be Base64 of exactly 32 bytes.
    EXPECT_TRUE(attachmentKeyValid(QString()));
    EXPECT_TRUE(attachmentKeyValid(QString::fromLatin1(QByteArray(32, '\x07').toBase64())));
    EXPECT_FALSE(attachmentKeyValid(QString::fromLatin1(QByteArray(31, '\x07').toBase64())));
    EXPECT_FALSE(attachmentKeyValid(u"not base64!"_qs));
    v1::Attachment attachment;
    EXPECT_TRUE(waveformValid(attachment));
    // Fills in 48 samples that run from 1 to 30 and start again at 1, so both ends of that range
    // are covered.
    for (int i = 0; i < 48; ++i)
        attachment.add_waveform(1 + i % 30);
    EXPECT_TRUE(waveformValid(attachment));
    // A valid sample, so it is the count of 49 that fails.
    attachment.add_waveform(5);
    EXPECT_FALSE(waveformValid(attachment));
    attachment.clear_waveform();
    // Cleared first, so that the zero is the only sample.
    attachment.add_waveform(0);
    EXPECT_FALSE(waveformValid(attachment));
}
