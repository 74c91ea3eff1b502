#pragma once

#include "calls/call_service_private.h"

namespace zuno {

// Placing, answering and entering a call: the frames that start, accept, join
// and end a call go out here. Owns the answer in progress and the conference
// admission on its way.
struct CallService::Private::Dialing {
    explicit Dialing(Private& engine);
    ~Dialing();

    // A group call rings `participants` only, or every member when none.
    QCoro::Task<> startCall(qint64 chatId, std::optional<QList<qint64>> participants);
    QCoro::Task<> accept();
    // Joins a running group call, through a conference link when `token` is set.
    QCoro::Task<> enterConference(v1::ConferencePreview preview, QString token);
    // Set while the admission is on its way: the call neither rings nor is ended on the server.
    bool admissionPending() const { return _admissionPending; }
    void _endOnServer(std::optional<v1::CallEndReason> reason);
    void _sendEnd(qint64 callId, std::optional<v1::CallEndReason> reason);
    // The call is over: a second accept has nothing to wait for.
    void _dropAnswer() { _accepting.reset(); }
    void _clear();

private:
    QCoro::Task<> _runAccept(std::shared_ptr<core::Completer<bool>> accepting);
    QCoro::Task<> _acceptIncoming();

    Private& engine;
    // The answer in progress: a second accept waits for the same one.
    std::shared_ptr<core::Completer<bool>> _accepting;
    bool _admissionPending = false;
};

} // namespace zuno
