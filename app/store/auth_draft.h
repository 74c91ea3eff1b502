#pragma once

#include <QString>

namespace zuno {

// The half-typed sign-in and registration forms, kept for the life of the
// process. Only the non-secret fields ever reach the preferences store.
class AuthDraft {
public:
    static AuthDraft& I();

    QString registerEmail;
    QString registerNickname;
    QString registerPassword; // memory only
    QString loginIdentifier;
    QString loginPassword; // memory only

    // Fills the three non-secret fields from preferences; passwords stay as they are.
    void load();
    void persistNonSecrets() const;
    // Empties all five fields and removes the stored ones.
    void clear();

    static constexpr const char* kRegisterEmailKey = "auth_draft_register_email";
    static constexpr const char* kRegisterNicknameKey = "auth_draft_register_nickname";
    static constexpr const char* kLoginIdentifierKey = "auth_draft_login_identifier";
};

} // namespace zuno
