#include "store/auth_draft.h"

#include "core/preferences.h"

namespace zuno {

AuthDraft& AuthDraft::I() {
    static AuthDraft draft;
    return draft;
}

void AuthDraft::load() {
    auto& prefs = core::Preferences::I();
    registerEmail = prefs.getString(QString::fromLatin1(kRegisterEmailKey)).value_or(QString());
    registerNickname = prefs.getString(QString::fromLatin1(kRegisterNicknameKey)).value_or(QString());
    loginIdentifier = prefs.getString(QString::fromLatin1(kLoginIdentifierKey)).value_or(QString());
}

void AuthDraft::persistNonSecrets() const {
    auto& prefs = core::Preferences::I();
    prefs.setString(QString::fromLatin1(kRegisterEmailKey), registerEmail);
    prefs.setString(QString::fromLatin1(kRegisterNicknameKey), registerNickname);
    prefs.setString(QString::fromLatin1(kLoginIdentifierKey), loginIdentifier);
}

void AuthDraft::clear() {
    registerEmail.clear();
    registerNickname.clear();
    registerPassword.clear();
    loginIdentifier.clear();
    loginPassword.clear();
    auto& prefs = core::Preferences::I();
    prefs.remove(QString::fromLatin1(kRegisterEmailKey));
    prefs.remove(QString::fromLatin1(kRegisterNicknameKey));
    prefs.remove(QString::fromLatin1(kLoginIdentifierKey));
}

} // namespace zuno
