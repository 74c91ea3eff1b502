/*
 * Runs the registration page from typing to sign-in. Each edit goes into the form, then into the
 * stored draft, and refresh redraws the widgets from the form, so handlers change the form first
 * and call refresh afterwards. _submit sends a request through runRegistration, which does not
 * depend on the page, and waits for it in two stages: with a time limit, then without one. The
 * page can be closed by a finished request, by the session becoming signed in or by the offer to
 * sign in with a taken name; all three go through _close, which acts once.
 */
#include "screens/auth/register_screen.h"

#include "core/logging.h"

#include "kit/buttons.h"
#include "kit/clamped_label.h"
#include "core/completer.h"
#include "kit/fields.h"
#include "kit/icons.h"
#include "kit/navigator.h"
#include "kit/theme.h"
#include "l10n/texts_sign_in.h"
#include "store/auth_draft.h"
#include "session/friendly_error.h"
#include "session/session.h"
#include "ui/auth_font.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPointer>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <chrono>


namespace zuno {

namespace {

using kit::ColorRole;
using kit::TextStyle;

// The screen's own limit on waiting, apart from the connection's limits.
struct RegistrationTimedOut {};

// Runs one registration to its end whatever happens to the screen: the screen
// may stop waiting (or be gone) long before the server answers.
QCoro::Task<> runRegistration(ZunoSession* session, QString email, QString password, QString serverUrl,
                              QString nickname, core::Completer<bool> done) {
    // The strings are parameters by value, so the coroutine frame owns them after the caller is
    // gone; the session is only a pointer and has to outlive the request.
    try {
        AuthenticateOptions options;
        options.username = nickname;
        options.displayName = nickname;
        options.register_ = true;
        co_await session->authenticate(email, password, serverUrl, options);
        // Signed in: the half-typed forms have served their purpose, even when
        // the answer came after the screen stopped waiting.
        AuthDraft::I().clear();
        done.complete(true);
    } catch (...) {
        // Nobody awaits this task, so an exception can reach _submit only through the completer.
        done.fail(std::current_exception());
    }
}

kit::ClampedLabel* centredNote(TextStyle style, ColorRole role, QWidget* parent) {
    auto* label = new kit::ClampedLabel(parent);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    kit::setTextStyle(label, style);
    kit::setTextColor(label, role);
    return label;
}

} // namespace

RegisterScreen::RegisterScreen(ZunoSession& session, QWidget* parent) : kit::Page(QString(), parent), _session(session) {
    setObjectName(QStringLiteral("registerScreen"));
    _build();
    // Comes before the connections: a textChanged fired while the e-mail is filled in would run
    // _saveDraft with a still empty nickname and password and overwrite the draft being restored.
    _restoreDraft();
    _applyTexts();
    refresh();

    connect(_email, &kit::TextField::textChanged, this, [this](const QString& text) {
        _form.email = text;
        _saveDraft();
    });
    connect(_nickname, &kit::TextField::textChanged, this, [this](const QString& text) {
        _form.nickname = text;
        _saveDraft();
    });
    connect(_password, &kit::TextField::textChanged, this, [this](const QString& text) {
        _form.password = text;
        // The message quotes the requirements the old text missed, so it goes before _saveDraft
        // redraws the field.
        _form.passwordError.reset();
        _saveDraft();
    });
    // "Next" moves on; Enter in the password field registers.
    connect(_email, &kit::TextField::submitted, this, [this] { _nickname->setFocus(Qt::TabFocusReason); });
    connect(_nickname, &kit::TextField::submitted, this, [this] { _password->setFocus(Qt::TabFocusReason); });
    connect(_password, &kit::TextField::submitted, this, &RegisterScreen::_submitByEnter);
    connect(_submitButton, &QPushButton::clicked, this, &RegisterScreen::_startSubmit);
    connect(_signInButton, &QPushButton::clicked, this, &RegisterScreen::_signInWithTaken);
    connect(&_session, &ZunoSession::changed, this, &RegisterScreen::_onSessionChanged);
    // Both calls are needed: _applyTexts sets the fixed labels, while the checklist rows and the
    // eye's tooltip get their wording in refresh.
    connect(&localeNotifier(), &LocaleNotifier::changed, this, [this] {
        _applyTexts();
        refresh();
    });
}

// The listener goes with the QObject connection, the slow timer with its handle.
RegisterScreen::~RegisterScreen() = default;

void RegisterScreen::_build() {
    auto* column = new kit::CenteredColumn(420, {24, 24, 24, 32});
    column->setObjectName(QStringLiteral("registerColumn"));
    // Holds the column at its full width: it would otherwise follow its widest
    // text and jump whenever a field's hint gives way to a shorter error.
    column->column()->addSpacerItem(new QSpacerItem(420, 0, QSizePolicy::Preferred, QSizePolicy::Fixed));
    const QFont inputFont = authInputStyle();

    _email = new kit::TextField;
    _email->setObjectName(QStringLiteral("registerEmail"));
    _email->editor()->setObjectName(QStringLiteral("registerEmailInput"));
    _email->setPrefixIcon(QStringLiteral("alternate_email"));
    _email->setTextFont(inputFont);
    _email->editor()->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    column->addWidget(_email);

    _nickname = new kit::TextField;
    _nickname->setObjectName(QStringLiteral("registerNickname"));
    _nickname->editor()->setObjectName(QStringLiteral("registerNicknameInput"));
    _nickname->setPrefixIcon(QStringLiteral("badge"));
    _nickname->setTextFont(inputFont);
    _nickname->editor()->setInputMethodHints(Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
    column->addWidget(_nickname);

    _password = new kit::TextField;
    _password->setObjectName(QStringLiteral("registerPassword"));
    _password->editor()->setObjectName(QStringLiteral("registerPasswordInput"));
    _password->setPrefixIcon(QStringLiteral("lock"));
    _password->setTextFont(inputFont);
    _password->setObscured(true);
    _eye = new kit::IconButton(QString(), QString());
    _eye->setObjectName(QStringLiteral("registerPasswordToggle"));
    _password->setSuffixWidget(_eye);
    connect(_eye, &QToolButton::clicked, this, [this] {
        _password->setObscured(!_password->isObscured());
        refresh();
    });
    column->addWidget(_password);

    // The password requirements, one row each, straight under the field.
    auto* checks = new QWidget;
    checks->setObjectName(QStringLiteral("registerChecks"));
    auto* checksColumn = new QVBoxLayout(checks);
    checksColumn->setContentsMargins(16, 0, 16, 4);
    checksColumn->setSpacing(6);
    // One row per check, in the order of checks(), because refresh pairs rows and checks by index.
    // The count is taken while the form is still empty.
    for (int i = 0; i < int(_form.checks().size()); ++i) {
        auto* row = new QWidget(checks);
        row->setObjectName(QStringLiteral("registerCheck%1").arg(i));
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(8);
        auto* icon = new kit::IconView(QString(), 18, row);
        auto* label = kit::makeLabel(QString(), TextStyle::bodySmall, ColorRole::onSurface, row);
        label->setWordWrap(true);
        h->addWidget(icon, 0, Qt::AlignVCenter);
        h->addWidget(label, 1);
        checksColumn->addWidget(row);
        _checkRows.push_back({row, icon, label});
    }
    column->addWidget(checks);
    column->addSpacing(4);

    _submitButton = new kit::Button(kit::ButtonVariant::filled, QString());
    _submitButton->setObjectName(QStringLiteral("registerSubmit"));
    column->addWidget(_submitButton);

    _slowLabel = centredNote(TextStyle::bodySmall, ColorRole::onSurfaceVariant, nullptr);
    _slowLabel->setObjectName(QStringLiteral("registerSlow"));
    column->addWidget(_slowLabel);

    _errorLabel = centredNote(TextStyle::bodyMedium, ColorRole::error, nullptr);
    _errorLabel->setObjectName(QStringLiteral("registerError"));
    column->addWidget(_errorLabel);

    _signInButton = new kit::Button(kit::ButtonVariant::text, QString());
    _signInButton->setObjectName(QStringLiteral("registerSignInWithThese"));
    _signInButton->setIconName(QStringLiteral("login"), 18);
    column->addWidget(_signInButton, 0, Qt::AlignHCenter);
    // Takes the spare height, so wrapped texts get the height their width needs.
    column->column()->addStretch(1);

    setBody(column);
    setTabOrder(_email->editor(), _nickname->editor());
    setTabOrder(_nickname->editor(), _password->editor());
    setTabOrder(_password->editor(), _eye);
    setTabOrder(_eye, _submitButton);
}

void RegisterScreen::_applyTexts() {
    appBar()->setTitle(L::regTitle());
    _email->setLabel(L::fieldEmail());
    _nickname->setLabel(L::fieldUsername());
    _nickname->setHelperText(L::regUsernameHint(), 10);
    _password->setLabel(L::fieldPassword());
    _submitButton->setLabel(L::loginCreate());
    _slowLabel->setText(L::regSlow());
    _signInButton->setLabel(L::regSignInWithThese());
}

void RegisterScreen::refresh() {
    const bool busy = _form.busy;

    _email->setErrorText(_form.emailFieldError());
    _nickname->setErrorText(_form.nicknameFieldError());
    _password->setErrorText(_form.passwordError, int(_form.checks().size()));
    // Locked only while the screen waits: after the time limit busy is false and the fields accept
    // edits again, though the request may still run.
    for (auto* field : {_email, _nickname, _password})
        field->setEnabled(!busy);

    const bool obscured = _password->isObscured();
    _eye->setIconName(obscured ? QStringLiteral("visibility") : QStringLiteral("visibility_off"));
    _eye->setToolTip(obscured ? L::regShowPassword() : L::regHidePassword());
    _eye->setAccessibleName(_eye->toolTip());

    const auto checks = _form.checks();
    for (int i = 0; i < _checkRows.size() && i < int(checks.size()); ++i) {
        const CheckRow& row = _checkRows[i];
        const PasswordCheck& check = checks[size_t(i)];
        row.icon->setName(check.ok ? QStringLiteral("check_circle_outline") : QStringLiteral("radio_button_unchecked"));
        if (check.ok)
            row.icon->setColor(kit::colors::green600);
        else
            row.icon->setColorRole(int(ColorRole::onSurfaceVariant));
        row.label->setText(check.label);
        row.row->setAccessibleName(check.label + QStringLiteral(". ") +
                                   (check.ok ? L::regRequirementMet() : L::regRequirementUnmet()));
        row.row->setProperty("met", check.ok);
    }

    _submitButton->setBusy(busy);
    // Not simply the opposite of busy: an invalid form and a request that outlived the time limit
    // also keep the button disabled.
    _submitButton->setEnabled(_form.canSubmit());

    _slowLabel->setVisible(busy && _form.slow);
    _errorLabel->setText(_form.errorText.value_or(QString()));
    _errorLabel->setVisible(_form.errorText.has_value());
    _signInButton->setVisible(_form.signInIdentifier.has_value());
}

void RegisterScreen::_saveDraft() {
    AuthDraft& draft = AuthDraft::I();
    draft.registerEmail = _form.email;
    draft.registerNickname = _form.nickname;
    draft.registerPassword = _form.password;
    draft.persistNonSecrets();
    // The result is not needed: the field errors, the checklist and the button depend on the text
    // just typed, so refresh runs in any case.
    _form.withdrawFailure();
    refresh();
}

void RegisterScreen::_restoreDraft() {
    AuthDraft& draft = AuthDraft::I();
    draft.load();
    // Filled before the change handlers are connected: nothing to save yet.
    if (_email->text().isEmpty())
        _email->setText(draft.registerEmail);
    if (_nickname->text().isEmpty())
        _nickname->setText(draft.registerNickname);
    if (_password->text().isEmpty())
        _password->setText(draft.registerPassword);
    // Copied back by hand because no change handler is connected yet; without this the form would
    // stay empty under filled fields.
    _form.email = _email->text();
    _form.nickname = _nickname->text();
    _form.password = _password->text();
}

void RegisterScreen::_onSessionChanged() {
    // An account alone is not enough: a session that still asks for authentication leaves the page
    // open.
    if (_session.account() && _session.state() != SessionState::authRequired)
        _close(std::nullopt);
}

void RegisterScreen::_close(std::optional<QString> result) {
    auto* nav = kit::Navigator::of(this);
    // A page that is covered by another, or on no navigator, stays as it is and can still be
    // closed later, because closed is not set yet.
    if (_form.closed || !nav || !nav->isCurrent(this))
        return;
    // Set before popPage, so a second call, from the session signal or from _submit, returns at
    // the guard above.
    _form.closed = true;
    _slowTimer.reset();
    // The caller gets a QString only for a chosen identifier; an empty any stands for the other
    // ways this method is used.
    nav->popPage(this, result ? std::any(*result) : std::any());
}

void RegisterScreen::_signInWithTaken() {
    if (!_form.signInIdentifier)
        return;
    const QString identifier = *_form.signInIdentifier;
    AuthDraft::I().loginIdentifier = identifier;
    AuthDraft::I().persistNonSecrets();
    _close(identifier);
}

void RegisterScreen::_submitByEnter() {
    // While a request runs, _submit returns at its own check, so Enter then does nothing and moves
    // no caret.
    if (_form.canSubmit() || _form.busy || _form.requestRunning) {
        _startSubmit();
        return;
    }
    // Enter on a form that cannot go says why instead of doing nothing: the
    // field to fix takes the caret, and a weak password gets the checklist's words.
    switch (_form.firstInvalid()) {
    // An empty field gets the caret without a message, since emailFieldError says nothing about
    // empty text.
    case RegisterForm::Field::email: _email->setFocus(Qt::OtherFocusReason); break;
    case RegisterForm::Field::nickname: _nickname->setFocus(Qt::OtherFocusReason); break;
    case RegisterForm::Field::password:
        _form.passwordError = _form.unmetRequirements();
        refresh();
        break;
    // Not reached after the check above: a form that is neither busy nor running fails canSubmit
    // only by being invalid, and valid and firstInvalid test the same three rules.
    case RegisterForm::Field::none: break;
    }
}

// The coroutine runs up to its first suspension within this call and goes on by itself after the
// task object is dropped.
void RegisterScreen::_startSubmit() {
    // Nobody waits for the registration; it reports back through the form.
    [[maybe_unused]] auto task = _submit();
}

QCoro::Task<> RegisterScreen::_submit() {
    if (!_form.canSubmit())
        co_return;
    _form.begin();
    refresh();

    // Copied before the first wait: the user may edit the fields after the time limit, and fail
    // must name what was sent.
    const QString email = _form.sentEmail();
    const QString nickname = _form.sentNickname();
    // Taken before the first suspension; after each one the page may be gone, and members may be
    // used only while this still holds.
    const auto alive = _life.watch();
    // Fires after 8 seconds, well inside the 30-second limit; dropping the handle cancels it, so
    // the callback needs no check of its own.
    _slowTimer = core::Clock::I().singleShot(RegisterForm::kSlowAfterMs, [this] {
        _form.markSlow();
        refresh();
    });

    const LoginServer server = registrationServer(_session);
    if (server.refusal) {
        // The password would travel in clear: nothing is sent.
        _slowTimer.reset();
        // begin has already marked the form as busy and running; settle ends the second and the
        // assignment to busy the first, or the button would stay disabled.
        _form.settle();
        _form.errorText = server.refusal;
        _form.busy = false;
        refresh();
        co_return;
    }
    // Both coroutines use this completer, so the result can still be delivered when the screen has
    // stopped waiting.
    core::Completer<bool> done;
    // Runs on its own: the screen's time limit does not cancel the request.
    [[maybe_unused]] auto request = runRegistration(&_session, email, _form.password, server.url, nickname, done);

    std::exception_ptr failure;
    // The outcome is only noted in the handlers, because C++ allows no co_await inside a catch
    // block and the time-out has to wait again.
    bool timedOut = false;
    try {
        // The time-out has a type of its own, so an error raised by the connection, even a
        // time-out there, counts as a failure and not as the screen giving up.
        co_await done.wait(std::chrono::milliseconds(RegisterForm::kGiveUpAfterMs),
                           [] { return std::make_exception_ptr(RegistrationTimedOut{}); });
    } catch (const RegistrationTimedOut&) {
        timedOut = true;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive)
        co_return;

    if (timedOut) {
        qCInfo(lcScreens) << "no answer to the registration in" << RegisterForm::kGiveUpAfterMs / 1000 << "s";
        _slowTimer.reset();
        _form.giveUp();
        refresh();
        // The request goes on; until it settles the button stays disabled. A
        // late success closes the screen through the session; a late failure
        // is shown like any other.
        try {
            co_await done.wait();
        } catch (...) {
            failure = std::current_exception();
        }
        if (!alive)
            co_return;
    }

    _slowTimer.reset();
    _form.settle();
    if (!failure) {
        _close(std::nullopt);
    } else if (!_form.closed) {
        qCInfo(lcScreens) << "registration failed:" << friendlyError(failure);
        _form.fail(failure, email, nickname);
    }
    // After a success with an account busy stays true, so the form cannot be sent again while the
    // page is leaving; without an account it is unlocked.
    if (!_form.closed && !_session.account())
        _form.busy = false;
    refresh();
}

} // namespace zuno
