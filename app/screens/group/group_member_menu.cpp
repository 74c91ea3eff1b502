/*
 * Lets the user act on one group member through a menu sheet, a rights dialog and an ownership
 * offer sheet. The rows of the sheets send no request themselves: they close their modal with a
 * short string or a bool, and the GroupSettingsScreen coroutine waiting for it turns that answer
 * into a request run by _wrap. The strings set in the menu must therefore match those compared in
 * _memberMenu. The member is passed by value throughout, and each coroutine tests its watch on the
 * page after the user has answered.
 */
#include "screens/channel/channel_settings_parts.h"
#include "screens/group/group_admin_labels.h"
#include "screens/group/group_settings_screen.h"

#include "domain/member_rights.h"
#include "domain/member_rights_map.h"
#include "kit/action_menu.h"
#include "kit/buttons.h"
#include "kit/dialog.h"
#include "kit/icons.h"
#include "kit/result_as.h"
#include "kit/sheets.h"
#include "kit/tap_row.h"
#include "kit/theme.h"
#include "kit/toggles.h"
#include "l10n/texts_group_admin.h"
#include "l10n/texts_home.h"
#include "l10n/texts_sign_in.h"
#include "session/session.h"
#include "ui/bottom_inset.h"
#include "ui/settings_kit.h"

#include <QLabel>
#include <QVBoxLayout>

#include <memory>
#include <set>

namespace zuno {

using kit::ColorRole;
using kit::TextStyle;

namespace {

QLabel* heading(const QString& text, const QString& objectName) {
    auto* label = new QLabel(text);
    label->setObjectName(objectName);
    // The heading contains a name people choose themselves, so markup in it must show as plain
    // characters.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QFont font = kit::theme().font(TextStyle::titleMedium);
    font.setWeight(QFont::DemiBold);
    label->setFont(font);
    kit::setTextColor(label, ColorRole::onSurface);
    return label;
}

// The answer is both the value the menu closes with and the end of the object name: "promote"
// gives "groupMember-promote". Renaming one changes the other, and the comparison in _memberMenu
// has to follow.
QWidget* menuRow(const QString& icon, const QString& label, const QString& answer, bool destructive = false) {
    auto* row = new kit::MenuRow({.icon = icon, .label = label, .destructive = destructive}, 56);
    row->setObjectName(QStringLiteral("groupMember-") + answer);
    QObject::connect(row, &QAbstractButton::clicked, row, [row, answer] { kit::closeModal(row, answer); });
    return row;
}

// A menu entry with a second line, drawn like the single-line ones beside it.
QWidget* subtitledRow(const QString& icon, const QString& title, const QString& subtitle, QWidget* trailing,
                      std::function<void()> onTap) {
    auto* glyph = new kit::IconView(icon, 24);
    glyph->setColorRole(int(ColorRole::onSurfaceVariant));
    QList<QWidget*> end;
    if (trailing)
        end << trailing;
    // The tap handler may be empty here; callers whose handler needs the finished row set it
    // afterwards.
    QWidget* row = channelparts::row(glyph, title, 1, subtitle, 2, end, std::move(onTap));
    // Icon and text where the single-line entries have theirs.
    row->layout()->setContentsMargins(18, 8, 16, 8);
    row->layout()->setSpacing(12);
    return row;
}

QWidget* memberMenuBody(const ChatMemberInfo& member) {
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("groupMemberMenu"));
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(0);
    QLabel* head = heading(memberMenuName(member.displayName, member.username), QStringLiteral("groupMemberMenuName"));
    head->setContentsMargins(20, 8, 20, 8);
    column->addWidget(head);
    // Exactly one of the two entries appears, by the member's present role.
    if (!member.isAdmin)
        column->addWidget(menuRow(QStringLiteral("shield"), L::makeAdministrator(), QStringLiteral("promote")));
    else
        column->addWidget(menuRow(QStringLiteral("remove_moderator"), L::removeAdministrator(), QStringLiteral("demote")));
    column->addWidget(menuRow(QStringLiteral("tune"), L::memberRights(), QStringLiteral("rights")));
    // Offered only for a bot that is not an administrator; other members get the menu without this
    // row.
    if (member.isBot && !member.isAdmin) {
        auto* toggle = new kit::Switch;
        toggle->setObjectName(QStringLiteral("groupMemberBotSwitch"));
        // Must come before the connection below: setting the starting state of a bot that already
        // has the right would otherwise signal a change and close the menu at once.
        toggle->setChecked((member.rights & rights::botAllMessages) != 0);
        QObject::connect(toggle, &QAbstractButton::toggled, toggle, [toggle](bool on) {
            kit::closeModal(toggle, on ? QStringLiteral("botOn") : QStringLiteral("botOff"));
        });
        // A tap anywhere on the row flips the switch, so it goes through the same handler as a tap
        // on the switch and gives the same answer.
        QWidget* row = subtitledRow(QStringLiteral("visibility"), L::botPrivacy(), L::botPrivacySub(), toggle,
                                    [toggle] { toggle->toggle(); });
        row->setObjectName(QStringLiteral("groupMemberBotRow"));
        column->addWidget(row);
    }
    column->addWidget(menuRow(QStringLiteral("star_outline"), L::offerOwnership(), QStringLiteral("offer")));
    column->addWidget(menuRow(QStringLiteral("person_remove"), L::removeFromTheGroup(), QStringLiteral("remove"), true));
    QWidget* block = subtitledRow(QStringLiteral("block"), L::contactsBlock(), L::removeAndForbidReturning(),
                                  nullptr, {});
    block->setObjectName(QStringLiteral("groupMember-block"));
    // Set only now because the handler closes the modal through the row itself, which did not
    // exist while subtitledRow was being called. The cast depends on channelparts::row making a
    // kit::TapRow.
    static_cast<kit::TapRow*>(block)->setOnTap([block] { kit::closeModal(block, QStringLiteral("block")); });
    column->addWidget(block);
    return body;
}

} // namespace

