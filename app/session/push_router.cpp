/*
 * Sorts each pushed envelope by its body and applies it to the read model, the signed-in account
 * or the call engine. Messages and update batches go through UpdateApplier inside a Batch, while
 * typing, presence, account and callback changes are written directly and followed by notify.
 */
#include "session/push_router.h"

#include "core/clock.h"
#include "session/calls_link/call_link.h"
#include "session/sync/catch_up.h"
#include "session/local_cache.h"
#include "session/model_state.h"
#include "session/session_context.h"
#include "session/auth/sign_in.h"
#include "session/sync/update_applier.h"

#include <algorithm>

namespace zuno {

// Keeps one entry per account and chat: a repeated push renews the time instead of adding a row.
// Nothing is removed here, so a reader has to judge by the time whether someone is still typing.
void PushRouter::_typing(const v1::Typing& typing) {
    auto& byAccount = _state.model().typing[typing.chat_id()];
    const qint64 accountId = typing.account_id();
    const QDateTime now = core::Clock::I().now();
    auto it = std::find_if(byAccount.begin(), byAccount.end(), [&](const auto& e) { return e.first == accountId; });
    if (it == byAccount.end())
        byAccount.emplace_back(accountId, now);
    else
        it->second = now;
    _notifier.notify();
}

void PushRouter::route(const v1::Envelope& push) {
    using E = v1::Envelope;
    auto& model = _state.model();
    switch (push.body_case()) {
    case E::kReconnectRequired:
    case E::kBrigadeTracking:
        return;
    case E::kCallEnded:
        // The history shows the call once the server has filed it.
        if (_callEnded)
            _callEnded();
        [[fallthrough]];
    // Without a call engine set, these pushes are dropped.
    case E::kCallRinging:
    case E::kCallAccepted:
    case E::kCallAnsweredOnDevice:
    case E::kCallIceEvent:
    case E::kCallRenegotiateEvent:
    case E::kCallMediaStateEvent:
    case E::kCallJoined:
    case E::kCallLeft:
    case E::kCallUpgraded:
    case E::kCallInvited:
        // The call engine notifies its own listeners.
        if (_calls)
            _calls->handlePush(push);
        return;
    case E::kNewMessage:
        if (push.new_message().has_message()) {
            UpdateApplier::Batch batch(_applier);
            // A message for which ingestServerMessage returns false is neither forced out nor
            // announced.
            if (_applier.ingestServerMessage(push.new_message().message())) {
                batch.force();
                _applier.announceNewMessage(push.new_message().message(), false);
            }
        }
        return;
    case E::kTypingEvent:
        _typing(push.typing_event());
        return;
    case E::kPresenceEvent:
        // Online and offline pushes alike get the next number: with presencePushes at 4, this
        // account is stamped 5. A higher stamp therefore means a later push.
        model.presencePushedAt[push.presence_event().account_id()] = ++model.presencePushes;
        if (push.presence_event().online())
            model.onlineAccounts.insert(push.presence_event().account_id());
        else
            model.onlineAccounts.erase(push.presence_event().account_id());
        _notifier.notify();
        return;
    case E::kAccountUpdated:
        // Updates about other accounts are ignored here.
        if (_signIn.accountId() == push.account_updated().account().id()) {
            _signIn.setAccount(push.account_updated().account());
            _notifier.notify();
        }
        return;
    case E::kCallbackAnswered:
        _state.setCallbackAnswer(push.callback_answered());
        _notifier.notify();
        return;
    case E::kUpdateBatch: {
        // Pushed batches never move the cursor: the next catch-up page applies them again.
        UpdateApplier::Batch batch(_applier);
        // applyUpdates has to stay first, as it does the work; the second test only decides about
        // forcing. A batch that applied nothing, or held only read states, is not forced.
        if (_catchUp.applyUpdates(push.update_batch(), _cache.cursor()) > 0 && !CatchUp::onlyReadStates(push.update_batch()))
            batch.force();
        return;
    }
    // Bodies not listed above, and an envelope with none set, change nothing.
    default:
        return;
    }
}

} // namespace zuno
