/*
 * Shows one category's switches and its per-chat exceptions, and saves each change through the
 * session. The session's changed signal leads to _refresh, which picks the waiting or the list
 * page, sets the switches and calls _rebuildRules. Exceptions come separately: reloadRules stores
 * the fetched list in _rules, and the rows are built from the part that fits the category. Adding,
 * editing and removing all end in _saveRule, which reloads the list after a successful save. The
 * flows are coroutines that can outlast the screen, so they hold a QPointer to it and test it
 * before touching the screen after a wait.
 */
#include "screens/settings/notify_category_page.h"

#include "kit/buttons.h"
#include "kit/progress_ring.h"
#include "kit/snack_bar.h"
#include "kit/toggles.h"
#include "l10n/texts_home.h"
#include "l10n/texts_notifications.h"
#include "screens/settings/notify_rule_sheet.h"
#include "screens/settings/settings_rows.h"
#include "session/session.h"
#include "ui/bottom_inset.h"
#include "ui/reported_action.h"
#include "ui/settings_kit.h"

#include <QPointer>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace zuno {

namespace {

QString serialized(const QList<v1::ChatNotifyRule>& rules) {
    QString out;
    for (const auto& rule : rules)
        out += QString::fromStdString(rule.SerializeAsString()).toUtf8().toHex() + u';';
    return out;
}

} // namespace

NotifyCategoryScreen::NotifyCategoryScreen(ZunoSession& session, NotifyCategory category, QWidget* parent)
    : kit::Page(notifycat::title(category), parent), _session(session), _category(category) {
    setObjectName(QStringLiteral("notifyCategoryPage"));
    _stack = new QStackedWidget;
    auto* waiting = new QWidget;
    waiting->setObjectName(QStringLiteral("notifyCategoryLoading"));
    auto* waitingColumn = new QVBoxLayout(waiting);
    waitingColumn->addStretch(1);
    waitingColumn->addWidget(new kit::ProgressRing(36), 0, Qt::AlignHCenter);
    waitingColumn->addStretch(1);
    // The waiting page must be added first: _refresh selects it as index 0 and the list as index
    // 1.
    _stack->addWidget(waiting);

    auto* list = new SettingsListView({}, QMargins(0, 8, 0, bottomInset(this, 24)));
    list->setObjectName(QStringLiteral("notifyCategoryList"));
    // The order here must match the values array in _refresh, since both fill _switches by index,
    // and the enabled flag must stay at index 0.
    const std::array<std::tuple<Flag, QString, QString, QString, std::optional<QString>>, 5> flags{{
        {Flag::enabled, QStringLiteral("enabled"), QStringLiteral("notifications"), L::notifyCatEnabled(),
         L::notifyCatEnabledSub()},
        {Flag::sound, QStringLiteral("sound"), QStringLiteral("volume_up"), L::notifSound(), L::notifSoundSub()},
        {Flag::vibration, QStringLiteral("vibration"), QStringLiteral("vibration"), L::vibration(),
         std::nullopt},
        {Flag::showText, QStringLiteral("showText"), QStringLiteral("notes"), L::notifyCatShowText(), std::nullopt},
        {Flag::hideTextLock, QStringLiteral("hideTextLock"), QStringLiteral("visibility_off"),
         L::notifHideLockscreen(), L::notifyCatHideLockSub()},
    }};
    QList<QWidget*> rows;
    for (size_t i = 0; i < flags.size(); ++i) {
        const auto& [flag, key, icon, title, subtitle] = flags[i];
        // Captured by value, because the handler runs long after the loop has ended.
        const Flag which = flag;
        auto* row = makeSwitchRow(icon, title, false, [this, which](bool on) { _update(which, on); });
        row->setSubtitle(subtitle);
        row->setObjectName(QStringLiteral("notifyCat-") + key);
        _switches[i] = row;
        rows << row;
    }
    list->addChild(settingsRowsCard(rows));

    _rulesLabel = new SettingsSectionLabel(L::notifyCatRules());
    _rulesLabel->setObjectName(QStringLiteral("notifyCatRulesLabel"));
    list->addChild(_rulesLabel);
    _rulesGap = new QWidget;
    _rulesGap->setFixedHeight(8);
    list->addChild(_rulesGap);
    auto* ruleBody = new QWidget;
    _ruleRows = new QVBoxLayout(ruleBody);
    _ruleRows->setContentsMargins(0, 0, 0, 0);
    _ruleRows->setSpacing(0);
    list->addChild(new SettingsCard(ruleBody));
    auto* note = new SettingsNote(L::notifyCatRulesNote());
    note->setObjectName(QStringLiteral("notifyCatRulesNote"));
    list->addChild(note);
    _stack->addWidget(list);
    setBody(_stack);

    // Connected before the first _refresh and the first load, so a change that arrives while the
    // rules are being fetched still redraws the page.
    connect(&_session, &ZunoSession::changed, this, &NotifyCategoryScreen::_refresh);
    _refresh();
    // _refresh returns early while the preferences are not loaded, so this call makes sure that
    // the row for adding an exception exists. When _refresh has already built the rows, it finds
    // nothing changed and returns.
    _rebuildRules();
    reloadRules(); // not awaited: the list follows when it answers
}

