#pragma once

#include "core/life_token.h"

#include "zuno/v1/model.pb.h"
#include "zuno/v1/notification.pb.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <deque>
#include <map>
#include <optional>
#include <set>
#include <utility>

namespace zuno {

class AccountScope;
class ModelState;

// What the desktop offers for message toasts. The app shell registers one;
// without it nothing is shown.
class DesktopAlerts {
public:
    virtual ~DesktopAlerts() = default;
    virtual bool windowFocused() const = 0;
    // The app is in the foreground and the screen is not locked.
    virtual bool userSeesApp() const = 0;
    // A call is ringing, being placed or running.
    virtual bool callInProgress() const = 0;
    // The device-wide "zuno.push.hidePreview" setting; false when unset or unreadable.
    virtual QCoro::Task<bool> hidePreview() = 0;
    // Replaces the chat's toast; puts "sender: " before the body when a sender is given.
    // Every text is plain text.
    virtual void showMessage(const QString& body, qint64 chatId, const QString& sender, bool silent,
                             const QString& title) = 0;
    // The chat was opened or read: its toast goes.
    virtual void closeForChat(qint64 chatId) { (void)chatId; }
};

// The four flags of a chat's notification decision.
struct NotifyDecision {
    bool enabled = false;
    bool sound = false;
    bool hideTextOnLock = false;
    bool showText = false;
};

// The one-line text of a message: its trimmed text, else a text for its kind.
QString messagePreview(const v1::Message& message);

// Decides, for each new message from someone else, whether the desktop shows a
// toast and with what, from the account's preferences, the per-chat rules, the
// local mutes, the window focus and the call state.
class MessageNotifications {
public:
    MessageNotifications(AccountScope& scope, ModelState& state) : _scope(scope), _state(state) {}

    void setAlerts(DesktopAlerts* alerts) { _alerts = alerts; }
    void closeToast(qint64 chatId) {
        if (_alerts)
            _alerts->closeForChat(chatId);
    }
    // A push wake start: new messages notify even when the app is seen.
    void setHeadless(bool headless) { _headless = headless; }

    const std::optional<v1::NotificationPrefs>& notificationPrefs() const { return _prefs; }
    void setNotificationPrefs(std::optional<v1::NotificationPrefs> prefs) {
        _prefs = std::move(prefs);
        ++_prefsRevision;
    }
    // Grows with every change of the preferences: a reply may only replace what it saw.
    quint64 prefsRevision() const { return _prefsRevision; }
    const std::map<qint64, v1::ChatNotifyRule>& notifyRules() const { return _rules; }
    void setNotifyRule(qint64 chatId, std::optional<v1::ChatNotifyRule> rule);
    void clearNotifyRules() { _rules.clear(); }
    // What belongs to the signed-in account goes with it.
    void forgetAccount();

    // None until the preferences are loaded.
    std::optional<NotifyDecision> notifyDecisionFor(qint64 chatId) const;
    // The name shown before a group message's text; "" when none is known.
    QString memberName(qint64 chatId, qint64 accountId) const;

    // A new message arrived by push, or by a catch-up page (`fromSync`): the
    // toast is decided in the background, once per message.
    void newMessageArrived(const v1::Message& message, bool fromSync);
    void _maybeBackgroundNotify(const v1::Message& message);
    QCoro::Task<> _desktopNotify(v1::Message message);

    static constexpr size_t kRememberedMessages = 512;

private:
    // False when the message was already notified (a push, then the page listing it).
    bool _firstTime(qint64 chatId, qint64 seq);

    AccountScope& _scope;
    ModelState& _state;
    DesktopAlerts* _alerts = nullptr; // not owned
    bool _headless = false;
    std::optional<v1::NotificationPrefs> _prefs;
    quint64 _prefsRevision = 0;
    std::map<qint64, v1::ChatNotifyRule> _rules;
    std::deque<std::pair<qint64, qint64>> _notifiedOrder; // oldest first
    std::set<std::pair<qint64, qint64>> _notified;
    core::LifeToken _life;
};

} // namespace zuno
