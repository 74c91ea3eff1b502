#pragma once

#include "core/life_token.h"
#include "ui/feed_tap.h"

#include "zuno/v1/model.pb.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <map>
#include <set>
#include <string>

namespace zuno {

class ZunoSession;

// The poll bubbles of one open chat: the results they show (only ever the
// session's), the first fetch of each, and their taps — a vote per tap on an
// option, a suggestion from "Add an option". Failures become snack bars over
// `host`. Whenever the session's results of a shown poll change (an own vote,
// another member's vote pushed by the server) `changed` asks for a new layout.
class PollBubbles : public QObject {
    Q_OBJECT
public:
    PollBubbles(ZunoSession& session, qint64 chatId, QWidget* host);

    // The session's results of the poll; null while there are none. The first
    // call for a poll without them starts its one fetch.
    const v1::PollResults* results(qint64 seq);
    // The first fetch of the poll still runs.
    bool loading(qint64 seq) const;
    // A vote of the poll waits for its answer (further taps on it are ignored).
    bool voting(qint64 seq) const { return _voting.contains(seq); }

    // A tap on a poll bubble; taps of other special items are left alone.
    void handleTap(const FeedTap& tap);

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> _load(qint64 seq);
    QCoro::Task<> _vote(qint64 seq, qint32 option);
    QCoro::Task<> _addOption(qint64 seq);
    void _onSessionChanged();
    void _report(std::exception_ptr error);
    void _announce();

    ZunoSession& _session;
    qint64 _chatId;
    QPointer<QWidget> _host;
    struct Shown {
        bool loading = false;
        std::string results; // serialised as last laid out; empty for none
    };
    std::map<qint64, Shown> _shown;
    std::set<qint64> _voting;
    bool _announcing = false;
    core::LifeToken _life;
};

} // namespace zuno
