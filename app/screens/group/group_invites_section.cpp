/*
 * Builds the invite links section of the group settings and carries out creating and revoking a
 * link. Both actions are coroutines that first wait for the user's answer in a sheet or dialog and
 * then send the request inside _wrap. The page can be destroyed during such a wait, so each takes
 * a watch at its start and tests it before touching the page again. The expiry and limit chosen in
 * the sheet reach the request through shared integers that the chips write.
 */
#include "screens/channel/channel_settings_parts.h"
#include "screens/group/group_admin_labels.h"
#include "screens/group/group_settings_screen.h"

#include "core/clock.h"
#include "domain/invites.h"
#include "kit/buttons.h"
#include "kit/sheets.h"
#include "kit/theme.h"
#include "kit/toggles.h"
#include "l10n/texts_conversation.h"
#include "l10n/texts_group_admin.h"
#include "l10n/texts_media.h"
#include "session/session.h"
#include "ui/bottom_inset.h"
#include "ui/settings_kit.h"

#include <QButtonGroup>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <memory>

namespace zuno {

using kit::ColorRole;
using kit::TextStyle;

namespace {

QString durationLabel(qint32 seconds) {
    // Any other value, 0 included, reads as "no expiry", so a new entry in the lifetime options
    // needs its own case here.
    switch (seconds) {
    case 3600: return L::x1Hour();
    case 86400: return L::x1Day();
    case 604800: return L::x7Days();
    default: return L::noExpiry();
    }
}

QString limitLabel(qint32 uses) {
    return uses == 0 ? L::noLimit() : QString::number(uses);
}

QLabel* sheetLabel(const QString& text, TextStyle style) {
    auto* label = new QLabel(text);
    // Keeps QLabel from guessing at rich text, so characters such as "<" appear as written.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    kit::setTextStyle(label, style);
    kit::setTextColor(label, ColorRole::onSurface);
    return label;
}

// One row of chips of which exactly one is on; the choice lands in `value`.
template <std::size_t N>
QWidget* chipRow(const std::array<qint32, N>& options, QString (*label)(qint32), std::shared_ptr<qint32> value,
                 const QString& prefix) {
    auto* holder = new QWidget;
    // Four short chips: one line at every window width the app allows.
    auto* flow = new QHBoxLayout(holder);
    flow->setContentsMargins(0, 0, 0, 0);
    flow->setSpacing(8);
    // A child of the holder, so the group that keeps the choice exclusive lives exactly as long as
    // the row of chips.
    auto* group = new QButtonGroup(holder);
    group->setExclusive(true);
    for (const qint32 option : options) {
        auto* chip = new kit::Chip(label(option));
        chip->setObjectName(prefix + QString::number(option));
        chip->setCheckable(true);
        // Set before the handler is connected, so preselecting writes nothing. One chip starts out
        // checked only if the value is among the options.
        chip->setChecked(option == *value);
        group->addButton(chip);
        // A change of choice signals twice, off for the old chip and on for the new one. Only "on"
        // writes: going from 0 to 3600, the 0 chip is ignored and the 3600 chip stores its value,
        // whichever signal comes first.
        QObject::connect(chip, &QAbstractButton::toggled, chip, [value, option](bool on) {
            if (on)
                *value = option;
        });
        flow->addWidget(chip);
    }
    // Takes the spare width, so the chips stay together at the start of the line.
    flow->addStretch(1);
    return holder;
}

} // namespace

QWidget* GroupSettingsScreen::_buildInvitesSection() {
    // No value leaves out the whole section, while an empty list still shows it, with a note and
    // the button to create a link.
    if (!_invites)
        return nullptr;
    auto* create = channelparts::iconButton(QStringLiteral("add_link"), L::createALink(),
                                            QStringLiteral("groupCreateInvite"), [this] { _showInviteSheet(); });
    requestControl(create);
    QList<QWidget*> rows;
    if (_invites->empty()) {
        auto* note = new SettingsNote(L::noLinksYet(), {16, 14, 16, 14});
        note->setObjectName(QStringLiteral("groupNoInvites"));
        rows << note;
    }
    // Read once, so the time left in every row is measured from the same moment.
    const QDateTime now = core::Clock::I().now();
    for (const v1::InviteInfo& invite : *_invites) {
        // Token and link are copied out of the invite because the button handlers run later, when
        // the list may have been replaced.
        const QString token = QString::fromStdString(invite.token());
        const QString link = invites::joinLink(token);
        IconTile* tile;
        QList<QWidget*> trailing;
        // Only revoking changes the tile and takes the buttons away. An expired or used-up link
        // goes through the other branch and is told apart by its status line.
        if (invite.revoked()) {
            tile = new IconTile(QStringLiteral("link_off"), 40, kit::theme().color(ColorRole::outline),
                                kit::theme().color(ColorRole::surfaceContainerHighest));
        } else {
            // A copy, so the lower opacity does not reach the theme's own colour.
            QColor background = kit::theme().color(ColorRole::primaryContainer);
            background.setAlphaF(0.6f);
            tile = new IconTile(QStringLiteral("link"), 40, kit::theme().color(ColorRole::primary), background);
            // Copying sends no request, so unlike revoking and creating it is not handed to
            // requestControl.
            auto* copy = channelparts::iconButton(QStringLiteral("content_copy"), L::emojiCopy(),
                                                  QStringLiteral("groupInviteCopy"), [this, link] {
                                                      if (QClipboard* clipboard = QGuiApplication::clipboard())
                                                          clipboard->setText(link);
                                                      snack(L::linkCopied());
                                                  });
            auto* revoke = channelparts::iconButton(QStringLiteral("link_off"), L::revoke2(),
                                                    QStringLiteral("groupInviteRevoke"),
                                                    [this, token] { _revokeInvite(token); });
            revoke->setColorRole(int(ColorRole::error));
            requestControl(revoke);
            trailing = {copy, revoke};
        }
        QWidget* row = channelparts::row(tile, link, 1, inviteStatusLabel(invite, now), 1, trailing);
        row->setObjectName(QStringLiteral("groupInvite-") + token);
        rows << row;
    }
    return channelparts::section(L::inviteLinks(), rows, create, QStringLiteral("groupInvites"));
}

// The token is taken by value: the coroutine is still running after the click handler that started
// it has returned.
QCoro::Task<> GroupSettingsScreen::_revokeInvite(QString token) {
    // Taken before the first wait, while the page certainly exists. Once resumed, no member may be
    // used until this has been tested.
    const auto alive = _life.watch();
    auto asking = _confirm(L::revokeTheLink(), QStringLiteral("groupRevokeDialog"));
    const bool yes = co_await std::move(asking);
    if (!yes || !alive)
        co_return;
    // The captures of a coroutine lambda live in the lambda object and not in the coroutine's
    // frame, so that object has to last until the request is done.
    auto work = _wrap([this, token]() -> QCoro::Task<> {
        auto revoking = _session.revokeInvite(_chatId, token);
        co_await std::move(revoking);
    });
    co_await std::move(work);
}

QCoro::Task<> GroupSettingsScreen::_showInviteSheet() {
    const auto alive = _life.watch();
    // Both start at 0, meaning no expiry and no limit. They are shared because the chips write
    // them while the sheet is open and this coroutine reads them after it has closed, when the
    // chips may be gone.
    auto expiry = std::make_shared<qint32>(0);
    auto limit = std::make_shared<qint32>(0);
    auto build = [expiry, limit] {
        auto* body = new QWidget;
        body->setObjectName(QStringLiteral("groupInviteSheet"));
        auto* column = new QVBoxLayout(body);
        column->setContentsMargins(20, 12, 20, 12);
        column->setSpacing(10);
        column->addWidget(sheetLabel(L::inviteLink(), TextStyle::titleMedium));
        column->addWidget(sheetLabel(L::expiry(), TextStyle::titleSmall));
        column->addWidget(chipRow(invites::lifetimeOptions, &durationLabel, expiry, QStringLiteral("groupInviteExpiry-")));
        column->addWidget(sheetLabel(L::useLimit(), TextStyle::titleSmall));
        column->addWidget(chipRow(invites::useLimitOptions, &limitLabel, limit, QStringLiteral("groupInviteLimit-")));
        auto* create = new kit::Button(kit::ButtonVariant::outlined, L::createAndCopy());
        create->setObjectName(QStringLiteral("groupInviteCreate"));
        create->setIconName(QStringLiteral("add_link"));
        // Only this button closes the sheet with a value; dismissing it gives none.
        QObject::connect(create, &QPushButton::clicked, create, [create] { kit::closeModal(create, true); });
        column->addSpacing(4);
        column->addWidget(create);
        return body;
    };
    auto asking = showAppBottomSheet<bool>(this, build, {.objectName = QStringLiteral("groupInviteSheetModal")});
    const std::optional<bool> go = co_await std::move(asking);
    // Testing for a value is enough, since the only one the sheet sends is true.
    if (!go || !alive)
        co_return;
    InviteOptions options;
    // A zero choice leaves the option at its default and is not sent as a number: one day without
    // a limit sets durationSeconds to 86400 and leaves maxUses alone.
    if (*expiry > 0)
        options.durationSeconds = *expiry;
    if (*limit > 0)
        options.maxUses = *limit;
    auto work = _wrap([this, options, alive]() -> QCoro::Task<> {
        auto creating = _session.createInvite(_chatId, options);
        const QString link = co_await std::move(creating);
        // The clipboard belongs to the application, so the link is copied even if the page has
        // closed meanwhile; only the message below needs the page.
        if (QClipboard* clipboard = QGuiApplication::clipboard())
            clipboard->setText(link);
        if (alive)
            snack(L::linkCreatedAndCopied());
    });
    co_await std::move(work);
}

} // namespace zuno
