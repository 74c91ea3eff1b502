#pragma once

#include "core/clock.h"
#include "core/life_token.h"
#include "kit/tap_row.h"

#include "zuno/v1/call_links.pb.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <optional>

class QLabel;

namespace kit {
class ClampedLabel;
}

namespace zuno {

class CallService;
class ZunoSession;

// The strip under the other banners that announces the group call running in
// the chat: seats taken or full, and a tap that asks again and opens its
// preview. It asks the server once per connection (only when the server
// answers such questions), and again after a call of this device ends; it
// stays hidden while this device is in a call. Answers of an older connection
// are dropped. While it shows a call it asks again now and then: nothing tells
// this chat when the others leave, and a call that is over must not stay on.
class ConferenceBanner : public kit::TapRow {
    Q_OBJECT
public:
    static constexpr qint64 recheckMs = 20000;

    // `calls`: the call engine to follow; none: never in a call.
    ConferenceBanner(ZunoSession& session, qint64 chatId, CallService* calls, QWidget* parent = nullptr);
    ~ConferenceBanner() override;

    void setCallService(CallService* calls);

    const std::optional<v1::ConferencePreview>& preview() const { return _preview; }
    quint64 generation() const { return _generation; }
    bool inCall() const { return _inCall; }
    QString title() const;
    QString subtitle() const;

    // What a tap does.
    QCoro::Task<> openAvailable();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void _discover();
    void _onCallChange();
    void _refresh();
    bool _callActive() const;
    QCoro::Task<> _query(quint64 generation);

    ZunoSession& _session;
    qint64 _chatId;
    QPointer<CallService> _calls;
    std::optional<v1::ConferencePreview> _preview;
    // The session's connection serial last asked on; 0 for none.
    quint64 _discoveredOn = 0;
    quint64 _generation = 0;
    bool _inCall = false;
    std::optional<quint64> _openingGeneration;
    core::TimerHandle _recheck;

    QLabel* _title;
    kit::ClampedLabel* _subtitle;
    core::LifeToken _life;
};

} // namespace zuno
