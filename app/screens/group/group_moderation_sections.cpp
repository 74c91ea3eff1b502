/*
 * Builds the parts of the group settings page that show an ownership offer, join requests, bans,
 * the action log and the way out, and runs the actions behind them. The builders read what
 * loadRest() stored, or the session itself, and hand back widgets without a parent. Taps start
 * coroutines whose Task is dropped, which is fine with QCoro: a task starts at once and keeps
 * going without its handle. Requests to the server pass through _wrap(), which holds the busy
 * flag, reports errors and reloads.
 */
#include "screens/channel/channel_admin_rules.h"
#include "screens/channel/channel_settings_parts.h"
#include "screens/group/group_admin_labels.h"
#include "screens/group/group_settings_screen.h"

#include "kit/buttons.h"
#include "kit/theme.h"
#include "l10n/texts_channel_admin.h"
#include "l10n/texts_group_admin.h"
#include "l10n/texts_shell.h"
#include "session/session.h"
#include "ui/settings_kit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace zuno {

using kit::ColorRole;
using kit::TextStyle;

namespace {

// A card in the secondary container colour.
class OfferCard : public QWidget {
public:
    OfferCard() { setAttribute(Qt::WA_StyledBackground); }

protected:
    // Draws the whole background itself without calling the base class. The colour is read from
    // the theme at each paint, so a repaint is enough to pick up a changed theme.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(kit::theme().color(ColorRole::secondaryContainer));
        p.drawRoundedRect(rect(), 16, 16);
    }
};

} // namespace

// Returns null unless there is an offer, the viewer's own account id is known and the offer is
// addressed to that account. An offer made to somebody else therefore shows nothing here.
QWidget* GroupSettingsScreen::_buildOwnershipOfferCard() {
    const std::optional<v1::OwnerTransferOffer> offer = _session.ownershipOfferFor(_chatId);
    const std::optional<qint64> me = _session.myAccountId();
    if (!offer || !me || offer->to_account() != *me)
        return nullptr;
    // The generic word stays in place when the member list is not loaded or the account making the
    // offer is not in it.
    QString from = L::member();
    if (members())
        for (const ChatMemberInfo& m : *members())
            if (m.accountId == offer->from_account()) {
                from = memberMenuName(m.displayName, m.username);
                break;
            }
    auto* holder = new QWidget;
    holder->setObjectName(QStringLiteral("groupOwnershipOffer"));
    auto* outer = new QVBoxLayout(holder);
    outer->setContentsMargins(16, 0, 16, 0);
    auto* card = new OfferCard;
    outer->addWidget(card);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(6);
    auto* head = new QLabel(L::fromOffersYouTheGroupCreator(from));
    head->setObjectName(QStringLiteral("groupOwnershipOfferTitle"));
    // The sentence contains a member's name. With QLabel's default automatic format, a name that
    // looks like markup would be rendered as rich text.
    head->setTextFormat(Qt::PlainText);
    head->setWordWrap(true);
    kit::setTextStyle(head, TextStyle::titleSmall);
    kit::setTextColor(head, ColorRole::onSecondaryContainer);
    column->addWidget(head);
    auto* text = new QLabel(L::offerBodyAfterAcceptance(from, offer->stay_admin() ? L::asAdministrator() : L::asMember()));
    text->setObjectName(QStringLiteral("groupOwnershipOfferText"));
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    kit::setTextStyle(text, TextStyle::bodySmall);
    kit::setTextColor(text, ColorRole::onSecondaryContainer);
    column->addWidget(text);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    // Makes both answers from one recipe; accept is the value sent to the session. The click
    // handler copies it, because the arguments of this lambda are gone by the time the button is
    // pressed.
    const auto answerButton = [this](kit::ButtonVariant variant, const QString& label, const QString& name, bool accept) {
        auto* button = new kit::Button(variant, label);
        button->setObjectName(name);
        button->setMinimumSize(96, 44);
        connect(button, &QPushButton::clicked, this, [this, accept] {
            auto work = _wrap([this, accept]() -> QCoro::Task<> {
                auto answering = _session.respondOwnershipOffer(_chatId, accept);
                co_await std::move(answering);
            });
            Q_UNUSED(work); // runs on its own; the card goes with the offer
        });
        requestControl(button);
        return button;
    };
    buttons->addWidget(answerButton(kit::ButtonVariant::filled, L::callAccept(), QStringLiteral("groupOfferAccept"), true));
    buttons->addWidget(
        answerButton(kit::ButtonVariant::outlined, L::toastDecline(), QStringLiteral("groupOfferDecline"), false));
    buttons->addStretch(1);
    column->addSpacing(4);
    column->addLayout(buttons);
    // The layouts have made every widget above a descendant of holder, so the caller takes over
    // the whole tree with this one pointer.
    return holder;
}

// Runs one decision under the busy guard. The reload inside the action happens while the flag is
// still set, so a second decision is turned away until it has finished. If the request throws,
// that reload is skipped and _wrap() shows the error and does its own. The request is held by
// value because it has to outlive the suspensions.
QCoro::Task<> GroupSettingsScreen::_decideAndReload(std::function<QCoro::Task<>()> request) {
    auto work = _wrap([this, request]() -> QCoro::Task<> {
        const auto alive = _life.watch();
        auto deciding = request();
        co_await std::move(deciding);
        if (alive)
            co_await reload();
    });
    co_await std::move(work);
}

