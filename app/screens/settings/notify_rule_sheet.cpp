/*
 * Builds the two sheets of the exception flow, the rule editor and the chat picker, and returns
 * what the user chose as an awaitable optional. In the editor _draft is the one source of truth: a
 * switch handler changes the draft and then calls _refresh, which sets the rows from it. Saving
 * turns the draft into a rule and passes it to closeModal as the result. The picker closes with a
 * chat id in the same way. Both open functions pack their data into a builder and hand it to
 * showAppScrollSheet, whose template type must match the value given to closeModal.
 */
#include "screens/settings/notify_rule_sheet.h"

#include "core/clock.h"
#include "kit/buttons.h"
#include "kit/sheets.h"
#include "kit/theme.h"
#include "kit/toggles.h"
#include "l10n/formatted_texts.h"
#include "l10n/texts_home.h"
#include "l10n/texts_notifications.h"
#include "screens/conversation/task_dialog.h"
#include "screens/settings/notify_category_page.h"
#include "screens/settings/settings_rows.h"
#include "session/session.h"
#include "ui/bottom_inset.h"
#include "ui/settings_kit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace zuno {

NotifyRuleSheet::NotifyRuleSheet(std::optional<v1::ChatNotifyRule> rule, QWidget* parent)
    : QWidget(parent), _draft(notifycat::draftOf(rule)) {
    setObjectName(QStringLiteral("notifyRuleSheet"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 16);
    column->setSpacing(0);
    auto* heading = kit::makeLabel(rule ? L::notifyCatEditRule() : L::notifyCatNewRule(), kit::TextStyle::titleMedium,
                                   kit::ColorRole::onSurface);
    heading->setObjectName(QStringLiteral("notifyRuleHeading"));
    heading->setContentsMargins(20, 8, 20, 8);
    column->addWidget(heading);

    _muted = makeSwitchRow(QStringLiteral("notifications_off"), L::notifyCatMuteFully(), _draft.muted, [this](bool on) {
        _draft.muted = on;
        _refresh();
    });
    _muted->setObjectName(QStringLiteral("notifyRuleMuted"));
    // The row is worded as a negative, so the value is flipped: switching it on stores sound =
    // false. The vibration row does the same.
    _noSound = makeSwitchRow(QStringLiteral("volume_off"), L::notifyCatNoSound(), !_draft.sound, [this](bool on) {
        _draft.sound = !on;
        _refresh();
    });
    _noSound->setObjectName(QStringLiteral("notifyRuleNoSound"));
    _noVibration = makeSwitchRow(QStringLiteral("vibration"), L::notifyCatNoVibration(), !_draft.vibration,
                                 [this](bool on) {
                                     _draft.vibration = !on;
                                     _refresh();
                                 });
    _noVibration->setObjectName(QStringLiteral("notifyRuleNoVibration"));
    // Starts as off because the _refresh at the end of the constructor sets the real state. One
    // switch drives two flags: on gives hideText = true and showText = false, off gives the
    // reverse.
    _hideText = makeSwitchRow(QStringLiteral("visibility_off"), L::notifyCatHideText2(), false, [this](bool on) {
        _draft.hideText = on;
        _draft.showText = !on;
        _refresh();
    });
    _hideText->setObjectName(QStringLiteral("notifyRuleHideText"));
    auto* forever = new kit::Button(kit::ButtonVariant::text, L::notifyCatForeverAction());
    forever->setObjectName(QStringLiteral("notifyRuleForever"));
    // An empty end means that the mute has no time limit.
    connect(forever, &QAbstractButton::clicked, this, [this] { setEnd(std::nullopt); });
    _duration = new SettingsItem(QStringLiteral("schedule"), L::notifyCatDuration(),
                                 {.subtitle = L::notifyCatForever(),
                                  .onTap = [this] { pickEnd(); }, // not awaited: the picker redraws the row itself
                                  .trailing = forever});
    _duration->setObjectName(QStringLiteral("notifyRuleDuration"));
    for (QWidget* row : settingsRows({_muted, _noSound, _noVibration, _hideText, _duration}))
        column->addWidget(row);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(16, 16, 16, 0);
    buttons->setSpacing(8);
    buttons->addStretch(1);
    auto* cancel = new kit::Button(kit::ButtonVariant::text, L::cancel());
    cancel->setObjectName(QStringLiteral("notifyRuleCancel"));
    // Closes without a value, which the awaiting caller receives as no rule, so nothing is saved.
    connect(cancel, &QAbstractButton::clicked, this, [this] { kit::closeModal(this); });
    auto* save = new kit::Button(kit::ButtonVariant::filled, L::save());
    save->setObjectName(QStringLiteral("notifyRuleSave"));
    // The draft is converted at the moment of the click, so the rule holds the latest switch
    // states and end.
    connect(save, &QAbstractButton::clicked, this, [this] { kit::closeModal(this, notifycat::ruleOf(_draft)); });
    buttons->addWidget(cancel);
    buttons->addWidget(save);
    column->addLayout(buttons);
    // Must come last: it uses all five rows and finds the period row's divider through the
    // finished layout. It also hides the period row when the rule isn't muted.
    _refresh();
}

void NotifyRuleSheet::setEnd(std::optional<QDateTime> end) {
    _draft.end = std::move(end);
    _refresh();
}

// Dismissing the day picker keeps the previous end. A chosen day becomes its 00:00: picking
// Tuesday on Monday at 15:00 mutes for nine hours, barring a clock change.
QCoro::Task<> NotifyRuleSheet::pickEnd() {
    QPointer<NotifyRuleSheet> self(this);
    // Read once, so that the first and last selectable days come from the same moment even around
    // midnight.
    const QDateTime now = core::Clock::I().now().toLocalTime();
    const QDate first = notifycat::firstEndDay(now);
    const QDate initial = _draft.end ? _draft.end->date() : first;
    auto asking = pickDay(this, initial, first, notifycat::lastEndDay(now));
    const auto day = co_await std::move(asking);
    // The sheet can be closed while the day picker is open, so the pointer is tested before the
    // draft is changed.
    if (!self || !day)
        co_return;
    self->setEnd(notifycat::endOfDay(*day));
}

// Writes from the draft to the rows, never back, so it can run after any change.
void NotifyRuleSheet::_refresh() {
    setSwitchRow(_muted, _draft.muted);
    setSwitchRow(_noSound, !_draft.sound);
    setSwitchRow(_noVibration, !_draft.vibration);
    // Either flag is enough to show the switch as on: showText = false does so whatever hideText
    // says, and with showText = true hideText decides. An unmuted rule with just one of them set
    // keeps that combination on saving, unless this switch is touched.
    setSwitchRow(_hideText, _draft.showText ? _draft.hideText : true);
    // A full mute makes these two pointless, and ruleOf ignores them then. The draft still keeps
    // their values, so switching the mute off again in the same sheet brings them back.
    switchOf(_noSound)->setEnabled(!_draft.muted);
    switchOf(_noVibration)->setEnabled(!_draft.muted);
    _noSound->setEnabled(!_draft.muted);
    _noVibration->setEnabled(!_draft.muted);
    _duration->setVisible(_draft.muted);
    _duration->setSubtitle(_draft.end ? L::notifyCatUntil(*_draft.end) : L::notifyCatForever());
    // The divider before the period row goes with it.
    if (auto* layout = qobject_cast<QVBoxLayout*>(this->layout())) {
        const int at = layout->indexOf(_duration);
        // indexOf returns -1 for a widget outside the layout and 0 for the first one; in both
        // cases there is no item before it to hide.
        if (at > 0)
            if (QWidget* divider = layout->itemAt(at - 1)->widget())
                divider->setVisible(_draft.muted);
    }
}

namespace {

// The builder holds its own copy of the rule, so it doesn't depend on the caller's variable when
// the sheet is created later. Each call makes a new sheet.
SheetBuilder ruleSheetBuilder(std::optional<v1::ChatNotifyRule> rule) {
    return [rule] { return new NotifyRuleSheet(rule); };
}

// Works on finished pairs of id and title, so building the sheet needs no session.
SheetBuilder chatPickerBuilder(QList<std::pair<qint64, QString>> chats) {
    return [chats]() -> QWidget* {
        auto* body = new QWidget;
        body->setObjectName(QStringLiteral("notifyChatPicker"));
        auto* column = new QVBoxLayout(body);
        column->setContentsMargins(0, 8, 0, 16);
        column->setSpacing(0);
        auto* header = kit::makeLabel(L::notifyCatPickChat(), kit::TextStyle::titleMedium,
                                      kit::ColorRole::onSurface);
        header->setContentsMargins(20, 8, 20, 8);
        column->addWidget(header);
        // An empty category gets a row without a tap action, so the sheet can then only be
        // dismissed.
        if (chats.isEmpty()) {
            auto* none = new SettingsItem(QStringLiteral("chat_bubble_outline"), L::notifyCatNoChats(),
                                          {.trailing = new QWidget});
            none->setObjectName(QStringLiteral("notifyChatPickerNone"));
            column->addWidget(none);
        }
        for (const auto& [chatId, title] : chats) {
            const qint64 id = chatId;
            auto* row = new SettingsItem(QStringLiteral("chat_bubble_outline"), title,
                                         {.onTap = [body, id] { kit::closeModal(body, id); },
                                          .trailing = new QWidget});
            row->setObjectName(QStringLiteral("notifyChatPicker-") + QString::number(chatId));
            column->addWidget(row);
        }
        return body;
    };
}

} // namespace

// Without a rule the sheet starts from the draft's defaults and a heading for a new rule. The
// returned rule has no chat id, because ruleOf doesn't set one.
QCoro::Task<std::optional<v1::ChatNotifyRule>> editNotifyRuleSheet(QWidget* context,
                                                                   std::optional<v1::ChatNotifyRule> rule) {
    SheetBuilder builder = ruleSheetBuilder(std::move(rule));
    AppScrollSheetOptions options;
    options.objectName = QStringLiteral("notifyRuleSheetModal");
    auto showing = showAppScrollSheet<v1::ChatNotifyRule>(context, std::move(builder), std::move(options));
    co_return co_await std::move(showing);
}

// Offers the chats in the order of the session's list. The session is read only before the wait,
// so chats that arrive while the picker is open don't show up in it.
QCoro::Task<std::optional<qint64>> pickNotifyChat(QWidget* context, ZunoSession& session, NotifyCategory category) {
    QList<std::pair<qint64, QString>> chats;
    for (const ChatListRow& row : session.chatsList()) {
        if (!notifycat::holds(category, row.chat.type()))
            continue;
        chats << std::pair(row.chatId,
                           session.chatTitle(row.chatId).value_or(QString::fromStdString(row.chat.title())));
    }
    SheetBuilder builder = chatPickerBuilder(std::move(chats));
    AppScrollSheetOptions options;
    options.objectName = QStringLiteral("notifyChatPickerModal");
    auto showing = showAppScrollSheet<qint64>(context, std::move(builder), std::move(options));
    co_return co_await std::move(showing);
}

} // namespace zuno