QList<v1::ChatNotifyRule> NotifyCategoryScreen::rulesOfCategory() const {
    return notifycat::rulesOf(_rules, _category, [this](qint64 chatId) -> std::optional<v1::ChatType> {
        // An unknown chat gives no type, which rulesOf then counts as a private chat.
        if (const v1::Chat* chat = _session.chatOf(chatId))
            return chat->type();
        return std::nullopt;
    });
}

void NotifyCategoryScreen::_refresh() {
    const auto& prefs = _session.notificationPrefs();
    // A bare page with a progress indicator until the preferences are loaded.
    appBar()->setVisible(prefs.has_value());
    _stack->setCurrentIndex(prefs ? 1 : 0);
    if (!prefs)
        return;
    const v1::NotificationCategoryPrefs& member = notifycat::read(*prefs, _category);
    const bool values[] = {member.enabled(), member.sound(), member.vibration(), member.show_text(),
                           member.hide_text_lock()};
    for (size_t i = 0; i < _switches.size(); ++i) {
        setSwitchRow(_switches[i], values[i]);
        // The first switch turns the whole category on, so it stays usable; the others follow it.
        // With enabled off and sound on, the sound row still shows on but can't be changed.
        const bool active = i == 0 || member.enabled();
        _switches[i]->setEnabled(active);
        switchOf(_switches[i])->setEnabled(active);
    }
    _rebuildRules();
}

// Replaces the exception rows only when their content differs from what is shown, as each session
// change ends up here, including those that have nothing to do with the rules.
void NotifyCategoryScreen::_rebuildRules() {
    const QList<v1::ChatNotifyRule> mine = rulesOfCategory();
    QString shown = serialized(mine);
    // Titles may change with the session: they are part of what was built.
    for (const auto& rule : mine)
        shown += _session.chatTitle(rule.chat_id()).value_or(QString());
    // With no exceptions the string is empty, just like the initial _shownRules, so the count
    // check is what lets the first build through. Later the row for adding keeps the count above
    // zero.
    if (shown == _shownRules && _ruleRows->count() > 0)
        return;
    _shownRules = shown;
    while (QLayoutItem* item = _ruleRows->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide(); // its button may still be on the stack
            w->deleteLater();
        }
        // takeAt hands over the layout item, and deleting it does not delete the widget it holds,
        // hence the separate deleteLater above.
        delete item;
    }
    // The gap stands in for the label when there are no exceptions, so exactly one of the two is
    // set visible.
    _rulesLabel->setVisible(!mine.isEmpty());
    _rulesGap->setVisible(mine.isEmpty());
    QList<QWidget*> rows;
    auto* add = new SettingsItem(QStringLiteral("add"), L::notifyCatAddRule(),
                                 {.subtitle = L::notifyCatAddRuleSub(),
                                  .onTap = [this] { addException(); }, // not awaited: it reports on its own
                                  .trailing = new QWidget});
    add->setObjectName(QStringLiteral("notifyCatAddRule"));
    rows << add;
    for (const auto& rule : mine) {
        const qint64 chatId = rule.chat_id();
        auto* remove = new kit::IconButton(QStringLiteral("delete_outline"),
                                           L::resetToDefaults());
        remove->setObjectName(QStringLiteral("notifyRuleRemove-") + QString::number(chatId));
        // The rule is captured as a copy: the local list is gone by the time of the click, and
        // _rules may have been replaced.
        connect(remove, &QAbstractButton::clicked, this, [this, rule] { removeRule(rule); });
        auto* row = new SettingsItem(rule.muted() ? QStringLiteral("notifications_off") : QStringLiteral("tune"),
                                     _session.chatTitle(chatId).value_or(L::notifyCatChatN(chatId)),
                                     {.subtitle = notifycat::ruleSummary(rule),
                                      .onTap = [this, rule] { editRule(rule); },
                                      .trailing = remove});
        row->setObjectName(QStringLiteral("notifyRule-") + QString::number(chatId));
        rows << row;
    }
    for (QWidget* row : settingsRows(rows))
        _ruleRows->addWidget(row);
}