// The member is a copy, since the list it came from can be replaced while the menu is open.
QCoro::Task<> GroupSettingsScreen::_memberMenu(ChatMemberInfo member) {
    const auto alive = _life.watch();
    // A scroll sheet: with the bot switch the menu is taller than a small window.
    auto choosing = showAppScrollSheet<QString>(this, [member] { return memberMenuBody(member); },
                                                {.objectName = QStringLiteral("groupMemberMenuModal")});
    const std::optional<QString> answer = co_await std::move(choosing);
    // No answer means the menu was dismissed. The watch matters just as much, because everything
    // below uses the page.
    if (!answer || !alive)
        co_return;
    const qint64 id = member.accountId;
    // These two open a modal of their own, which also serves as the confirmation, so they return
    // without reaching the question further down.
    if (*answer == u"rights") {
        co_await _showRightsDialog(member);
        co_return;
    }
    if (*answer == u"offer") {
        co_await _showOwnershipOfferSheet(member);
        co_return;
    }
    // Promoting, demoting and the bot switch take effect without a second question; only removing
    // and blocking are confirmed.
    if (*answer == u"promote" || *answer == u"demote") {
        const v1::MemberAction action = *answer == u"promote" ? v1::MEMBER_ACTION_PROMOTE : v1::MEMBER_ACTION_DEMOTE;
        auto work = _wrap([this, id, action]() -> QCoro::Task<> {
            auto setting = _session.setMemberRights(_chatId, id, action);
            co_await std::move(setting);
        });
        co_await std::move(work);
        co_return;
    }
    if (*answer == u"botOn" || *answer == u"botOff") {
        // The request carries a mask built from the rights the member had when the menu was
        // opened, with the switch's new state, and not just the one bit.
        const quint64 mask = botAllMessagesMask(member.rights, *answer == u"botOn");
        auto work = _wrap([this, id, mask]() -> QCoro::Task<> {
            auto setting = _session.setMemberRights(_chatId, id, v1::MEMBER_ACTION_SET_MASK, mask);
            co_await std::move(setting);
        });
        co_await std::move(work);
        co_return;
    }
    // Only remove and block are left here, and whatever is not "remove" is treated as block. A new
    // menu entry must be handled and return above this line, or it would ask to block the member.
    const bool removing = *answer == u"remove";
    auto asking = _confirm(removing ? L::removeTheMember() : L::blockTheMemberTheyWillBe(),
                           removing ? QStringLiteral("groupRemoveMemberDialog") : QStringLiteral("groupBlockMemberDialog"));
    const bool yes = co_await std::move(asking);
    if (!yes || !alive)
        co_return;
    // The bool decided above picks the request and the message alike, so the two cannot disagree.
    auto work = _wrap([this, id, removing, alive]() -> QCoro::Task<> {
        if (removing) {
            auto request = _session.removeGroupMember(_chatId, id);
            co_await std::move(request);
        } else {
            auto request = _session.setGroupBan(_chatId, id, true);
            co_await std::move(request);
        }
        // Reached only when the request did not throw, so a failure never shows the success
        // message. The page may have gone during the request, hence the second test.
        if (alive)
            snack(removing ? L::theMemberHasBeenRemoved() : L::theMemberHasBeenBlocked());
    });
    co_await std::move(work);
}

