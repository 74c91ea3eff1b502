/*
 * Checks that failures of many kinds become one readable sentence in Russian or English. A table
 * row holds a factory for a failure and the two expected sentences; the parameterized test sets a
 * language, makes the failure and passes it through both forms of friendlyError. Server answers,
 * size limits, missing platform features and local storage trouble have wording of their own,
 * while the other failures in the table end in the general sentence about the service. Separate
 * tests cover the check for expired media and the language that an error's own text takes.
 */
#include "session/friendly_error.h"

#include "l10n/l10n.h"
#include "core/media_errors.h"
#include "core/platform_errors.h"
#include "protocol/api_error.h"
#include "core/errors.h"
#include "session/session_errors.h"

#include "support/scoped_env.h"
#include "support/scoped_locale.h"

#include <gtest/gtest.h>

#include <ostream>

#include <functional>
#include <stdexcept>

// Readable failures: gtest prints QString as bytes otherwise.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

using namespace zuno;
using namespace Qt::StringLiterals;

namespace {

// The common fallback: timeouts, transport errors, state errors, a required sign-in, internal
// server errors, plain standard exceptions, a thrown int and even a null pointer share this
// sentence.
const QString kUnavailableRu = u"Сервис временно недоступен, попробуйте позже"_s;
const QString kUnavailableEn = u"The service is temporarily unavailable, try again later"_s;
// Shared by RecordingUnsupported and PlatformMethodMissing. The name of the missing method does
// not appear in it.
const QString kPlatformRu = u"на этой платформе функция пока недоступна"_s;
const QString kPlatformEn = u"this feature is not available on this platform yet"_s;
// Takes the place of the server's marker media_expired, which is no text for a user.
const QString kExpiredRu = u"Файл больше не хранится на сервере"_s;
const QString kExpiredEn = u"This file is no longer stored on the server"_s;
// Covers both StorageRefused and LocalStoreRefused. It points at the device, so the user does not
// wait for the service to recover, and it leaves out the text the error was raised with.
const QString kStorageRu =
    u"Не удалось сохранить на этом устройстве: память заполнена или занята другой программой. Попробуйте ещё раз"_s;
const QString kStorageEn = u"Could not save on this device: its storage is full or in use by another program. Try again"_s;

// Wraps a server answer in the form that a catch-all handler would pass on. The parameter is the
// enum, so the row for the unknown code 999 builds its error directly.
std::exception_ptr api(v1::ErrorCode code, const QString& message) {
    return std::make_exception_ptr(ZunoApiError(int(code), message));
}

struct Row {
    const char* name;
    // A factory and not a finished exception: it is called while the locale under test is set, so
    // a text looked up on construction, as with texts::noConnection(), is in the right language.
    std::function<std::exception_ptr()> failure;
    QString ru;
    QString en;
};

// Stable test names: the row's name, not its bytes.
void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

class FriendlyErrorTest : public ::testing::TestWithParam<Row> {
protected:
    // As a fixture member it is built before the test body and destroyed after it, so it encloses
    // the locales set there.
    testsupport::ScopedPreferences prefs;
};

// The sentence through both entry points: the exception_ptr of `catch (...)`
// and, where the failure is a std::exception, the reference of a typed catch.
QString viaBoth(const std::exception_ptr& failure) {
    const QString fromPtr = friendlyError(failure);
    // Rethrowing a null exception_ptr is undefined behaviour, so the row without a failure has to
    // leave before the try.
    if (!failure)
        return fromPtr;
    try {
        // Only a std::exception can go to the reference overload, where both sentences must agree.
        // A thrown int falls to the catch-all, and the sentence from the pointer is the sole
        // result.
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        EXPECT_EQ(friendlyError(e), fromPtr);
    } catch (...) {
    }
    return fromPtr;
}

TEST_P(FriendlyErrorTest, OneSentenceInEachLanguage) {
    // Each language has its own block, so the first locale ends before the second begins, and the
    // failure is made afresh in both.
    const Row& row = GetParam();
    {
        testsupport::ScopedLocale ru(u"ru"_s);
        EXPECT_EQ(viaBoth(row.failure()), row.ru);
    }
    {
        testsupport::ScopedLocale en(u"en"_s);
        EXPECT_EQ(viaBoth(row.failure()), row.en);
    }
}

// Known server texts are translated, and a variant spelling leads to the same sentence. Other
// server texts pass unchanged in both languages, first letter included, even when empty or sent
// with an unknown code. An internal error is the exception: its text is hidden, unless it is the
// expired-media marker. Sizes are in MiB with one decimal: 157286400 / 1048576 gives 150.0. The
// trailing lambda takes each test's name from its row, so names must be unique and hold only
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Failures, FriendlyErrorTest,
    ::testing::Values(
        // Expired media wins whatever the code.
        Row{"ExpiredMedia", [] { return api(v1::ERROR_CODE_NOT_FOUND, u"media_expired"_s); }, kExpiredRu, kExpiredEn},
        Row{"ExpiredMediaInternal", [] { return api(v1::ERROR_CODE_INTERNAL, u"media_expired"_s); }, kExpiredRu,
            kExpiredEn},
        Row{"InternalHidesItsText", [] { return api(v1::ERROR_CODE_INTERNAL, u"pq: deadlock detected"_s); },
            kUnavailableRu, kUnavailableEn},
        Row{"KnownServerText",
            [] { return api(v1::ERROR_CODE_NOT_FOUND, u"ссылка-приглашение не найдена или недействительна"_s); },
            u"Ссылка-приглашение не найдена или недействительна"_s, u"The invite link is invalid or not found"_s},
        Row{"KnownServerTextOtherSpelling",
            [] { return api(v1::ERROR_CODE_FORBIDDEN, u"лимит использования ссылки-приглашения исчерпан"_s); },
            u"Лимит использований ссылки-приглашения исчерпан"_s, u"The invite link has reached its usage limit"_s},
        Row{"ServerTextAsSent", [] { return api(v1::ERROR_CODE_FORBIDDEN, u"нет прав на это действие"_s); },
            u"нет прав на это действие"_s, u"нет прав на это действие"_s},
        Row{"EmptyServerText", [] { return api(v1::ERROR_CODE_CONFLICT, u""_s); }, u""_s, u""_s},
        Row{"UnknownCode", [] { return std::make_exception_ptr(ZunoApiError(999, u"новый код"_s)); },
            u"новый код"_s, u"новый код"_s},
        Row{"TooLarge", [] { return std::make_exception_ptr(AttachmentTooLargeError(157286400)); },
            u"файл 150.0 МиБ больше лимита 100.0 МиБ"_s, u"the 150.0 MiB file exceeds the 100.0 MiB limit"_s},
        Row{"EmptyFile", [] { return std::make_exception_ptr(AttachmentTooLargeError(0, true)); }, u"файл пуст"_s,
            u"the file is empty"_s},
        Row{"DownloadLargerThanStated", [] { return std::make_exception_ptr(DownloadTooLargeError()); },
            u"Файл оказался больше, чем указано в сообщении, и не был загружен"_s,
            u"The file is larger than the message says, so it was not downloaded"_s},
        Row{"RecordingUnsupported", [] { return std::make_exception_ptr(RecordingUnsupported()); }, kPlatformRu,
            kPlatformEn},
        Row{"PlatformMethodMissing",
            [] { return std::make_exception_ptr(PlatformMethodMissing(u"startScreenCapture"_s)); }, kPlatformRu,
            kPlatformEn},
        Row{"NoConnection", [] { return std::make_exception_ptr(StateError(texts::noConnection())); },
            kUnavailableRu, kUnavailableEn},
        // A state error is no server answer, even with the server's words.
        Row{"StateErrorMediaExpired", [] { return std::make_exception_ptr(StateError(u"media_expired"_s)); },
            kUnavailableRu, kUnavailableEn},
        // The device's storage, not the service: a full disk or a database another program holds.
        Row{"StorageRefused", [] { return std::make_exception_ptr(StorageRefused(u"Could not persist the outbox"_s)); },
            kStorageRu, kStorageEn},
        Row{"LocalStoreLocked", [] { return std::make_exception_ptr(LocalStoreRefused(u"locked"_s, 5)); }, kStorageRu,
            kStorageEn},
        Row{"Timeout", [] { return std::make_exception_ptr(TimeoutError()); }, kUnavailableRu, kUnavailableEn},
        Row{"Transport", [] { return std::make_exception_ptr(TransportError(1, u"Connection refused"_s)); },
            kUnavailableRu, kUnavailableEn},
        Row{"AuthRequired", [] { return std::make_exception_ptr(SessionAuthRequired()); }, kUnavailableRu,
            kUnavailableEn},
        Row{"StdException", [] { return std::make_exception_ptr(std::runtime_error("disk full")); }, kUnavailableRu,
            kUnavailableEn},
        Row{"NotAnException", [] { return std::make_exception_ptr(42); }, kUnavailableRu, kUnavailableEn},
        Row{"Nothing", [] { return std::exception_ptr(); }, kUnavailableRu, kUnavailableEn}),
    [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

// The code plays no part, as the first two checks show, but the text must match to the letter: a
// capital M or a trailing space is enough to fail. The type counts as well, so a StateError with
// the same words is refused, and a thrown int or a null pointer gives false and does not throw.
TEST(ExpiredMediaError, OnlyTheServersExactAnswer) {
    EXPECT_TRUE(isExpiredMediaError(api(v1::ERROR_CODE_NOT_FOUND, u"media_expired"_s)));
    EXPECT_TRUE(isExpiredMediaError(api(v1::ERROR_CODE_UNSPECIFIED, u"media_expired"_s)));
    EXPECT_FALSE(isExpiredMediaError(api(v1::ERROR_CODE_NOT_FOUND, u"Media_expired"_s)));
    EXPECT_FALSE(isExpiredMediaError(api(v1::ERROR_CODE_NOT_FOUND, u"media_expired "_s)));
    EXPECT_FALSE(isExpiredMediaError(std::make_exception_ptr(StateError(u"media_expired"_s))));
    EXPECT_FALSE(isExpiredMediaError(std::make_exception_ptr(42)));
    EXPECT_FALSE(isExpiredMediaError(std::exception_ptr()));
}

// Raised while the app was in Russian, shown after a switch to English.
TEST(AttachmentTooLarge, TextFollowsTheLanguageWhenShown) {
    testsupport::ScopedPreferences prefs;
    testsupport::ScopedLocale ru(u"ru"_s);
    // One byte over the limit of 104857600. Rounded to one decimal both sizes read 100.0, so the
    // sentence shows the same number twice.
    const AttachmentTooLargeError error(104857601);
    EXPECT_EQ(error.text(), u"файл 100.0 МиБ больше лимита 100.0 МиБ");
    EXPECT_EQ(error.limit(), 104857600);
    // The second locale is set on top of the first while the error object stays the same. English
    // words below therefore mean that the sentence is put together when asked for and not stored
    // when the error was raised.
    testsupport::ScopedLocale en(u"en"_s);
    EXPECT_EQ(friendlyError(error), u"the 100.0 MiB file exceeds the 100.0 MiB limit");
}

// The error keeps its own sentence, raised in either language.
TEST(RecordingUnsupported, ItsTextIsTheCataloguesInTheRaisingLanguage) {
    // This is the error's own text, which speaks of recording; friendlyError replaces it with the
    // general platform sentence in the table above.
    testsupport::ScopedPreferences prefs;
    const std::pair<QString, QString> cases[] = {
        {u"ru"_s, u"запись не поддерживается на этой платформе"_s},
        {u"en"_s, u"recording is not supported on this platform"_s},
    };
    for (const auto& [locale, text] : cases) {
        testsupport::ScopedLocale scoped(locale);
        // The error is constructed within the scope of the locale, so raising and reading happen
        // in the same language.
        EXPECT_EQ(RecordingUnsupported().text(), text) << locale.toStdString();
    }
}

} // namespace
