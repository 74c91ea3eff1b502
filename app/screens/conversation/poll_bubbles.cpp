/*
 * Keeps, for each poll asked about, a serialised copy of the results last handed out, and compares
 * it with the session's on every session change to decide whether a new layout is due. Layout
 * calls results(), which may start a fetch; the end of that fetch and any difference found both go
 * through _announce, which merges them into one queued changed(). Taps run as coroutines that
 * return no results here: new ones come back through the session's change signal. After each wait
 * the coroutines check _life before touching members.
 */
#include "screens/conversation/poll_bubbles.h"

#include "core/logging.h"
#include "kit/snack_bar.h"
#include "screens/conversation/poll_option_dialog.h"
#include "session/friendly_error.h"
#include "session/session.h"
#include "ui/bubbles/poll_bubble_layout.h"

#include <QTimer>

namespace zuno {

namespace {

// Turns null into an empty string, so results that appear or vanish can be found by the same
// comparison as changed ones.
std::string serialised(const v1::PollResults* results) { return results ? results->SerializeAsString() : std::string(); }

} // namespace

PollBubbles::PollBubbles(ZunoSession& session, qint64 chatId, QWidget* host)
    : QObject(host), _session(session), _chatId(chatId), _host(host) {
    connect(&_session, &ZunoSession::changed, this, &PollBubbles::_onSessionChanged);
}

const v1::PollResults* PollBubbles::results(qint64 seq) {
    const v1::PollResults* results = _session.pollResultsOf(_chatId, seq);
    auto [it, first] = _shown.try_emplace(seq);
    it->second.results = serialised(results);
    // The entry stays in _shown, so a fetch that failed is not repeated by the next layout, and a
    // poll that had results at its first call is not fetched from here.
    if (first && !results) {
        // Set before _load, which runs at once up to its first real wait and may even finish here;
        // set afterwards, the flag could stay true for good.
        it->second.loading = true;
        _load(seq);
    }
    return results;
}

bool PollBubbles::loading(qint64 seq) const {
    const auto it = _shown.find(seq);
    return it != _shown.end() && it->second.loading;
}

// Asked for while the feed lays out: the end is announced from the event
// loop, never inside that layout (an offline load ends at once).
QCoro::Task<> PollBubbles::_load(qint64 seq) {
    const auto alive = _life.watch();
    auto loading = _session.loadPoll(_chatId, seq);
    const auto results = co_await std::move(loading);
    if (!alive)
        co_return;
    if (!results)
        qCInfo(lcScreens).noquote() << "chat: a poll's results could not be loaded";
    // Cleared after a failure too, and announced either way, so that the bubble leaves its loading
    // state.
    _shown[seq].loading = false;
    _announce();
}

void PollBubbles::_onSessionChanged() {
    bool any = false;
    for (auto& [seq, shown] : _shown) {
        std::string now = serialised(_session.pollResultsOf(_chatId, seq));
        if (now != shown.results) {
            // Remembered at once, so a further session signal with the same results announces
            // nothing.
            shown.results = std::move(now);
            any = true;
        }
    }
    if (any)
        _announce();
}

void PollBubbles::_announce() {
    // Three changes before the timer fires give one changed(), since the second and third find the
    // flag already set.
    if (std::exchange(_announcing, true))
        return;
    QTimer::singleShot(0, this, [this] {
        // Reset before the signal, so a change caused by a slot can queue another round.
        _announcing = false;
        Q_EMIT changed();
    });
}

void PollBubbles::handleTap(const FeedTap& tap) {
    if (tap.kind != FeedTap::Kind::special || tap.seq == 0)
        return;
    if (tap.value == kPollVoteAction && tap.index >= 0)
        _vote(tap.seq, qint32(tap.index));
    else if (tap.value == kPollAddOptionAction)
        _addOption(tap.seq);
}

// One vote per tap; the server decides what a repeated tap means and answers
// with the whole new results, which the session stores before it notifies.
QCoro::Task<> PollBubbles::_vote(qint64 seq, qint32 option) {
    if (_voting.contains(seq))
        co_return;
    _voting.insert(seq);
    const auto alive = _life.watch();
    try {
        auto voting = _session.pollVote(_chatId, seq, option);
        co_await std::move(voting);
    } catch (...) {
        if (alive)
            _report(std::current_exception());
    }
    // Reached after success and failure alike, which lets the next tap vote again.
    if (alive)
        _voting.erase(seq);
}

QCoro::Task<> PollBubbles::_addOption(qint64 seq) {
    const auto alive = _life.watch();
    auto asking = askPollOption(_host.data());
    const std::optional<QString> text = co_await std::move(asking);
    // The object may have gone while the dialog was open, so _life is checked before _session is
    // used. A blank suggestion arrives as an empty string and is dropped like a cancel.
    if (!alive || !text || text->isEmpty())
        co_return;
    try {
        auto adding = _session.pollAddOption(_chatId, seq, *text);
        co_await std::move(adding);
    } catch (...) {
        if (alive)
            _report(std::current_exception());
    }
}

void PollBubbles::_report(std::exception_ptr error) {
    qCInfo(lcScreens).noquote() << "chat: a poll action failed";
    if (_host)
        kit::SnackBarHost::of(_host)->post(friendlyError(error));
}

} // namespace zuno