// Approving and declining share one callback and differ only in the flag. _requests is unset when
// the viewer is not an administrator or the request for the list failed.
QWidget* GroupSettingsScreen::_buildRequestsCard() {
    return joinRequestsSection(_requests, false, QStringLiteral("groupApprove-%1"), QStringLiteral("groupDecline-%1"),
                               [this](qint64 id, bool approve) {
                                   _decideAndReload([this, id, approve] {
                                       return _session.decideJoinRequest(_chatId, id, approve);
                                   });
                               });
}

QWidget* GroupSettingsScreen::_buildBansSection() {
    return bansSection(_bans, L::theyCannotJoinUntilUnbanned(), false, [this](qint64 id) {
        // The final false lifts the ban instead of setting it.
        _decideAndReload([this, id] { return _session.setGroupBan(_chatId, id, false); });
    });
}

QWidget* GroupSettingsScreen::_buildAdminLogSection() {
    // An unset log and an empty one are different cases: the first gives no section at all, the
    // second gives a section with a note in it.
    if (!_adminLog)
        return nullptr;
    QList<QWidget*> rows;
    if (_adminLog->entries_size() == 0) {
        auto* note = new SettingsNote(L::noEntriesYet(), {16, 14, 16, 14});
        note->setObjectName(QStringLiteral("groupNoLogEntries"));
        rows << note;
    }
    for (int i = 0; i < _adminLog->entries_size(); ++i) {
        const v1::AdminLogEntry& entry = _adminLog->entries(i);
        QWidget* row = channelparts::row(new IconTile(QStringLiteral("history"), 36), adminLogTitle(entry), 2,
                                         adminLogSubtitle(entry), 1, {});
        // The name follows the position in the log, not the entry: the first row is
        // groupLogEntry-0 whatever it describes.
        row->setObjectName(QStringLiteral("groupLogEntry-%1").arg(i));
        // Changes only the pixel size on a copy of the label's font, so family and weight stay. A
        // row without such a label is left alone.
        if (auto* sub = row->findChild<QLabel*>(QStringLiteral("rowSubtitle"))) {
            QFont small = sub->font();
            small.setPixelSize(12);
            sub->setFont(small);
        }
        rows << row;
    }
    return channelparts::section(L::actionLog(), rows, nullptr, QStringLiteral("groupActionLog"));
}

QWidget* GroupSettingsScreen::_buildLifecycleSection() {
    // Not awaited: each ends by closing the page.
    if (viewerIsOwner())
        return wayOut(true, L::disbandTheGroupAndDeleteThe(), QStringLiteral("delete"), QStringLiteral("groupDisband"),
                      [this] { _disband(); });
    return wayOut(false, L::leaveTheGroup(), QStringLiteral("logout"), QStringLiteral("groupLeave"),
                  [this] { _leave(); });
}

// The connection is tested before the question, so an offline viewer gets the note and no dialog.
// The page can disappear while the dialog is open, hence the second condition after the answer.
QCoro::Task<> GroupSettingsScreen::_leave() {
    const auto alive = _life.watch();
    if (_session.state() != SessionState::online) {
        _offlinePendingNote();
        co_return;
    }
    auto asking = _confirm(L::leaveTheGroup2(), QStringLiteral("groupLeaveDialog"));
    const bool yes = co_await std::move(asking);
    if (!yes || !alive)
        co_return;
    auto work = _wrap([this]() -> QCoro::Task<> {
        const auto alive = _life.watch();
        auto leaving = _session.leaveGroup(_chatId);
        co_await std::move(leaving);
        if (alive)
            _closeToFirst(); // gone for the viewer: no page to come back to
    });
    // By now the request is under way, since _wrap() runs up to its first suspension when called.
    // Arming the check before the co_await lets the page close when the session drops the chat
    // while the reply is still pending; placed after it, the check would only start once
    // everything had ended.
    _closeIfChatGone();
    co_await std::move(work);
}

// Same order of steps as _leave(). It asks through channelparts::ask() directly because _confirm()
// has no room for an explanatory text or a button label of its own.
QCoro::Task<> GroupSettingsScreen::_disband() {
    const auto alive = _life.watch();
    if (_session.state() != SessionState::online) {
        _offlinePendingNote();
        co_return;
    }
    auto asking = channelparts::ask(this, L::disbandTheGroupAndDeleteThe2(), L::theGroupAndItsHistoryWill(), L::disband(),
                                    true, QStringLiteral("groupDisbandDialog"));
    const bool yes = co_await std::move(asking);
    if (!yes || !alive)
        co_return;
    auto work = _wrap([this]() -> QCoro::Task<> {
        const auto alive = _life.watch();
        auto deleting = _session.deleteGroup(_chatId);
        co_await std::move(deleting);
        if (alive)
            _closeToFirst();
    });
    _closeIfChatGone();
    co_await std::move(work);
}

} // namespace zuno
