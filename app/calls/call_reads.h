#pragma once

#include "calls/call_service_private.h"

namespace zuno {

// What the call screen reads: the phase and the call, names, the pairs and
// the members' states, the pictures of the tiles, the clocks behind the talk
// time and "no answer", and the call as the system shows it. Owns those
// clocks and what the native side was last told.
struct CallService::Private::Reads final : CallReads {
    explicit Reads(Private& engine);
    ~Reads();

    CallPhase phase() const override { return engine._phase; }
    bool inCall() const override { return engine.inCall(); }
    std::optional<qint64> callId() const override { return engine._callId; }
    std::optional<qint64> chatId() const override { return engine._chatId; }
    bool isVideo() const override { return engine._type == v1::CALL_TYPE_VIDEO; }
    bool isCaller() const override { return engine._isCaller; }
    bool isGroup() const override { return engine._isGroup; }
    bool minimized() const override { return engine._minimized; }
    std::optional<QString> endText() const override { return engine._endText; }
    std::optional<QString> mediaError() const override { return engine._mediaError; }
    QString pairState() const override { return engine._pairState; }
    bool peerVideoOn() const override { return engine._peerVideoOn; }
    bool peerMediaKnown() const override { return engine._peerMediaKnown; }
    bool peerScreenOn() const override { return engine._peerScreenOn; }
    QString peerName() const override;
    std::optional<qint64> peerId() const override;
    std::optional<qint64> callerId() const override;
    qint64 talkTimeMs() const override;
    bool noAnswer() const override;
    bool reconnecting() const override;
    QList<const CallPeer*> peers() const override;
    const QMap<qint64, int>& memberStates() const override { return engine._memberStates; }
    std::optional<qint64> myId() const override;
    std::shared_ptr<rtc::VideoFrameSlot> remoteVideoOf(qint64 accountId) const override;
    std::shared_ptr<rtc::VideoFrameSlot> remoteVideo() const override;
    bool remoteScreenOn() const override;
    std::optional<qint64> presenterId() const override;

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
