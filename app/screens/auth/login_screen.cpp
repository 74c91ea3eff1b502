#include "screens/auth/login_screen.h"

#include "core/logging.h"

#include "kit/app_bar.h"
#include "kit/buttons.h"
#include "kit/fields.h"
#include "kit/navigator.h"
#include "kit/theme.h"
#include "l10n/texts_sign_in.h"
#include "screens/auth/login_rules.h"
#include "screens/auth/qr_login_screen.h"
#include "screens/auth/recovery_screen.h"
#include "screens/auth/register_screen.h"
#include "store/auth_draft.h"
#include "store/dev_server.h"
#include "session/session.h"
#include "ui/auth_font.h"
#include "ui/qr_code.h"

#include <QHBoxLayout>
#include <QApplication>
#include <QLabel>
#include <QLoggingCategory>
#include <QVBoxLayout>


namespace zuno {

namespace {

constexpr int kAppIconSide = 72;
constexpr int kFormMaxWidth = 420;

} // namespace

LoginScreen::LoginScreen(ZunoSession& session, QWidget* parent)
    : QWidget(parent), _session(session), _serverUrl(ZunoSession::defaultEndpoints().first()) {
    setObjectName(QStringLiteral("loginScreen"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* column = new kit::CenteredColumn(kFormMaxWidth, {24, 48, 24, 24});
    column->setObjectName(QStringLiteral("loginColumn"));
    outer->addWidget(column);
    _form = column->column()->parentWidget();

    auto* icon = new QLabel;
    icon->setObjectName(QStringLiteral("loginAppIcon"));
    icon->setPixmap(appIconPixmap(kAppIconSide, devicePixelRatioF()));
    icon->setFixedSize(kAppIconSide, kAppIconSide);
    icon->setAccessibleName(QString()); // decoration: the heading below names the app
    column->addWidget(icon, 0, Qt::AlignHCenter);

    auto* product = kit::makeLabel(QStringLiteral("Zuno"), kit::TextStyle::headlineMedium, kit::ColorRole::onSurface);
    product->setObjectName(QStringLiteral("loginProduct"));
    product->setProperty("kitText", QVariant());
    QFont heading = kit::theme().font(kit::TextStyle::headlineMedium);
    heading.setWeight(QFont::Bold);
    product->setFont(heading);
    product->setAlignment(Qt::AlignHCenter);
    column->addWidget(product);

    auto* title = kit::makeLabel(L::loginTitle(), kit::TextStyle::bodyMedium, kit::ColorRole::onSurfaceVariant);
    title->setObjectName(QStringLiteral("loginTitle"));
    title->setAlignment(Qt::AlignHCenter);
    column->addWidget(title);
    if (_session.storedSignInOutOfReach()) {
        // Said here, where the user would otherwise sign in again without knowing why.
        auto* kept = kit::makeLabel(L::storedSignInOutOfReach(), kit::TextStyle::bodyMedium, kit::ColorRole::error);
        kept->setObjectName(QStringLiteral("loginStoredSignInOutOfReach"));
        kept->setAlignment(Qt::AlignHCenter);
        kept->setWordWrap(true);
        column->addSpacing(8);
        column->addWidget(kept);
    }
    column->addSpacing(12);

    _identifier = new kit::TextField;
    _identifier->setObjectName(QStringLiteral("loginIdentifier"));
    _identifier->setLabel(L::loginEmailOrNickname());
    _identifier->setPrefixIcon(QStringLiteral("alternate_email"));
    _identifier->setTextFont(authInputStyle());
    _identifier->editor()->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    column->addWidget(_identifier);

    _password = new kit::TextField;
    _password->setObjectName(QStringLiteral("loginPassword"));
    _password->setLabel(L::fieldPassword());
    _password->setPrefixIcon(QStringLiteral("lock"));
    _password->setTextFont(authInputStyle());
    _password->setObscured(true);
    _eye = _password->addObscureToggle(L::regShowPassword(), L::regHidePassword());
    _eye->setObjectName(QStringLiteral("loginPasswordEye"));
    column->addWidget(_password);

    _forgot = new kit::Button(kit::ButtonVariant::text, L::loginForgot());
    _forgot->setObjectName(QStringLiteral("loginForgot"));
    column->addWidget(_forgot, 0, Qt::AlignRight);

    _submitButton = new kit::Button(kit::ButtonVariant::filled, L::loginBtn());
    _submitButton->setObjectName(QStringLiteral("loginSubmit"));
    column->addWidget(_submitButton);

    _create = new kit::Button(kit::ButtonVariant::text, L::loginCreate());
    _create->setObjectName(QStringLiteral("loginCreate"));
    column->addWidget(_create, 0, Qt::AlignHCenter);

    _byQr = new kit::Button(kit::ButtonVariant::text, L::loginByQr());
    _byQr->setObjectName(QStringLiteral("loginByQr"));
    _byQr->setIconName(QStringLiteral("qr_code"));
    column->addWidget(_byQr, 0, Qt::AlignHCenter);

    _error = kit::makeLabel(QString(), kit::TextStyle::bodyMedium, kit::ColorRole::error);
    _error->setObjectName(QStringLiteral("loginError"));
    _error->setAlignment(Qt::AlignHCenter);
    _error->setWordWrap(true);
    column->addWidget(_error);
    column->column()->addStretch(1);

    // Before the fields report edits: filling one must not save the other's empty text.
    _restoreDraft();

    connect(_identifier, &kit::TextField::textChanged, this, [this] {
        if (_identifierError) {
            _identifierError.reset();
            _refresh();
        }
        _saveDraft();
    });
    // Editing the password keeps the line under the buttons until the next submit.
    connect(_password, &kit::TextField::textChanged, this, [this] { _saveDraft(); });
    // Enter in the identifier moves on; in the password it signs in.
    connect(_identifier, &kit::TextField::submitted, this, [this] { _password->editor()->setFocus(Qt::TabFocusReason); });
    connect(_password, &kit::TextField::submitted, this, [this] { _submit(); }); // not awaited: state shows it
    connect(_submitButton, &QPushButton::clicked, this, [this] { _submit(); });
    connect(_create, &QPushButton::clicked, this, [this] { _register(); });
    connect(_byQr, &QPushButton::clicked, this, [this] { _qrLogin(); });
    connect(_forgot, &QPushButton::clicked, this, [this] { _recover(); });

    _refresh();
    _resolveServer(); // not awaited: a submit waits for it
}

LoginScreen::~LoginScreen() { _life.end(); }

void LoginScreen::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    QWidget* focused = QApplication::focusWidget();
    if (!focused || !isAncestorOf(focused))
        _identifier->editor()->setFocus(Qt::OtherFocusReason);
}

void LoginScreen::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // The form takes its full 420 whenever the window has room, not just what its texts need.
    _form->setMinimumWidth(qBound(0, width() - 2 * 24, kFormMaxWidth));
}

QCoro::Task<> LoginScreen::_resolveServer() {
    core::Completer<bool> choice;
    _serverChoice = choice;
    const std::optional<QString> devServer = DevServerOverride::load();
    const std::optional<QString> saved = devServer ? std::nullopt : _session.savedServerUrl();
    const LoginServer server = chooseLoginServer(devServer, saved);
    _serverUrl = server.url;
    _serverRefusal = server.refusal;
    choice.complete(true);
    co_return;
}

QCoro::Task<> LoginScreen::_serverChosen() {
    const auto life = _life.watch();
    // A newer choice may start while we wait; wait for that one as well.
    for (;;) {
        core::Completer<bool> choice = _serverChoice;
        if (choice.isCompleted())
            co_return;
        co_await choice.wait();
        if (!life.alive())
            co_return;
    }
}

void LoginScreen::_restoreDraft() {
    AuthDraft& draft = AuthDraft::I();
    draft.load();
    if (_identifier->text().isEmpty() && !draft.loginIdentifier.isEmpty())
        _identifier->setText(draft.loginIdentifier);
    if (_password->text().isEmpty() && !draft.loginPassword.isEmpty())
        _password->setText(draft.loginPassword);
}

void LoginScreen::_saveDraft() {
    AuthDraft& draft = AuthDraft::I();
    draft.loginIdentifier = _identifier->text();
    draft.loginPassword = _password->text(); // memory only
    draft.persistNonSecrets();
}

QCoro::Task<> LoginScreen::_submit() {
    if (_busy)
        co_return;
    const LoginCheck check = checkLoginForm(_identifier->text(), _password->text());
    _identifierError = check.identifierError;
    _errorText = check.errorText;
    if (!check.passes()) {
        _refresh(); // an identifier error brings the caret to its field
        if (!check.identifierError)
            _password->setFocus(Qt::OtherFocusReason); // the password is missing
        co_return;
    }
    _busy = true;
    _refresh();

    const auto life = _life.watch();
    // The password goes nowhere before the server is known: never to the built-in
    // endpoint while an override or a stored server is still being read.
    co_await _serverChosen();
    if (!life.alive())
        co_return;
    if (_serverRefusal) {
        _errorText = _serverRefusal;
        _busy = false;
        _refresh();
        co_return;
    }
    const LoginIdentity identity = loginIdentity(_identifier->text());
    const QString password = _password->text();
    std::exception_ptr failure;
    try {
        AuthenticateOptions options;
        options.nickname = identity.nickname;
        co_await _session.authenticate(identity.email, password, _serverUrl, options);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        // The password is not kept once it has served (its edit saves the drafts, so first).
        if (life.alive())
            _password->setText(QString());
        // The root view may have removed the screen already; the drafts go regardless.
        AuthDraft::I().clear();
        co_return; // stays busy until the root view takes the screen away
    }
    if (!life.alive())
        co_return;
    qCInfo(lcScreens) << "sign-in failed";
    _errorText = loginFailureText(failure);
    _busy = false;
    _refresh(); // the focus goes back where it was
    if (_errorText == L::loginCredentialsError()) {
        // The password is the field to fix: ready to be typed over.
        _password->setFocus(Qt::OtherFocusReason);
        _password->editor()->selectAll();
    }
}

QCoro::Task<> LoginScreen::_register() {
    auto* nav = kit::Navigator::of(this);
    if (!nav || _busy)
        co_return;
    const auto life = _life.watch();
    const std::optional<QString> identifier = co_await nav->push<QString>(new RegisterScreen(_session));
    if (!life.alive())
        co_return;
    if (identifier && !identifier->isEmpty()) {
        _identifier->setText(*identifier); // saves the drafts through textChanged
        AuthDraft::I().loginIdentifier = *identifier;
        AuthDraft::I().persistNonSecrets();
    }
    _resolveServer(); // an override set meanwhile takes effect
}

QCoro::Task<> LoginScreen::_qrLogin() {
    auto* nav = kit::Navigator::of(this);
    if (!nav || _busy)
        co_return;
    const auto life = _life.watch();
    co_await _serverChosen();
    if (!life.alive())
        co_return;
    if (_serverRefusal) { // the new sign-in's tokens would travel the same plain way
        _errorText = _serverRefusal;
        _refresh();
        co_return;
    }
    co_await nav->pushAny(new QrLoginScreen(_session, _serverUrl));
    if (!life.alive())
        co_return;
    _resolveServer();
}

QCoro::Task<> LoginScreen::_recover() {
    if (auto* nav = kit::Navigator::of(this); nav && !_busy)
        co_await nav->pushAny(new RecoveryScreen);
}

void LoginScreen::_refresh() {
    _identifier->setErrorText(_identifierError);
    _error->setText(_errorText.value_or(QString()));
    _error->setVisible(_errorText.has_value());
    for (QWidget* w : std::initializer_list<QWidget*>{_identifier, _password, _eye, _forgot, _submitButton, _create, _byQr})
        w->setEnabled(!_busy);
    _submitButton->setBusy(_busy);
}

} // namespace zuno