QCoro::Task<> GroupSettingsScreen::_showRightsDialog(ChatMemberInfo member) {
    const auto alive = _life.watch();
    const std::vector<quint64> initial = memberRightsInitialSelection(member.rights);
    // Shared between the check boxes, which change it while the dialog is open, and this
    // coroutine, which reads it after the dialog has closed; neither has to outlive the other.
    auto chosen = std::make_shared<std::set<quint64>>(initial.begin(), initial.end());
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("groupRightsList"));
    body->setFixedWidth(360);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (const MemberRight& right : memberRightsMap()) {
        auto* box = new kit::CheckRow(right.title, right.hint);
        box->setObjectName(QStringLiteral("groupRight-%1").arg(right.bit));
        box->setChecked(chosen->count(right.bit) > 0);
        // Copied, since the handler runs long after the loop's reference has ended.
        const quint64 bit = right.bit;
        // Keeps the set equal to the ticked boxes: ticking inserts the bit, unticking erases it,
        // and doing either twice changes nothing.
        QObject::connect(box, &QAbstractButton::toggled, box, [chosen, bit](bool on) {
            if (on)
                chosen->insert(bit);
            else
                chosen->erase(bit);
        });
        column->addWidget(box);
    }
    kit::DialogSpec spec{.title = L::rightsOf(memberMenuName(member.displayName, member.username)),
                         .body = body,
                         .objectName = QStringLiteral("groupRightsDialog")};
    spec.actions.push_back({.label = L::cancel(), .objectName = QStringLiteral("groupRightsDialogCancel"), .value = false});
    spec.actions.push_back({.label = L::save(),
                            .objectName = QStringLiteral("groupRightsDialogSave"),
                            .variant = kit::ButtonVariant::filled,
                            .value = true});
    auto asking = kit::openDialog(this, std::move(spec));
    // Cancel gives false and a dismissed dialog gives no value; both end up as false, so only Save
    // goes on.
    const bool saved = kit::resultAs<bool>(co_await std::move(asking)).value_or(false);
    if (!saved || !alive)
        co_return;
    // Takes the old rights as well as the ticked bits, because the dialog has boxes only for the
    // rights in memberRightsMap. Saving without a change still sends the request.
    const quint64 mask = memberRightsDialogMask(member.rights, *chosen);
    const qint64 id = member.accountId;
    auto work = _wrap([this, id, mask]() -> QCoro::Task<> {
        auto setting = _session.setMemberRights(_chatId, id, v1::MEMBER_ACTION_SET_MASK, mask);
        co_await std::move(setting);
    });
    co_await std::move(work);
}

// The sheet has three outcomes: true to stay an administrator, false to become a regular member,
// and no value when the offer is cancelled or the sheet dismissed.
QCoro::Task<> GroupSettingsScreen::_showOwnershipOfferSheet(ChatMemberInfo member) {
    const auto alive = _life.watch();
    const QString name = memberMenuName(member.displayName, member.username);
    // Holds its own copy of the name, so building the sheet does not depend on the page or on the
    // member.
    auto build = [name] {
        auto* body = new QWidget;
        body->setObjectName(QStringLiteral("groupOfferSheet"));
        auto* column = new QVBoxLayout(body);
        column->setContentsMargins(0, 8, 0, 8);
        column->setSpacing(4);
        QLabel* head = heading(L::transferOwnershipName(name), QStringLiteral("groupOfferSheetTitle"));
        head->setContentsMargins(20, 8, 20, 0);
        column->addWidget(head);
        auto* note = new QLabel(L::theOfferMustBeAcceptedSeparately());
        note->setTextFormat(Qt::PlainText);
        note->setWordWrap(true);
        note->setContentsMargins(20, 0, 20, 8);
        kit::setTextStyle(note, TextStyle::bodySmall);
        kit::setTextColor(note, ColorRole::onSurfaceVariant);
        column->addWidget(note);
        QWidget* stay = subtitledRow(QStringLiteral("shield"), L::stayAnAdministrator(),
                                     L::keepModerationControlAfterTheTransfer(), nullptr, {});
        stay->setObjectName(QStringLiteral("groupOfferStayAdmin"));
        // As in the member menu, the handler needs the row itself and so is set after the row has
        // been made.
        static_cast<kit::TapRow*>(stay)->setOnTap([stay] { kit::closeModal(stay, true); });
        column->addWidget(stay);
        QWidget* plain = subtitledRow(QStringLiteral("person_outline"), L::becomeARegularMember(), {}, nullptr, {});
        plain->setObjectName(QStringLiteral("groupOfferBecomeMember"));
        static_cast<kit::TapRow*>(plain)->setOnTap([plain] { kit::closeModal(plain, false); });
        column->addWidget(plain);
        auto* cancel = new kit::Button(kit::ButtonVariant::text, L::cancel());
        cancel->setObjectName(QStringLiteral("groupOfferCancel"));
        // Closes without a value, which keeps cancelling apart from the false sent by the row
        // above.
        QObject::connect(cancel, &QPushButton::clicked, cancel, [cancel] { kit::closeModal(cancel); });
        column->addWidget(cancel, 0, Qt::AlignHCenter);
        return body;
    };
    auto choosing = showAppScrollSheet<bool>(this, build, {.objectName = QStringLiteral("groupOfferSheetModal")});
    const std::optional<bool> stayAdmin = co_await std::move(choosing);
    // Tests whether there is a value, not what it is: false is a real choice and must still send
    // the offer.
    if (!stayAdmin || !alive)
        co_return;
    const qint64 id = member.accountId;
    const bool stay = *stayAdmin;
    auto work = _wrap([this, id, stay, alive]() -> QCoro::Task<> {
        auto offering = _session.offerOwnership(_chatId, id, stay);
        co_await std::move(offering);
        // Shown once the offer has gone through; an exception from the request skips it, and so
        // does a page closed in the meantime.
        if (alive)
            snack(L::theOfferHasBeenSentOwnership());
    });
    co_await std::move(work);
}

} // namespace zuno
