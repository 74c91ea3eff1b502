#pragma once

#include "calls/call_service_private.h"

namespace zuno {

// What the call screen reads: the phase and the call, names, the pairs and
// the members' states, the pictures of the tiles, the clocks behind the talk
// time and "no answer", and the call as the system shows it. Owns those
// clocks and what the native side was last told.
struct CallService::Private::Reads {
    explicit Reads(Private& engine);
    ~Reads();

    CallPhase phase() const { return engine._phase; }
    bool inCall() const { return engine.inCall(); }
    std::optional<qint64> callId() const { return engine._callId; }
    std::optional<qint64> chatId() const { return engine._chatId; }
    bool isVideo() const { return engine._type == v1::CALL_TYPE_VIDEO; }
    bool isCaller() const { return engine._isCaller; }
    bool isGroup() const { return engine._isGroup; }
    bool minimized() const { return engine._minimized; }
    std::optional<QString> endText() const { return engine._endText; }
    std::optional<QString> mediaError() const { return engine._mediaError; }
    QString pairState() const { return engine._pairState; }
    bool peerVideoOn() const { return engine._peerVideoOn; }
    bool peerMediaKnown() const { return engine._peerMediaKnown; }
    bool peerScreenOn() const { return engine._peerScreenOn; }
    QString peerName() const;
    std::optional<qint64> peerId() const;
    qint64 talkTimeMs() const;
    bool noAnswer() const;
    bool reconnecting() const;
    QList<const CallPeer*> peers() const;
    const QMap<qint64, int>& memberStates() const { return engine._memberStates; }
    std::optional<qint64> myId() const;
    std::shared_ptr<rtc::VideoFrameSlot> remoteVideoOf(qint64 accountId) const;
    std::shared_ptr<rtc::VideoFrameSlot> remoteVideo() const;
    bool remoteScreenOn() const;
    std::optional<qint64> presenterId() const;

    // The call as the system shows it, sent when phase, camera or call changed.
    void _mirrorToNative();
    void _keepAwake(bool on);
    // Rings on past 15 s count as no answer.
    void _startOutgoingClock();
    void _stopOutgoingClock();
    void _startTalkClock() { _talkStartMs = core::Clock::I().monotonicMs(); }
    void _stopTalkClock();
    void _clearTalkClock();

private:
    Private& engine;
    std::optional<qint64> _talkStartMs;
    qint64 _talkStoppedMs = 0;
    std::optional<qint64> _outgoingSince;
    core::TimerHandle _outgoingClock;
    std::optional<std::tuple<CallPhase, bool, qint64>> _mirrored; // what the native side was last told
    bool _awake = false;
};

} // namespace zuno
