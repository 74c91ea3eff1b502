/*
 * Sorts server errors into the cases the client handles in its own way, by error code, by message
 * text or by both. The texts are matched exactly, by start and end or by containment, so a
 * reworded server message falls through to no match. The overloads for ZunoApiError only unpack
 * the error and call the text versions, which keeps the rules in one place.
 */
#include "protocol/error_texts.h"

#include "protocol/api_error.h"

namespace zuno::server_errors {

bool isMediaExpired(const QString& message) {
    return message == QStringView(mediaExpiredText);
}

std::optional<ConflictField> conflictField(v1::ErrorCode code, const QString& message) {
    // "email a@b уже занят" gives email; a conflict with another start gives none.
    if (code != v1::ERROR_CODE_CONFLICT || !message.endsWith(u"уже занят"))
        return std::nullopt;
    if (message.startsWith(u"email "))
        return ConflictField::email;
    if (message.startsWith(u"username "))
        return ConflictField::username;
    return std::nullopt;
}

std::optional<InviteProblem> inviteProblem(const QString& message) {
    if (message == QStringView(inviteInvalidText))
        return InviteProblem::invalid;
    if (message == QStringView(inviteExpiredText))
        return InviteProblem::expired;
    if (message == QStringView(inviteUsedUpText) || message == QStringView(inviteUsedUpAltText))
        return InviteProblem::usedUp;
    return std::nullopt;
}

// Either sign is enough: a conflict code counts whatever its text.
bool isCallUnavailable(v1::ErrorCode code, const QString& message) {
    return code == v1::ERROR_CODE_CONFLICT || message.contains(QStringView(notInCallText));
}

bool showsServerMessage(v1::ErrorCode code) {
    return code != v1::ERROR_CODE_INTERNAL;
}

bool isMediaExpired(const ZunoApiError& error) {
    return isMediaExpired(error.message());
}

std::optional<ConflictField> conflictField(const ZunoApiError& error) {
    return conflictField(error.code(), error.message());
}

std::optional<InviteProblem> inviteProblem(const ZunoApiError& error) {
    return inviteProblem(error.message());
}

bool isCallUnavailable(const ZunoApiError& error) {
    return isCallUnavailable(error.code(), error.message());
}

} // namespace zuno::server_errors
