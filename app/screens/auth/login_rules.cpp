/*
 * Settles what the sign-in form may send, in which form the identifier goes and to which server,
 * and how a failure reads. LoginScreen checks the form before it splits the identifier, and stops
 * at a server refusal before the password leaves. Nothing here keeps state between calls.
 */
#include "screens/auth/login_rules.h"

#include "l10n/texts_sign_in.h"
#include "protocol/api_error.h"
#include "session/friendly_error.h"
#include "session/session.h"
#include "domain/server_address.h"
#include "domain/validation.h"

namespace zuno {

LoginCheck checkLoginForm(const QString& identifier, const QString& password) {
    LoginCheck check;
    check.identifierError = loginIdentifierError(identifier);
    // The password is judged only once the identifier is fine.
    if (!check.identifierError && password.isEmpty())
        check.errorText = L::enterThePassword();
    return check;
}

LoginIdentity loginIdentity(const QString& identifier) {
    if (identifierIsEmail(identifier))
        return {identifier.trimmed(), std::nullopt};
    return {std::nullopt, normalizeNickname(identifier)};
}

LoginServer chooseLoginServer(const std::optional<QString>& devOverride, const std::optional<QString>& savedServer) {
    QString url = ZunoSession::defaultEndpoints().first();
    // An override of blanks alone, such as "  ", falls through to the saved server.
    if (devOverride && !devOverride->trimmed().isEmpty())
        url = devOverride->trimmed();
    else if (savedServer && !savedServer->isEmpty())
        url = *savedServer;
    return {url, plainServerRefusal(url)};
}

QString loginFailureText(std::exception_ptr failure) {
    try {
        if (failure)
            std::rethrow_exception(failure);
    } catch (const ZunoApiError& e) {
        // LoginScreen compares the result with this very text to decide whether to select the
        // password; other codes and exceptions fall through to friendlyError.
        if (e.code() == v1::ERROR_CODE_UNAUTHORIZED)
            return L::loginCredentialsError();
    } catch (...) {
    }
    return friendlyError(failure);
}

} // namespace zuno
