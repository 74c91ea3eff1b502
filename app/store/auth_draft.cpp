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

namespace {

// Every write syncs the preferences file to disk: only a field that changed is written
// (a password keystroke, or the password emptied after the sign-in, changes none).
void keep(const char* key, const QString& value) {
    auto& prefs = core::Preferences::I();
    const QString name = QString::fromLatin1(key);
    if (prefs.getString(name).value_or(QString()) != value)
        prefs.setString(name, value);
}

void drop(const char* key) {
    auto& prefs = core::Preferences::I();
    const QString name = QString::fromLatin1(key);
    if (prefs.contains(name))
        prefs.remove(name);
}

} // namespace

void AuthDraft::persistNonSecrets() const {
    keep(kRegisterEmailKey, registerEmail);
    keep(kRegisterNicknameKey, registerNickname);
    keep(kLoginIdentifierKey, loginIdentifier);
}

void AuthDraft::clear() {
    registerEmail.clear();
    registerNickname.clear();
    registerPassword.clear();
    loginIdentifier.clear();
    loginPassword.clear();
    drop(kRegisterEmailKey);
    drop(kRegisterNicknameKey);
    drop(kLoginIdentifierKey);
}

} // namespace zuno
