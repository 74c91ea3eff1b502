#include "calls/call_service.h"

#include "session/session.h"

namespace zuno {

CallService::CallService(QObject* parent) : QObject(parent) {}

CallService::~CallService() = default;

void CallService::handlePush(const v1::Envelope&) {}

QCoro::Task<> CallService::hangUp(std::optional<v1::CallEndReason>) {
    if (!inCall())
        co_return;
    _phase = CallPhase::ended;
    Q_EMIT changed();
}

void CallService::onSignalingRestored(ZunoConnection*) {}

} // namespace zuno
