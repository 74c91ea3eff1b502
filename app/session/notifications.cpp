/*
 * Decides whether an incoming message becomes a desktop toast, and with what text and sound.
 * newMessageArrived drops catch-up messages while the user sees the app, _maybeBackgroundNotify
 * drops deleted and already remembered ones, and _desktopNotify checks sender, calls, focus, mutes
 * and preferences before it calls the registered alerts. Until preferences are loaded there is no
 * decision, and the missing flags count as text shown and sound on.
 */
#include "session/notifications.h"

#include "core/clock.h"
#include "domain/message_rules.h"
#include "domain/notification_rules.h"
#include "l10n/texts_session.h"
#include "session/model_state.h"
#include "session/session_context.h"

namespace zuno {

namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

bool isSilentCallSummary(const v1::Message& message) {
    return message.kind() == v1::MESSAGE_KIND_CALL && !isMissedCallSummary(message);
}

} // namespace

QString messagePreview(const v1::Message& message) {
    // Trimmed first, so a photo whose caption is only spaces still gets the text for its kind.
    const QString text = qs(message.text()).trimmed();
    if (!text.isEmpty())
        return text;
    switch (message.kind()) {
    case v1::MESSAGE_KIND_PHOTO:
        return L::photo2();
    case v1::MESSAGE_KIND_VIDEO:
        return L::video();
    case v1::MESSAGE_KIND_AUDIO:
        return L::voiceMessage();
    case v1::MESSAGE_KIND_VIDEO_NOTE:
        return L::videoMessage();
    case v1::MESSAGE_KIND_DOCUMENT:
        return L::file();
    case v1::MESSAGE_KIND_CALL:
        return L::callsCall();
    case v1::MESSAGE_KIND_POLL:
        return L::poll2();
    case v1::MESSAGE_KIND_TASK_LIST:
        return L::taskList2();
    case v1::MESSAGE_KIND_LOCATION:
        return L::location2();
    default:
        return L::newMessage();
    }
}

void MessageNotifications::setNotifyRule(qint64 chatId, std::optional<v1::ChatNotifyRule> rule) {
    if (rule)
        _rules[chatId] = std::move(*rule);
    else
        _rules.erase(chatId);
}

void MessageNotifications::forgetAccount() {
    // Goes through the setter so that the revision grows and a preferences reply asked for earlier
    // can be told to be outdated.
    setNotificationPrefs(std::nullopt);
    _rules.clear();
    _notified.clear();
    _notifiedOrder.clear();
}

std::optional<NotifyDecision> MessageNotifications::notifyDecisionFor(qint64 chatId) const {
    if (!_prefs)
        return std::nullopt;
    const auto rule = _rules.find(chatId);
    // A chat without a rule of its own passes null, leaving the decision to the preferences, chat
    // type and time.
    const auto d = notifications::decide(&*_prefs, rule == _rules.end() ? nullptr : &rule->second,
                                         _state.model().chatTypeOf(chatId), core::Clock::I().now());
    // Filled by position: four bools in the order of NotifyDecision's fields, where a swap would
    // go unnoticed.
    return NotifyDecision{d.notify, d.sound, d.textHidden, d.showText};
}

QString MessageNotifications::memberName(qint64 chatId, qint64 accountId) const {
    const auto& model = _state.model();
    if (const auto* member = model.memberOf(chatId, accountId); member && !member->displayName.isEmpty())
        return member->displayName;
    // The peer serves only when it is the very account asked for; its username stands in for an
    // empty display name.
    if (const auto* peer = model.peerOf(chatId); peer && peer->id() == accountId)
        return peer->display_name().empty() ? qs(peer->username()) : qs(peer->display_name());
    return {};
}

void MessageNotifications::newMessageArrived(const v1::Message& message, bool fromSync) {
    // A catch-up page while the user looks at the app makes no decision at all.
    if (fromSync && !_headless && _alerts && _alerts->userSeesApp())
        return;
    _maybeBackgroundNotify(message);
}

bool MessageNotifications::_firstTime(qint64 chatId, qint64 seq) {
    // A message is remembered even if a later check drops its toast, so a second arrival does not
    // try again.
    if (!_notified.insert({chatId, seq}).second)
        return false;
    _notifiedOrder.emplace_back(chatId, seq);
    // The set and the queue hold the same pairs: the 513th message drops the oldest from both,
    // which keeps the memory at 512.
    if (_notifiedOrder.size() > kRememberedMessages) {
        _notified.erase(_notifiedOrder.front());
        _notifiedOrder.pop_front();
    }
    return true;
}

void MessageNotifications::_maybeBackgroundNotify(const v1::Message& message) {
    // No alerts, no toast: neither the coroutine's copy of the message nor its
    // place in the memory of notified ones.
    if (!_alerts || message.deleted() || !_firstTime(message.chat_id(), message.seq()))
        return;
    // Not awaited: applying messages never waits for, or fails because of, a toast.
    _desktopNotify(message);
}

QCoro::Task<> MessageNotifications::_desktopNotify(v1::Message message) {
    if (!_alerts || isSilentCallSummary(message))
        co_return;
    const auto me = _scope.myAccountId();
    if (!me || message.sender_id() == *me || _alerts->callInProgress())
        co_return;
    // With the window focused a toast needs loaded preferences that ask for it; without
    // preferences there is none.
    if (_alerts->windowFocused() && !(_prefs && _prefs->inapp_when_open()))
        co_return;
    const qint64 chatId = message.chat_id();
    const auto& model = _state.model();
    if (model.isChatMuted(chatId))
        co_return;
    const auto decision = notifyDecisionFor(chatId);
    if (decision && !decision->enabled)
        co_return;

    const QString title = model.chatTitle(chatId).value_or(QStringLiteral("Zuno"));
    // Outside groups the sender stays empty, so no name is put before the body.
    const QString sender =
        model.chatTypeOf(chatId) == v1::CHAT_TYPE_GROUP ? memberName(chatId, message.sender_id()) : QString();
    const bool showText = (!decision || decision->showText) && (!_prefs || _prefs->inapp_show_text());
    const bool hideOnLock = decision && decision->hideTextOnLock;
    const auto alive = _life.watch();
    const qint64 generation = _scope.generation();
    const bool hidePreview = co_await _alerts->hidePreview();
    // Anything may have changed during the wait. `alive` is tested first because the other checks
    // read members of this object; a new generation or another account drops the toast.
    if (!alive || !_alerts || _scope.generation() != generation || _scope.myAccountId() != me)
        co_return;
    const bool sound = (!decision || decision->sound) && (!_prefs || _prefs->inapp_sound());
    // Any one of the three is enough to replace the message's text with the neutral one.
    const QString body = !showText || hideOnLock || hidePreview ? L::newMessage() : messagePreview(message);
    _alerts->showMessage(body, chatId, sender, !sound, title);
}

} // namespace zuno
