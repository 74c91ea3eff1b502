/*
 * Classifies an error reply by its code, its text or both; the texts are compared
 * case-sensitively, and a wording not known here yields no conflict field or invite problem.
 */
#include "core/server_errors.h"


namespace zuno::server_errors {

bool isMediaExpired(const QString& message) {
    return message == QStringView(mediaExpiredText);
}

std::optional<ConflictField> conflictField(v1::ErrorCode code, const QString& message) {
    // "email уже занят" with the conflict code gives email; the same text under another code gives
    // nullopt.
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

bool isCallUnavailable(v1::ErrorCode code, const QString& message) {
    // A conflict counts whatever its text; under other codes the phrase may stand anywhere in the
    // message.
    return code == v1::ERROR_CODE_CONFLICT || message.contains(QStringView(notInCallText));
}

bool showsServerMessage(v1::ErrorCode code) {
    return code != v1::ERROR_CODE_INTERNAL;
}

} // namespace zuno::server_errors
