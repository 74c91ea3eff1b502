/*
 * Builds a centred column of labels and buttons once, then fills in the texts separately. A single
 * refresh method writes each text that depends on the language, the session or the remembered
 * flag, and it runs at the end of construction, on session changes, on language changes and when
 * the flag is set. The buttons open the profile and device screens or start an asynchronous
 * logout, during which the page itself may be destroyed.
 */
#include "shell/signed_in_page.h"

#include "core/logging.h"
#include "kit/buttons.h"
#include "kit/theme.h"
#include "l10n/l10n.h"
#include "screens/account/devices_screen.h"
#include "screens/account/profile_screen.h"
#include "session/session.h"

#include <QLabel>
#include <QVBoxLayout>

namespace zuno {

namespace {

// The default branch takes in the states not named here, so authRequired, for one, reads as
// offline.
QString stateText(SessionState state) {
    switch (state) {
    case SessionState::online: return L::connectionOnline();
    case SessionState::connecting: return L::connectionConnecting();
    default: return L::connectionOffline();
    }
}

} // namespace

// Only keeps a reference to the session, so the session must outlive the page.
SignedInPage::SignedInPage(ZunoSession& session, qint64 accountId, QWidget* parent)
    : QWidget(parent), _session(session), _accountId(accountId) {
    setObjectName(QStringLiteral("signedInPage"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(32, 32, 32, 32);
    column->setSpacing(12);
    // This stretch of 1 and the closing one of 2 share the free height: with 300 spare pixels, 100
    // go above the column and 200 below, which puts it a little over the middle.
    column->addStretch(1);
    _title = kit::makeLabel(QStringLiteral("Zuno"), kit::TextStyle::headlineMedium, kit::ColorRole::onSurface, this);
    _title->setObjectName(QStringLiteral("signedInProduct"));
    // Texts that can change are left empty here and written by _refresh, so there is one place
    // that sets them. Only the product name is fixed.
    _account = kit::makeLabel({}, kit::TextStyle::titleMedium, kit::ColorRole::onSurface, this);
    _account->setObjectName(QStringLiteral("signedInAccount"));
    _state = kit::makeLabel({}, kit::TextStyle::bodyMedium, kit::ColorRole::onSurfaceVariant, this);
    _state->setObjectName(QStringLiteral("signedInConnection"));
    _notice = kit::makeLabel({}, kit::TextStyle::bodyMedium, kit::ColorRole::error, this);
    _notice->setObjectName(QStringLiteral("signedInNotRemembered"));
    // The notice and the hint may be longer than the page is wide, so they wrap instead of forcing
    // the window wider.
    _notice->setWordWrap(true);
    _hint = kit::makeLabel({}, kit::TextStyle::bodyMedium, kit::ColorRole::onSurfaceVariant, this);
    _hint->setObjectName(QStringLiteral("signedInHint"));
    _hint->setWordWrap(true);
    _signOutButton = new kit::Button(kit::ButtonVariant::tonal, {}, this);
    _signOutButton->setObjectName(QStringLiteral("signedInSignOut"));
    // The order of this list is the order on the page, from top to bottom.
    for (QLabel* label : {_title, _account, _state, _notice, _hint}) {
        label->setAlignment(Qt::AlignHCenter);
        column->addWidget(label);
    }
    // The account screens, until the settings home links to them.
    _profileButton = new kit::Button(kit::ButtonVariant::text, {}, this);
    _profileButton->setObjectName(QStringLiteral("signedInProfile"));
    _devicesButton = new kit::Button(kit::ButtonVariant::text, {}, this);
    _devicesButton->setObjectName(QStringLiteral("signedInDevices"));
    column->addSpacing(12);
    column->addWidget(_profileButton, 0, Qt::AlignHCenter);
    column->addWidget(_devicesButton, 0, Qt::AlignHCenter);
    column->addWidget(_signOutButton, 0, Qt::AlignHCenter);
    column->addStretch(2);

    // The returned task is dropped: the click handler ends at once and the sign-out goes on by
    // itself.
    connect(_signOutButton, &QPushButton::clicked, this, [this] { _signOut(); });
    connect(_profileButton, &QPushButton::clicked, this, [this] { openProfileScreen(this, _session); });
    connect(_devicesButton, &QPushButton::clicked, this, [this] { openDevicesScreen(this, _session); });
    connect(&session, &ZunoSession::changed, this, &SignedInPage::_refresh);
    // A language change reaches the open page through the same refresh, so a text set outside
    // _refresh would stay in the old language.
    connect(&localeNotifier(), &LocaleNotifier::changed, this, &SignedInPage::_refresh);
    // Must come after all labels and buttons exist, since _refresh writes to them without
    // checking.
    _refresh();
}

// May be called at any time after construction, and again with another value: the notice is shown
// or hidden to match.
void SignedInPage::setSignInRemembered(bool remembered) {
    _remembered = remembered;
    _refresh();
}

// Rewrites all changing texts from the current state instead of tracking what changed, so repeated
// calls do no harm.
void SignedInPage::_refresh() {
    const auto& account = _session.account();
    QString name;
    if (account) {
        name = QString::fromStdString(account->display_name());
        const QString username = QString::fromStdString(account->username());
        // Display name "Sales" with username "sales1" gives "Sales (@sales1)". Without a display
        // name the bare "sales1" is used, without a username just "Sales", and with no account the
        // name stays empty.
        if (name.isEmpty())
            name = username;
        else if (!username.isEmpty())
            name += QStringLiteral(" (@%1)").arg(username);
    }
    _account->setText(L::signedInAs(name));
    _state->setText(stateText(_session.state()));
    _notice->setText(L::signInNotRemembered());
    // The text is set even while hidden, so the notice is already in the right language when it
    // appears.
    _notice->setVisible(!_remembered);
    _hint->setText(L::homeComingSoon());
    _signOutButton->setText(L::signOut());
    _profileButton->setText(L::myProfile());
    _devicesButton->setText(L::devices());
}

QCoro::Task<> SignedInPage::_signOut() {
    // Disabled before the first suspension, so a second click cannot start another logout while
    // this one runs.
    _signOutButton->setEnabled(false);
    // Taken before the wait because the page may be deleted during it; after the co_await no
    // member may be touched until this has been checked.
    const auto alive = _life.watch();
    // Always completes locally; the root view then swaps this page for sign-in.
    co_await _session.logout();
    if (alive)
        _signOutButton->setEnabled(true);
}

} // namespace zuno
