#pragma once

#include <QString>

#include <exception>
#include <optional>

namespace zuno {

// What a submit of the login form finds wrong: the identifier's own message
// on its field, else a missing password on the line under the buttons.
struct LoginCheck {
    std::optional<QString> identifierError;
    std::optional<QString> errorText;
    bool passes() const { return !identifierError && !errorText; }
};
// The identifier as typed (the rule trims it); the password untrimmed, so blanks pass.
LoginCheck checkLoginForm(const QString& identifier, const QString& password);

// How the identifier goes to the server: an e-mail address trimmed with its
// case kept, or a nickname normalised (trimmed, no leading "@", lower case).
struct LoginIdentity {
    std::optional<QString> email;
    std::optional<QString> nickname;
};
LoginIdentity loginIdentity(const QString& identifier);

// The server sign-in talks to: the developer override, else the stored sign-in's
// server, else the first built-in endpoint. Empty texts count as none. A chosen
// address with a plain scheme for another machine is refused, not replaced: the
// password then goes nowhere, and `refusal` says why.
struct LoginServer {
    QString url;
    std::optional<QString> refusal;
};
LoginServer chooseLoginServer(const std::optional<QString>& devOverride, const std::optional<QString>& savedServer);

// The line under the buttons after a failed sign-in.
QString loginFailureText(std::exception_ptr failure);

} // namespace zuno
