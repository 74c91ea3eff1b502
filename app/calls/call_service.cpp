#include "calls/call_service.h"

namespace zuno {

CallService::CallService(CallSignaling& signaling, QObject* parent) : QObject(parent), _signaling(signaling) {}

CallService::~CallService() = default;

void CallService::handlePush(const v1::Envelope&) {}

QCoro::Task<> CallService::hangUp(std::optional<v1::CallEndReason>) {
    if (!inCall())
        co_return;
    _phase = CallPhase::ended;
    Q_EMIT changed();
}

QCoro::Task<> CallService::onLogout() { co_await hangUp(); }

void CallService::onSignalingRestored(ZunoConnection*) {}

} // namespace zuno
