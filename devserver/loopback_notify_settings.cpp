/*
 * Keeps the notification state of accounts in one map keyed by account id. Setters create an
 * account's entry on demand, and taking away a mute or a rule drops the entry once nothing is left
 * in it. Getters look up without creating, so reading an unknown account does not add it to what
 * all() hands out for saving.
 */
#include "devserver/loopback_notify_settings.h"

namespace testsupport {

namespace v1 = zuno::v1;

v1::NotificationPrefs LoopbackNotifySettings::defaultPrefs() {
    v1::NotificationPrefs prefs;
    for (auto* category : {prefs.mutable_private_(), prefs.mutable_groups(), prefs.mutable_channels()}) {
        category->set_enabled(true);
        category->set_sound(true);
        category->set_vibration(true);
        category->set_show_text(true);
        category->set_hide_text_lock(false);
    }
    prefs.set_inapp_sound(true);
    prefs.set_inapp_vibration(true);
    prefs.set_inapp_show_text(true);
    prefs.set_inapp_when_open(false);
    return prefs;
}

void LoopbackNotifySettings::setMute(qint64 accountId, qint64 chatId, qint64 until) {
    if (until == 0) {
        // Looked up with find, because operator[] would create an entry for an account that never
        // muted anything.
        if (auto it = _accounts.find(accountId); it != _accounts.end())
            it->second.mutedUntil.erase(chatId);
        _dropIfEmpty(accountId);
        return;
    }
    // Stored as given and not compared with the clock here, so mutedUntil() still returns an end
    // that has already passed.
    _accounts[accountId].mutedUntil[chatId] = until;
}

qint64 LoopbackNotifySettings::mutedUntil(qint64 accountId, qint64 chatId) const {
    const auto it = _accounts.find(accountId);
    if (it == _accounts.end())
        return 0;
    const auto mute = it->second.mutedUntil.find(chatId);
    return mute == it->second.mutedUntil.end() ? 0 : mute->second;
}

v1::NotificationPrefs LoopbackNotifySettings::prefs(qint64 accountId) const {
    const auto it = _accounts.find(accountId);
    // The defaults are returned without being stored, so the account still counts as having set
    // none.
    return it != _accounts.end() && it->second.prefs ? *it->second.prefs : defaultPrefs();
}

void LoopbackNotifySettings::setPrefs(qint64 accountId, v1::NotificationPrefs prefs) {
    _accounts[accountId].prefs = std::move(prefs);
}

std::vector<v1::ChatNotifyRule> LoopbackNotifySettings::rules(qint64 accountId) const {
    std::vector<v1::ChatNotifyRule> out;
    if (const auto it = _accounts.find(accountId); it != _accounts.end())
        for (const auto& [chatId, rule] : it->second.rules)
            out.push_back(rule);
    return out;
}

void LoopbackNotifySettings::setRule(qint64 accountId, qint64 chatId, std::optional<v1::ChatNotifyRule> rule) {
    if (!rule) {
        if (auto it = _accounts.find(accountId); it != _accounts.end())
            it->second.rules.erase(chatId);
        _dropIfEmpty(accountId);
        return;
    }
    // The argument wins over whatever chat id the rule came with, so the map key and the rule
    // agree.
    rule->set_chat_id(chatId);
    _accounts[accountId].rules[chatId] = std::move(*rule);
}

void LoopbackNotifySettings::_dropIfEmpty(qint64 accountId) {
    const auto it = _accounts.find(accountId);
    // Preferences once set keep the entry, even when they equal the defaults.
    if (it != _accounts.end() && it->second.mutedUntil.empty() && !it->second.prefs && it->second.rules.empty())
        _accounts.erase(it);
}

} // namespace testsupport
