#pragma once

#include "core/life_token.h"
// Result contract: push it with Navigator::push<QString>(new RegisterScreen(session)); it completes with the
// identifier to sign in with (the trimmed e-mail or the normalised nickname) when the server said that one is
// taken and the user chose "sign in with these"; with nothing after a successful registration or a plain back.

#include "kit/app_bar.h"
#include "core/clock.h"
#include "screens/auth/register_rules.h"

#include <QCoro/QCoroTask>

#include <QList>

#include <optional>

class QLabel;

namespace kit {
class Button;
class ClampedLabel;
class IconButton;
class IconView;
class TextField;
} // namespace kit

namespace zuno {

class ZunoSession;

// Creates an account: e-mail, nickname and password, each checked as it is
// typed; registering signs the new account in, and the screen then closes
// itself (also when the sign-in completes some other way).
class RegisterScreen : public kit::Page {
    Q_OBJECT
public:
    explicit RegisterScreen(ZunoSession& session, QWidget* parent = nullptr);
    ~RegisterScreen() override;

    const RegisterForm& form() const { return _form; }

private:
    struct CheckRow {
        QWidget* row;
        kit::IconView* icon;
        QLabel* label;
    };

    void _build();
    void _applyTexts();
    // Brings every child widget in line with the form.
    void refresh();

    void _saveDraft();
    void _restoreDraft();
    void _onSessionChanged();
    void _close(std::optional<QString> result);
    void _signInWithTaken();
    QCoro::Task<> _submit();
    void _startSubmit();
    // Enter in the password field.
    void _submitByEnter();

    ZunoSession& _session;
    RegisterForm _form;
    core::TimerHandle _slowTimer;

    kit::TextField* _email = nullptr;
    kit::TextField* _nickname = nullptr;
    kit::TextField* _password = nullptr;
    kit::IconButton* _eye = nullptr;
    QList<CheckRow> _checkRows;
    kit::Button* _submitButton = nullptr;
    kit::ClampedLabel* _slowLabel = nullptr;
    kit::ClampedLabel* _errorLabel = nullptr;
    kit::Button* _signInButton = nullptr;
    core::LifeToken _life;
};

} // namespace zuno
