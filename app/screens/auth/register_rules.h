#pragma once

#include "domain/validation.h"
#include "screens/auth/login_rules.h"

#include <QString>

#include <exception>
#include <optional>
#include <vector>

namespace zuno {

class ZunoSession;

// The registration form's state and rules, apart from any window: what each
// field shows, when the form may be sent, and how each outcome of a
// registration request changes what the screen shows.
class RegisterForm {
public:
    static constexpr qint64 kSlowAfterMs = 8'000;
    static constexpr qint64 kGiveUpAfterMs = 30'000;

    QString email;
    QString nickname;
    QString password;

    bool busy = false;
    bool slow = false;
    bool closed = false;
    // A request has been sent and has not settled. It outlives `busy` when the
    // screen stops waiting after kGiveUpAfterMs: the request runs on, and a
    // second registration must not start beside it.
    bool requestRunning = false;
    std::optional<QString> errorText;
    std::optional<QString> signInIdentifier;

    // The fields' messages: none while a field is empty.
    std::optional<QString> emailFieldError() const;
    std::optional<QString> nicknameFieldError() const;
    std::vector<PasswordCheck> checks() const { return passwordChecks(password); }

    // Set when Enter was pressed on a password that does not meet the
    // checklist: the unmet requirements in the checklist's words.
    // The next edit of the password takes it away.
    std::optional<QString> passwordError;

    // All three fields pass their rules (an empty field does not).
    bool valid() const;
    // The first field that keeps the form from being sent, in screen order.
    enum class Field { none, email, nickname, password };
    Field firstInvalid() const;
    // The unmet requirements' labels joined by " · "; none when the password is strong.
    std::optional<QString> unmetRequirements() const;
    bool canSubmit() const { return !busy && !requestRunning && valid(); }

    QString sentEmail() const { return email.trimmed(); }
    QString sentNickname() const { return normalizeNickname(nickname); }

    // Any edit withdraws the last failure and its sign-in offer (not the
    // time-out notice of a request still running); true when something went.
    bool withdrawFailure();

    // A request is sent.
    void begin();
    // The slow timer fired; only a waiting form shows it.
    void markSlow();
    // The screen stopped waiting; the request itself goes on.
    void giveUp();
    // The request failed (and so has ended). `sentEmail` and `sentNickname` are what it carried.
    void fail(std::exception_ptr error, const QString& sentEmail, const QString& sentNickname);
    // The request ended, either way.
    void settle();
};

// Where a registration goes: the developer override, else the stored sign-in's
// server, else the first built-in endpoint. A stored sign-in without endpoints
// counts as none (an empty address cannot be connected to).
// Where a registration goes: as for signing in, and refused on the same grounds.
LoginServer registrationServer(const ZunoSession& session);

} // namespace zuno
