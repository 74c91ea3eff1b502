/*
 * Checks RegisterForm as plain state, with no widgets, session or network. A form is filled and
 * asked for field errors and validity, then taken through a request: begin() starts it, markSlow()
 * flags a long wait, and giveUp(), fail() or settle() end the wait in different ways. The order
 * matters, since giving up stops the waiting but keeps submission blocked until settle(). Failure
 * text and the sign-in offer stay until withdrawFailure() removes them.
 */
#include "screens/auth/register_rules.h"

#include "l10n/l10n.h"
#include "protocol/api_error.h"
#include "core/errors.h"
#include "session/friendly_error.h"

#include <gtest/gtest.h>

using namespace zuno;

namespace {

RegisterForm filled(const QString& email, const QString& nickname, const QString& password) {
    RegisterForm form;
    form.email = email;
    form.nickname = nickname;
    form.password = password;
    return form;
}

// 14 characters with upper and lower case, a digit and a hyphen, so tests that use it depend on
// the other fields or on the request state.
const QString kStrong = QStringLiteral("Correct-horse1");

} // namespace

TEST(RegisterForm, EmptyFieldsShowNothingYetKeepTheFormInvalid) {
    RegisterForm form = filled({}, {}, kStrong);
    EXPECT_EQ(form.emailFieldError(), std::nullopt);
    EXPECT_EQ(form.nicknameFieldError(), std::nullopt);
    EXPECT_FALSE(form.valid());
    form.email = QStringLiteral("anna@example.com");
    EXPECT_FALSE(form.valid());
    form.nickname = QStringLiteral("anna");
    EXPECT_TRUE(form.valid());
}

TEST(RegisterForm, FieldsShowTheirRulesMessageOnceTyped) {
    // "anna@" lacks a domain and "1anna" begins with a digit. Both are long enough to count as
    // typed, so the messages are due at once.
    const RegisterForm form = filled(QStringLiteral("anna@"), QStringLiteral("1anna"), QString());
    EXPECT_EQ(form.emailFieldError(), emailError(QStringLiteral("anna@")));
    EXPECT_TRUE(form.emailFieldError().has_value());
    EXPECT_EQ(form.nicknameFieldError(), L::mustStartWithALetter());
    // Blanks are typed text: the field shows the rule for an empty address.
    EXPECT_EQ(filled(QStringLiteral("  "), {}, {}).emailFieldError(), L::enterAnEmail());
}

// The character classes themselves are table-tested with the validation rules.
TEST(RegisterForm, PasswordStrengthDecides) {
    struct Row {
        const char* name;
        QString password;
        bool valid;
    };
    const Row rows[] = {
        {"eleven code points", QStringLiteral("Abcdefgh1!x"), false},
        {"twelve with a special character", QStringLiteral("Abcdefgh1!x!"), true},
        // U+1F600 is one code point (two UTF-16 units) and a special character.
        {"astral character counts once", QStringLiteral("Abcdefgh1xy") + QString::fromUcs4(U"\U0001F600"), true},
        {"ten plus one astral", QStringLiteral("Abcdefgh1x") + QString::fromUcs4(U"\U0001F600"), false},
    };
    // Email and nickname are valid in all rows, which leaves the password to decide. Counting
    // UTF-16 units would wrongly accept the last row: ten characters plus one astral character
    // make 12 units but 11 code points.
    for (const Row& row : rows) {
        const RegisterForm form = filled(QStringLiteral("anna@example.com"), QStringLiteral("anna"), row.password);
        EXPECT_EQ(form.valid(), row.valid) << row.name;
        EXPECT_EQ(form.checks().size(), 5u) << row.name;
    }
}

