#pragma once

#include "kit/app_bar.h"
#include "screens/settings/notify_category.h"

#include <QCoro/QCoroTask>
#include <QList>

#include <array>
#include <optional>

class QStackedWidget;
class QVBoxLayout;

namespace zuno {

class SettingsItem;
class SettingsSectionLabel;
class ZunoSession;

// One chat category's notification settings and the per-chat exceptions of
// its chats. The switches save the account's preferences at once; exceptions
// are added, edited and removed one request each.
class NotifyCategoryScreen : public kit::Page {
    Q_OBJECT
public:
    NotifyCategoryScreen(ZunoSession& session, NotifyCategory category, QWidget* parent = nullptr);

    NotifyCategory category() const { return _category; }
    const QList<v1::ChatNotifyRule>& rules() const { return _rules; }
    QList<v1::ChatNotifyRule> rulesOfCategory() const;

    // The flows behind the rows, for the buttons and for tests.
    QCoro::Task<> addException();
    QCoro::Task<> editRule(v1::ChatNotifyRule rule);
    QCoro::Task<> removeRule(v1::ChatNotifyRule rule);
    QCoro::Task<> reloadRules();

private:
    enum class Flag { enabled, sound, vibration, showText, hideTextLock };

    void _refresh();
    void _rebuildRules();
    void _update(Flag flag, bool on);
    QCoro::Task<> _saveRule(qint64 chatId, std::optional<v1::ChatNotifyRule> rule, bool removed);

    ZunoSession& _session;
    NotifyCategory _category;
    QList<v1::ChatNotifyRule> _rules;
    QStackedWidget* _stack;
    std::array<SettingsItem*, 5> _switches{};
    SettingsSectionLabel* _rulesLabel;
    QWidget* _rulesGap;
    QVBoxLayout* _ruleRows;
    QString _shownRules; // what the rows were built from
};

// The chat the user picked in the category's picker; none when dismissed.
QCoro::Task<std::optional<qint64>> pickNotifyChat(QWidget* context, ZunoSession& session, NotifyCategory category);
// The rule sheet: a new rule, or nothing when cancelled.
QCoro::Task<std::optional<v1::ChatNotifyRule>> editNotifyRuleSheet(QWidget* context,
                                                                   std::optional<v1::ChatNotifyRule> rule);

QCoro::Task<> openNotifyCategoryPage(QWidget* context, ZunoSession& session, NotifyCategory category);

} // namespace zuno