// Sends the complete preferences with a single flag changed, so the other categories and the
// in-app switches travel along as the session last had them.
void NotifyCategoryScreen::_update(Flag flag, bool on) {
    const auto& current = _session.notificationPrefs();
    if (!current) {
        _refresh();
        return;
    }
    v1::NotificationPrefs copy = *current;
    // This is a copy of the member, not a reference into it; the write call below is what brings
    // the new flag into the preferences to be sent.
    v1::NotificationCategoryPrefs member = notifycat::ensureWritable(copy, _category);
    switch (flag) {
    case Flag::enabled: member.set_enabled(on); break;
    case Flag::sound: member.set_sound(on); break;
    case Flag::vibration: member.set_vibration(on); break;
    case Flag::showText: member.set_show_text(on); break;
    case Flag::hideTextLock: member.set_hide_text_lock(on); break;
    }
    notifycat::write(copy, _category, member);
    auto saving = _session.setNotificationPrefs(std::move(copy));
    // The lambda captures nothing and takes parameters instead. Parameters are moved into the
    // coroutine's frame, while captures would vanish with the temporary lambda at the first
    // suspension.
    [](QPointer<NotifyCategoryScreen> page, QCoro::Task<> saving) -> QCoro::Task<> {
        const bool done = co_await finishedOrReported(page, std::move(saving));
        // After a failed save the switch still stands where the user put it, so it is set again
        // from the session's preferences.
        if (!done && page)
            page->_refresh();
    }(this, std::move(saving));
}

QCoro::Task<> NotifyCategoryScreen::reloadRules() {
    QPointer<NotifyCategoryScreen> self(this);
    QList<v1::ChatNotifyRule> rules;
    try {
        auto listing = _session.listChatNotifyRules();
        rules = co_await std::move(listing);
    } catch (...) {
        co_return; // the list stays as it was
    }
    if (!self)
        co_return;
    // Keeps the rules as listed, whatever their category; filtering happens when the rows are
    // built, so a chat whose type becomes known later can still move.
    self->_rules = std::move(rules);
    self->_rebuildRules();
}

// A rule of nullopt clears the chat's exception; removed only decides whether a confirmation is
// posted.
QCoro::Task<> NotifyCategoryScreen::_saveRule(qint64 chatId, std::optional<v1::ChatNotifyRule> rule, bool removed) {
    QPointer<NotifyCategoryScreen> self(this);
    // Looked up before the first wait, while the screen surely exists. The message can then appear
    // even if the screen closes during the reload, as long as the host is still there.
    QPointer<kit::SnackBarHost> snacks = kit::SnackBarHost::of(this);
    auto saving = _session.setChatNotifyRule(chatId, std::move(rule));
    if (!co_await finishedOrReported(this, std::move(saving)) || !self)
        co_return;
    co_await self->reloadRules();
    if (removed && snacks)
        snacks->post(L::notifyCatResetDone());
}

// Two steps, and dismissing either one ends the flow with nothing saved. The sheet's result
// carries no chat id, so the picked id is passed to _saveRule on its own.
QCoro::Task<> NotifyCategoryScreen::addException() {
    QPointer<NotifyCategoryScreen> self(this);
    auto picking = pickNotifyChat(this, _session, _category);
    const auto chatId = co_await std::move(picking);
    if (!self || !chatId)
        co_return;
    auto editing = editNotifyRuleSheet(this, std::nullopt);
    const auto rule = co_await std::move(editing);
    if (!self || !rule)
        co_return;
    co_await self->_saveRule(*chatId, *rule, false);
}

// Takes the rule by value so that it lives in the coroutine's frame: the row that was tapped may
// be rebuilt and deleted while the sheet is open.
QCoro::Task<> NotifyCategoryScreen::editRule(v1::ChatNotifyRule rule) {
    QPointer<NotifyCategoryScreen> self(this);
    auto editing = editNotifyRuleSheet(this, rule);
    const auto changed = co_await std::move(editing);
    if (!self || !changed)
        co_return;
    co_await self->_saveRule(rule.chat_id(), *changed, false);
}

QCoro::Task<> NotifyCategoryScreen::removeRule(v1::ChatNotifyRule rule) {
    co_await _saveRule(rule.chat_id(), std::nullopt, true);
}

QCoro::Task<> openNotifyCategoryPage(QWidget* context, ZunoSession& session, NotifyCategory category) {
    return pushSettingsPage(context, new NotifyCategoryScreen(session, category), "notification category");
}

} // namespace zuno