// After giveUp() the form is neither busy nor able to submit, so canSubmit() cannot be derived
// from busy alone. The timeout text also resists withdrawal until settle() reports the end of the
// first request.
TEST(RegisterForm, ARunningRequestBlocksASecondOneEvenAfterTheScreenStoppedWaiting) {
    RegisterForm form = filled(QStringLiteral("anna@example.com"), QStringLiteral("anna"), kStrong);
    ASSERT_TRUE(form.canSubmit());
    form.begin();
    EXPECT_FALSE(form.canSubmit());
    form.markSlow();
    EXPECT_TRUE(form.slow);

    form.giveUp();
    EXPECT_FALSE(form.busy);
    EXPECT_FALSE(form.slow);
    EXPECT_EQ(form.errorText, L::regTimeout());
    EXPECT_FALSE(form.canSubmit()) << "the first request is still running";
    EXPECT_FALSE(form.withdrawFailure()) << "the notice says why the button waits";
    EXPECT_EQ(form.errorText, L::regTimeout());

    form.settle();
    EXPECT_TRUE(form.canSubmit());
    EXPECT_TRUE(form.withdrawFailure());
}

TEST(RegisterForm, SlowIsOnlyShownWhileWaiting) {
    // No begin() came first, so markSlow() must leave the flag unset; otherwise a notice could
    // appear with nothing to wait for.
    RegisterForm form;
    form.markSlow();
    EXPECT_FALSE(form.slow);
}

TEST(RegisterForm, FailuresBecomeTheirTextAndATakenOneOffersToSignIn) {
    struct Row {
        const char* name;
        std::exception_ptr error;
        QString text;
        std::optional<QString> identifier;
    };
    const QString email = QStringLiteral("anna@example.com");
    const QString nick = QStringLiteral("anna");
    auto api = [](v1::ErrorCode code, const char* message) {
        return std::make_exception_ptr(ZunoApiError(int(code), QString::fromUtf8(message)));
    };
    const auto internal = api(v1::ERROR_CODE_INTERNAL, "boom");
    const auto closed = std::make_exception_ptr(StateError(QStringLiteral("соединение закрыто")));
    // A conflict is sorted by what its message says is taken. The row with "myemail" shows that
    // finding "email" somewhere in the text is not enough: the nickname is what was taken. A
    // conflict about something else gets the general text and no identifier.
    const Row rows[] = {
        {"email taken", api(v1::ERROR_CODE_CONFLICT, "email уже занят"), L::regTakenHint(L::thisEmailIsAlreadyRegistered()),
         email},
        {"nickname taken", api(v1::ERROR_CODE_CONFLICT, "username уже занят"),
         L::regTakenHint(L::thisNicknameIsAlreadyTaken()), nick},
        {"nickname with 'email' in it taken", api(v1::ERROR_CODE_CONFLICT, "username myemail уже занят"),
         L::regTakenHint(L::thisNicknameIsAlreadyTaken()), nick},
        {"other conflict", api(v1::ERROR_CODE_CONFLICT, "чат уже занят"),
         friendlyError(api(v1::ERROR_CODE_CONFLICT, "чат уже занят")), std::nullopt},
        {"server fault", internal, L::errServiceUnavailable(), std::nullopt},
        {"connection closed", closed, friendlyError(closed), std::nullopt},
    };
    for (const Row& row : rows) {
        RegisterForm form = filled(email, nick, kStrong);
        form.begin();
        form.markSlow();
        form.fail(row.error, email, nick);
        EXPECT_EQ(form.errorText, row.text) << row.name;
        EXPECT_EQ(form.signInIdentifier, row.identifier) << row.name;
        EXPECT_FALSE(form.busy) << row.name;
        EXPECT_FALSE(form.slow) << row.name;

        // Any edit withdraws the failure and its offer.
        EXPECT_TRUE(form.withdrawFailure()) << row.name;
        EXPECT_EQ(form.errorText, std::nullopt) << row.name;
        EXPECT_EQ(form.signInIdentifier, std::nullopt) << row.name;
        // The return value tells whether there was something to remove, so a second call in a row
        // yields false.
        EXPECT_FALSE(form.withdrawFailure()) << row.name;
    }
}
