/*
 * Feeds failureReason exceptions paired with a tag-mismatch flag and checks the one word each pair
 * yields. The table covers single causes as well as pairs where two rules could apply, so it pins
 * the order of the rules and not just their results.
 */
#include "session/media/attachment_download.h"

#include "core/errors.h"
#include "core/media_errors.h"
#include "protocol/api_error.h"

#include <gtest/gtest.h>

namespace zuno {
namespace {

// The reason word of "media.download_failed", first matching rule wins.
TEST(DownloadFailureReason, FollowsTheOrderOfTheRules) {
    struct Row {
        const char* name;
        std::exception_ptr failure;
        bool tagMismatch;
        const char* reason;
    };
    auto api = [](v1::ErrorCode code) { return std::make_exception_ptr(ZunoApiError(code, QStringLiteral("x"))); };
    // ServerErrorBeforeTag and TagBeforeArgument fix the ranking: a server code beats the tag
    // flag, and the flag beats an ArgumentError, which alone gives "decrypt_blob". Http, Offline
    // and Truncated are all plain StateErrors that differ just in their text, so rewording one of
    // those messages can change its reason. The last two rows show that a foreign exception, and
    // even a thrown int, end in "exception".
    const Row rows[] = {
        {"NotFound", api(v1::ERROR_CODE_NOT_FOUND), false, "not_found"},
        {"ServerErrorBeforeTag", api(v1::ERROR_CODE_NOT_FOUND), true, "not_found"},
        {"Forbidden", api(v1::ERROR_CODE_FORBIDDEN), false, "forbidden"},
        {"OtherServer", api(v1::ERROR_CODE_INTERNAL), false, "server"},
        {"Tag", std::make_exception_ptr(StateError(QStringLiteral("media blob failed authentication"))), true,
         "decrypt_mac"},
        {"TagBeforeArgument", std::make_exception_ptr(ArgumentError(QStringLiteral("x"))), true, "decrypt_mac"},
        {"ShortBlob", std::make_exception_ptr(ArgumentError(QStringLiteral("блоб слишком короткий"))), false,
         "decrypt_blob"},
        {"Timeout", std::make_exception_ptr(TimeoutError()), false, "timeout"},
        {"Socket", std::make_exception_ptr(TransportError(1, QStringLiteral("Connection refused"))), false, "network"},
        {"Http", std::make_exception_ptr(StateError(QStringLiteral("скачивание из хранилища: HTTP 404"))), false,
         "http"},
        {"Offline", std::make_exception_ptr(StateError(QStringLiteral("нет соединения"))), false, "offline"},
        {"Truncated", std::make_exception_ptr(StateError(QStringLiteral("скачивание из хранилища: ответ оборвался"))),
         false, "exception"},
        {"LargerThanStated", std::make_exception_ptr(DownloadTooLargeError()), false, "too_large"},
        {"Foreign", std::make_exception_ptr(std::runtime_error("boom")), false, "exception"},
        {"NotAnException", std::make_exception_ptr(42), false, "exception"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(AttachmentDownloads::failureReason(row.failure, row.tagMismatch), QString::fromLatin1(row.reason))
            << row.name;
}

} // namespace
} // namespace zuno
