#pragma once

#include "zuno/v1/envelope.pb.h"

#include <functional>

namespace zuno {

class CallEvents;
class CatchUp;
class LocalCache;
class ModelState;
class Notifier;
class SignIn;
class UpdateApplier;

// Where the pushes of the current connection go: call events to the call
// engine, everything else into the read model.
class PushRouter {
public:
    PushRouter(ModelState& state, Notifier& notifier, UpdateApplier& applier, CatchUp& catchUp, LocalCache& cache,
               SignIn& signIn)
        : _state(state), _notifier(notifier), _applier(applier), _catchUp(catchUp), _cache(cache), _signIn(signIn) {}

    void setCallEvents(CallEvents* events) { _calls = events; }
    // Told of every call-ended push, before the call engine.
    void setCallEndedListener(std::function<void()> listener) { _callEnded = std::move(listener); }
    void route(const v1::Envelope& push);

private:
    void _typing(const v1::Typing& typing);

    ModelState& _state;
    Notifier& _notifier;
    UpdateApplier& _applier;
    CatchUp& _catchUp;
    LocalCache& _cache;
    SignIn& _signIn;
    CallEvents* _calls = nullptr; // not owned
    std::function<void()> _callEnded;
};

} // namespace zuno
