#pragma once

#include "core/server_errors.h"

#include "zuno/v1/envelope.pb.h"

#include <QString>

#include <optional>
#include <vector>

namespace zuno {

// Client-side rules for the sign-in and registration fields. Each rule gives the
// message of the first rule broken, or nothing when the input passes.

struct PasswordCheck {
    QString label;
    bool ok = false;
};

// Trimmed, one leading "@" removed, lower case: the form sent to the server.
QString normalizeNickname(const QString& text);
std::optional<QString> nicknameError(const QString& text);
std::optional<QString> emailError(const QString& text);
// Always five checks: length, upper case, lower case, digit, special character.
std::vector<PasswordCheck> passwordChecks(const QString& password);
bool isPasswordStrong(const QString& password);
bool identifierIsEmail(const QString& text);
std::optional<QString> loginIdentifierError(const QString& text);
// The field message for a server "already taken" conflict, as server_errors classifies it.
QString conflictFieldError(server_errors::ConflictField field);
std::optional<QString> conflictFieldError(v1::ErrorCode code, const QString& serverMessage);

} // namespace zuno
