#pragma once

// What each account of the loopback service set about its notifications: the
// chats it muted (with the mute's end), its notification preferences and its
// per-chat rules. Plain state; the requests are in loopback_notify_requests.cpp.

#include "zuno/v1/notification.pb.h"

#include <QtGlobal>

#include <map>
#include <optional>
#include <vector>

namespace testsupport {

class LoopbackNotifySettings {
public:
    struct Account {
        std::map<qint64, qint64> mutedUntil; // chat → unix time, -1: no end
        std::optional<zuno::v1::NotificationPrefs> prefs; // none: never set
        std::map<qint64, zuno::v1::ChatNotifyRule> rules;  // by chat
    };

    // The preferences of an account that never set any: everything on, nothing while the app is open.
    static zuno::v1::NotificationPrefs defaultPrefs();

    // `until` -1 mutes with no end, 0 unmutes, else the unix time the mute ends.
    void setMute(qint64 accountId, qint64 chatId, qint64 until);
    // 0 when the chat is not muted.
    qint64 mutedUntil(qint64 accountId, qint64 chatId) const;
    zuno::v1::NotificationPrefs prefs(qint64 accountId) const;
    void setPrefs(qint64 accountId, zuno::v1::NotificationPrefs prefs);
    // By chat id.
    std::vector<zuno::v1::ChatNotifyRule> rules(qint64 accountId) const;
    // None removes the chat's rule; a rule always names its chat.
    void setRule(qint64 accountId, qint64 chatId, std::optional<zuno::v1::ChatNotifyRule> rule);

    // ---- what outlives the process (loopback_state_json.h) ----
    // Accounts that set nothing are left out.
    const std::map<qint64, Account>& all() const { return _accounts; }
    void restore(std::map<qint64, Account> accounts) { _accounts = std::move(accounts); }

private:
    void _dropIfEmpty(qint64 accountId);

    std::map<qint64, Account> _accounts;
};

} // namespace testsupport
