#pragma once

#include "core/clock.h"
#include "core/life_token.h"
#include "ui/feed_tap.h"
#include "ui/bubbles/location_bubble_layout.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <map>
#include <memory>
#include <set>
#include <string>

namespace zuno {

class AddressLookup;
class ZunoSession;

// The location bubbles of one open chat: each one's snapshot (only ever the
// session's), its first fetch, its address and its taps — the map opens the
// map viewer, "Stop" ends my live sharing (a failure is a snack bar over
// `host`). `changed` asks for a new layout when a shown location, its address
// or, every 10 seconds, its time texts change; `repaint` when map tiles came.
class LocationBubbles : public QObject {
    Q_OBJECT
public:
    LocationBubbles(ZunoSession& session, qint64 chatId, QWidget* host);
    ~LocationBubbles() override;

    // What the bubble of `seq` shows; the first call starts its fetch when the
    // session has no snapshot yet.
    LocationBubbleState stateOf(qint64 seq);
    // A tap on a location bubble; taps of other special items are left alone.
    void handleTap(const FeedTap& tap);

Q_SIGNALS:
    void changed();
    void repaint();

private:
    struct Shown {
        bool loading = false;
        std::string snapshot; // serialised as last laid out; empty for none
        std::unique_ptr<AddressLookup> address;
    };
    QCoro::Task<> _load(qint64 seq);
    QCoro::Task<> _stop(qint64 seq);
    void _resolve(qint64 seq, Shown& shown);
    void _onSessionChanged();
    void _onTick();
    void _announce();

    ZunoSession& _session;
    qint64 _chatId;
    QPointer<QWidget> _host;
    std::map<qint64, Shown> _shown;
    std::set<qint64> _stopping;
    core::TimerHandle _tick; // on the app clock, from the first bubble on
    bool _announcing = false;
    core::LifeToken _life;
};

} // namespace zuno
