/*
 * Puts the blocked users, the passcode section and the auto-delete section on one page, and
 * redraws only the first of them itself. ZunoSession::changed leads to _refreshBlocked, which
 * compares the session's list with the copy last shown and rebuilds the rows when they differ. An
 * unblock tap goes to the session and touches no row here.
 */
#include "screens/settings/privacy_page.h"

#include "core/logging.h"
#include "kit/buttons.h"
#include "kit/navigator.h"
#include "l10n/texts_settings.h"
#include "l10n/texts_sign_in.h"
#include "screens/settings/auto_delete_section.h"
#include "screens/settings/passcode_section.h"
#include "session/session.h"
#include "store/pin_lock.h"
#include "ui/bottom_inset.h"
#include "ui/reported_action.h"
#include "ui/settings_kit.h"

#include <QVBoxLayout>

#include <algorithm>

namespace zuno {

namespace {

// Compares the names and account ids in order, so the same users in another order count as a
// change. Given both ends, std::equal returns false for lists of different length instead of
// reading past the shorter one.
bool sameBlocked(const std::vector<BlockedUser>& a, const std::vector<BlockedUser>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const BlockedUser& x, const BlockedUser& y) {
        return x.username == y.username && x.accountId == y.accountId;
    });
}

} // namespace

SettingsPrivacyScreen::SettingsPrivacyScreen(ZunoSession& session, PinLock& lock, QWidget* parent)
    : kit::Page(L::privacy(), parent), _session(session) {
    setObjectName(QStringLiteral("privacyPage"));
    auto* list = new SettingsListView({}, QMargins(0, 8, 0, bottomInset(this, 24)));
    list->setObjectName(QStringLiteral("privacyList"));
    list->column()->setSpacing(12);

    auto* blocked = new QWidget;
    blocked->setObjectName(QStringLiteral("privacyBlocked"));
    auto* blockedColumn = new QVBoxLayout(blocked);
    blockedColumn->setContentsMargins(0, 0, 0, 0);
    blockedColumn->setSpacing(0);
    blockedColumn->addWidget(new SettingsSectionLabel(L::privBlacklist()));
    blockedColumn->addWidget(new SettingsNote(L::privBlacklistNote(), {16, 0, 16, 10}));
    auto* rows = new QWidget;
    // The rows have a layout of their own, so _refreshBlocked can empty it without removing the
    // section label or the note.
    _blockedRows = new QVBoxLayout(rows);
    _blockedRows->setContentsMargins(0, 0, 0, 0);
    _blockedRows->setSpacing(0);
    blockedColumn->addWidget(new SettingsCard(rows));
    list->addChild(blocked);

    _pin = new PinSection(lock);
    list->addChild(_pin);
    _autoDelete = new AutoDeleteSection(session);
    list->addChild(_autoDelete);
    list->addChild(new SettingsNote(L::privAutoDeleteNote()));
    setBody(list);

    connect(&_session, &ZunoSession::changed, this, &SettingsPrivacyScreen::_refreshBlocked);
    _refreshBlocked();
}

void SettingsPrivacyScreen::_refreshBlocked() {
    std::vector<BlockedUser> now = _session.blockedMap();
    // The session notifies for much else; the rows are made again only when the list changed.
    if (_blockedBuilt && sameBlocked(now, _shownBlocked))
        return;
    // Without this flag, a first call with nobody blocked would match the empty _shownBlocked and
    // return before making the "no blocked users" row.
    _blockedBuilt = true;
    _shownBlocked = std::move(now);
    // takeAt hands over the layout item but not its widget, so each is disposed of separately; the
    // loop ends when takeAt returns null.
    while (QLayoutItem* item = _blockedRows->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide(); // its unblock button may still be on the stack
            w->deleteLater();
        }
        delete item;
    }
    QList<QWidget*> rows;
    if (_shownBlocked.empty()) {
        auto* none = new SettingsItem(QStringLiteral("block"), L::privNoBlocked(), {.trailing = new QWidget});
        none->setObjectName(QStringLiteral("privacyNoBlocked"));
        none->setEnabled(false);
        rows << none;
    }
    for (const BlockedUser& user : _shownBlocked) {
        auto* unblock = new kit::Button(kit::ButtonVariant::text, L::privUnblock());
        unblock->setObjectName(QStringLiteral("privacyUnblock-") + user.username);
        unblock->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        // The handler keeps its own copy because user refers into _shownBlocked, which the next
        // rebuild replaces. Inside it, this-> is needed since the local button unblock hides the
        // method of that name.
        const QString username = user.username;
        // Not awaited: the row goes when the session reloads the list; a failure is a snack bar.
        connect(unblock, &QPushButton::clicked, this, [this, username] { this->unblock(username); });
        auto* row = new SettingsItem(QStringLiteral("block"), QStringLiteral("@") + user.username,
                                     {.subtitle = L::blocked(), .trailing = unblock});
        row->setObjectName(QStringLiteral("privacyBlocked-") + user.username);
        rows << row;
    }
    for (QWidget* row : settingsRows(rows))
        _blockedRows->addWidget(row);
}

// The name is taken by value so that it lives in the coroutine's frame: the button and the handler
// that passed it may be gone before the session answers.
QCoro::Task<> SettingsPrivacyScreen::unblock(QString username) {
    auto unblocking = finishedOrReported(this, _session.unblock(username));
    co_await std::move(unblocking);
}

// Without a navigator the task logs a warning and completes at once, before any page is created.
QCoro::Task<> openPrivacyPage(QWidget* context, ZunoSession& session) {
    kit::Navigator* nav = kit::Navigator::of(context);
    if (!nav) {
        qCWarning(lcScreens) << "privacy: no navigator to open the page on";
        co_return;
    }
    co_await nav->pushAny(new SettingsPrivacyScreen(session, PinLock::instance()));
}

} // namespace zuno
