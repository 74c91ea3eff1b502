#pragma once

#include "core/life_token.h"
#include "core/completer.h"

#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class QLabel;

namespace kit {
class Button;
class IconButton;
class TextField;
} // namespace kit

namespace zuno {

class ZunoSession;

// The sign-in screen: an e-mail address or nickname and a password, against the
// server the developer override, the stored sign-in or the built-in list names.
// The typed identifier survives restarts as a draft, the password only the
// process. Leads to registration, recovery and sign-in by QR code. The root
// view removes it once the session has an account.
class LoginScreen : public QWidget {
    Q_OBJECT
public:
    explicit LoginScreen(ZunoSession& session, QWidget* parent = nullptr);
    ~LoginScreen() override;

    // The server sign-in will use once the current choice has finished.
    const QString& serverUrl() const { return _serverUrl; }
    bool isBusy() const { return _busy; }

protected:
    void resizeEvent(QResizeEvent* e) override;
    // The caret waits in the first field, so a user can type at once.
    void showEvent(QShowEvent* e) override;

private:
    QCoro::Task<> _resolveServer();
    void _restoreDraft();
    void _saveDraft();
    QCoro::Task<> _submit();
    QCoro::Task<> _register();
    QCoro::Task<> _qrLogin();
    QCoro::Task<> _recover();
    // Waits for the server choice that is running, if any.
    QCoro::Task<> _serverChosen();
    void _refresh();

    ZunoSession& _session;
    QWidget* _form;
    kit::TextField* _identifier;
    kit::TextField* _password;
    kit::IconButton* _eye;
    kit::Button* _forgot;
    kit::Button* _submitButton;
    kit::Button* _create;
    kit::Button* _byQr;
    QLabel* _error;

    bool _busy = false;
    std::optional<QString> _errorText;
    std::optional<QString> _identifierError;
    QString _serverUrl;
    std::optional<QString> _serverRefusal; // the chosen server may not be used, and why
    // Completes once the latest server choice has been stored in _serverUrl.
    core::Completer<bool> _serverChoice;
    core::LifeToken _life;
};

} // namespace zuno
