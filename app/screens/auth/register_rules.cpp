/*
 * Decides what the registration form shows and when it may be sent, without touching a widget. A
 * request moves the form through begin, then either settle and fail, or giveUp first and settle
 * later. Two flags drive this: busy locks the form while the screen waits, and requestRunning
 * blocks a second request until the first has ended.
 */
#include "screens/auth/register_rules.h"

#include "screens/auth/login_rules.h"

#include "l10n/texts_sign_in.h"
#include "protocol/api_error.h"
#include "store/dev_server.h"
#include "session/friendly_error.h"
#include "session/session.h"

namespace zuno {

std::optional<QString> RegisterForm::emailFieldError() const {
    if (email.isEmpty())
        return std::nullopt;
    return emailError(email);
}

std::optional<QString> RegisterForm::nicknameFieldError() const {
    if (nickname.isEmpty())
        return std::nullopt;
    return nicknameError(nickname);
}

bool RegisterForm::valid() const {
    // Asks the rules directly instead of the field messages, which stay silent on an empty field
    // and would let a blank form through.
    return !emailError(email) && !nicknameError(nickname) && isPasswordStrong(password);
}

RegisterForm::Field RegisterForm::firstInvalid() const {
    if (emailError(email))
        return Field::email;
    if (nicknameError(nickname))
        return Field::nickname;
    if (!isPasswordStrong(password))
        return Field::password;
    return Field::none;
}

std::optional<QString> RegisterForm::unmetRequirements() const {
    QStringList unmet;
    for (const PasswordCheck& check : checks())
        if (!check.ok)
            unmet << check.label;
    if (unmet.isEmpty())
        return std::nullopt;
    return unmet.join(QStringLiteral(" · "));
}

bool RegisterForm::withdrawFailure() {
    // The time-out notice says why the button waits; it stays while the request runs.
    if (!errorText || requestRunning)
        return false;
    errorText.reset();
    signInIdentifier.reset();
    return true;
}

void RegisterForm::begin() {
    busy = true;
    slow = false;
    requestRunning = true;
    errorText.reset();
    signInIdentifier.reset();
}

void RegisterForm::markSlow() {
    if (busy)
        slow = true;
}

// Leaves requestRunning set, so canSubmit stays false and withdrawFailure keeps the notice
// although the fields can be edited again.
void RegisterForm::giveUp() {
    errorText = L::regTimeout();
    signInIdentifier.reset();
    busy = false;
    slow = false;
}

void RegisterForm::fail(std::exception_ptr error, const QString& sentEmail, const QString& sentNickname) {
    signInIdentifier.reset();
    // The general message is the fallback: only a conflict replaces it below, and any other
    // exception ends in the empty handler.
    errorText = friendlyError(error);
    try {
        std::rethrow_exception(error);
    } catch (const ZunoApiError& api) {
        if (const auto field = server_errors::conflictField(api)) {
            signInIdentifier = *field == server_errors::ConflictField::email ? sentEmail : sentNickname;
            errorText = L::regTakenHint(conflictFieldError(*field));
        }
    } catch (...) {
    }
    busy = false;
    slow = false;
    requestRunning = false;
}

// Leaves busy alone: after a success the screen keeps the form locked while it closes.
void RegisterForm::settle() {
    requestRunning = false;
    slow = false;
}

LoginServer registrationServer(const ZunoSession& session) {
    return chooseLoginServer(DevServerOverride::load(), session.savedServerUrl());
}

} // namespace zuno
