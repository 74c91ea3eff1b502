/*
 * Turns a server error reply into an exception that keeps both the enumerated code and the number
 * received, and lets the server_errors checks take such an exception directly.
 */
#include "protocol/api_error.h"

namespace zuno {

namespace {
v1::ErrorCode knownOrUnspecified(int raw) {
    return v1::ErrorCode_IsValid(raw) ? v1::ErrorCode(raw) : v1::ERROR_CODE_UNSPECIFIED;
}
} // namespace

ZunoApiError::ZunoApiError(int rawCode, const QString& message)
    : Error(textFor(rawCode, message)), _code(knownOrUnspecified(rawCode)), _raw(rawCode), _message(message) {}

ZunoApiError::ZunoApiError(const v1::Error& error)
    : ZunoApiError(int(error.code()), QString::fromStdString(error.message())) {}

QString ZunoApiError::textFor(int rawCode, const QString& message) {
    // An unknown number reads as the default code, as the decoder sees it.
    const std::string& name = v1::ErrorCode_Name(knownOrUnspecified(rawCode));
    const QString codeText = name.empty() ? QString::number(rawCode) : QString::fromStdString(name);
    return u'[' + codeText + QStringLiteral("] ") + message;
}

} // namespace zuno

namespace zuno::server_errors {

bool isMediaExpired(const ZunoApiError& error) {
    // Picks the overload that takes the text, so this does not recurse; the code plays no part.
    return isMediaExpired(error.message());
}

std::optional<ConflictField> conflictField(const ZunoApiError& error) {
    // Passes code(), not rawCode(), so a number outside the enumeration is judged as
    // ERROR_CODE_UNSPECIFIED together with the message.
    return conflictField(error.code(), error.message());
}

std::optional<InviteProblem> inviteProblem(const ZunoApiError& error) {
    return inviteProblem(error.message());
}

bool isCallUnavailable(const ZunoApiError& error) {
    return isCallUnavailable(error.code(), error.message());
}

} // namespace zuno::server_errors
