#pragma once

#include "screens/settings/notify_category.h"

#include <QWidget>

#include <QCoro/QCoroTask>

namespace kit {
class Button;
}

namespace zuno {

class SettingsItem;

// The body of the exception sheet: every change redraws it at once, nothing is
// sent before it closes with a rule (Save) or nothing (Cancel).
class NotifyRuleSheet : public QWidget {
    Q_OBJECT
public:
    explicit NotifyRuleSheet(std::optional<v1::ChatNotifyRule> rule, QWidget* parent = nullptr);

    const notifycat::RuleDraft& draft() const { return _draft; }
    // Asks the day the mute ends; a cancelled picker keeps the end.
    QCoro::Task<> pickEnd();
    void setEnd(std::optional<QDateTime> end);

private:
    void _refresh();

    notifycat::RuleDraft _draft;
    SettingsItem* _muted;
    SettingsItem* _noSound;
    SettingsItem* _noVibration;
    SettingsItem* _hideText;
    SettingsItem* _duration;
};

} // namespace zuno
