// Chat mutes, notification preferences and per-chat notification rules: each
// account's own, kept for its every device.
#include "devserver/loopback_modules.h"

#include "core/clock.h"

#include <memory>

namespace testsupport {

namespace v1 = zuno::v1;
using v1::Envelope;
using Client = LoopbackState::Client;

namespace {

// Checks mute and rule requests and passes them to the notification settings in the shared state,
// which are keyed by account. Anything naming a chat first goes through the membership lookup;
// whole-account preferences skip this class and are read and written directly by their handlers.
// Every call works on the connected client's own account, so nobody can change another's settings.
class NotifyRequests {
public:
    explicit NotifyRequests(LoopbackState& state) : _s(state) {}

    void setChatMute(const Client& client, const v1::SetChatMuteRequest& request) {
        _s.chats.memberChat(request.chat_id(), client.accountId); // only members mute a chat
        // Unix seconds, with 0 and -1 passed on unchanged and anything lower refused. If now is
        // 1000, then 1000 becomes 0, 1001 is kept and -2 is an error.
        qint64 until = request.muted_until_unix();
        if (until < -1)
            throw ServiceError{v1::ERROR_CODE_BAD_REQUEST, QStringLiteral("неверный срок отключения")};
        // A mute that has ended already is no mute.
        if (until > 0 && until <= core::Clock::I().now().toSecsSinceEpoch())
            until = 0;
        _s.notifySettings.setMute(client.accountId, request.chat_id(), until);
    }

    void setChatNotifyRule(const Client& client, const v1::SetChatNotifyRuleRequest& request) {
        _s.chats.memberChat(request.chat_id(), client.accountId);
        // The rule may leave its chat out, but if it names one it must match: a request for chat 5
        // with a rule for chat 7 is refused.
        if (request.has_rule() && request.rule().has_chat_id() && request.rule().chat_id() != request.chat_id())
            throw ServiceError{v1::ERROR_CODE_BAD_REQUEST, QStringLiteral("правило другого чата")};
        // A request without a rule passes nullopt instead of an empty rule, so the two stay
        // distinct.
        _s.notifySettings.setRule(client.accountId, request.chat_id(),
                                  request.has_rule() ? std::optional(request.rule()) : std::nullopt);
    }

    // The rules are moved out, which relies on the settings returning a list of their own and not
    // a reference to the stored one.
    v1::ChatNotifyRuleList rules(const Client& client) const {
        v1::ChatNotifyRuleList list;
        for (auto& rule : _s.notifySettings.rules(client.accountId))
            *list.add_rules() = std::move(rule);
        return list;
    }

private:
    LoopbackState& _s;
};

} // namespace

void addNotifyRequests(RequestTable& table, LoopbackState& state) {
    // Shared by the handlers that capture it, which keep it alive for as long as the table holds
    // them.
    auto requests = std::make_shared<NotifyRequests>(state);
    table.add(Envelope::kSetChatMute, [requests](Client& client, const Envelope& request, Envelope& reply) {
        requests->setChatMute(client, request.set_chat_mute());
        reply.mutable_ok();
    });
    // Names no chat, so there is no membership to check.
    table.add(Envelope::kGetNotificationPrefs, [&state](Client& client, const Envelope&, Envelope& reply) {
        *reply.mutable_get_notification_prefs_result()->mutable_prefs() = state.notifySettings.prefs(client.accountId);
    });
    table.add(Envelope::kSetNotificationPrefs, [&state](Client& client, const Envelope& request, Envelope& reply) {
        // The settings screens send the whole preferences every time.
        state.notifySettings.setPrefs(client.accountId, request.set_notification_prefs().prefs());
        reply.mutable_ok();
    });
    table.add(Envelope::kListChatNotifyRules, [requests](Client& client, const Envelope&, Envelope& reply) {
        *reply.mutable_chat_notify_rule_list() = requests->rules(client);
    });
    table.add(Envelope::kSetChatNotifyRule, [requests](Client& client, const Envelope& request, Envelope& reply) {
        requests->setChatNotifyRule(client, request.set_chat_notify_rule());
        reply.mutable_ok();
    });
}

} // namespace testsupport
