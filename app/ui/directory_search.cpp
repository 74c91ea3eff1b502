/*
 * Looks up accounts, and optionally channels, on the server after a typing pause, and shows the
 * state of that lookup in a status row. update() clears the old results and arms the timer,
 * _startLoads() launches the requests, and each _run() stores its answer and signals changed(). A
 * generation number ties the steps together: a new search or dispose() raises it, and answers
 * carrying an older number are dropped. The status widget only reads the search and redraws on
 * signals, except that its retry button leads back into update().
 */
#include "ui/directory_search.h"

#include "ui/people/person_query.h"

#include "kit/buttons.h"
#include "kit/linear_progress.h"
#include "kit/theme.h"
#include "l10n/texts_home.h"
#include "l10n/texts_session.h"
#include "session/auth/account_actions.h"
#include "session/friendly_error.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace zuno {

// ---- DirectorySearch --------------------------------------------------------

DirectorySearch::DirectorySearch(ZunoSession& session, bool communities, QObject* parent)
    : QObject(parent), _session(session), _communities(communities) {}

DirectorySearch::~DirectorySearch() { dispose(); }

bool DirectorySearch::online() const { return _session.state() == SessionState::online; }

bool DirectorySearch::tooShort() const {
    // Code points, not UTF-16 units: one emoji beyond the BMP is one character to the user.
    qsizetype points = 0;
    // Counting stops at the minimum, so long texts cost nothing extra. A surrogate pair and a
    // letter are three units but two points, which is enough; a surrogate without its partner
    // counts as one point.
    for (auto it = _query.cbegin(); it != _query.cend() && points < minQueryCodePoints; ++it) {
        if (it->isHighSurrogate() && it + 1 != _query.cend() && (it + 1)->isLowSurrogate())
            ++it;
        ++points;
    }
    return points < minQueryCodePoints;
}

QString DirectorySearch::errorText() const { return _error ? friendlyError(_error) : QString(); }

void DirectorySearch::update(const QString& text, bool retry) {
    if (_disposed)
        return;
    const QString query = normalizePersonQuery(text);
    // The state is read once, so the comparison, the stored flag and the decision to search agree.
    const bool isOnline = online();
    // Every keystroke and every session notification lands here; only a new
    // text or a change of being online is a new search.
    if (!retry && query == _query && isOnline == _online)
        return;

    _query = query;
    _online = isOnline;
    // Raising the generation makes running loads stale before the count returns to zero; otherwise
    // their late answers would fill the cleared lists and lower the new search's count.
    ++_generation;
    _timer.reset();
    _outstanding = 0;
    _accounts.clear();
    _channels.clear();
    _error = nullptr;

    if (_online && !tooShort()) {
        // Each accepted change replaces the timer: with changes at 0 and 200 ms, the requests go
        // out at 500 ms.
        _timer = core::Clock::I().singleShot(debounceMs, [this] {
            _timer.reset();
            _startLoads();
        });
    }
    _notify();
}

void DirectorySearch::_startLoads() {
    // The count is set before the loads start, because a coroutine runs at once up to its first
    // suspension and could already count itself down.
    _outstanding = _communities ? 2 : 1;
    // Not awaited: each load reports through changed() and checks the generation itself.
    _run(Load::accounts, _generation, _query);
    if (_communities)
        _run(Load::channels, _generation, _query);
}

// The query is taken by value, since the coroutine outlives the call and _query may change while
// it waits.
QCoro::Task<> DirectorySearch::_run(Load load, qint64 generation, QString query) {
    QPointer<DirectorySearch> self(this);
    // The pointer is tested first: the other two conditions read members, which are gone once the
    // search is destroyed.
    const auto current = [&] { return self && !_disposed && _generation == generation; };
    try {
        if (load == Load::accounts) {
            auto task = _session.searchAccounts(query, true);
            AccountSearchResult found = co_await std::move(task);
            if (current())
                _accounts = std::move(found.accounts);
        } else {
            auto task = _session.searchChannels(query);
            std::vector<v1::Chat> found = co_await std::move(task);
            if (current())
                _channels = std::move(found);
        }
    } catch (...) {
        // A failure leaves the other load's results in place; when both fail, the later failure is
        // kept.
        if (current())
            _error = std::current_exception();
    }
    // A stale load must not touch the count, which by now belongs to a newer search.
    if (!current())
        co_return;
    --_outstanding;
    _notify();
}

void DirectorySearch::_notify() {
    if (!_disposed)
        Q_EMIT changed();
}

void DirectorySearch::dispose() {
    if (_disposed)
        return;
    _disposed = true;
    // Loads already sent can't be recalled, but with a new generation their answers are ignored.
    ++_generation;
    _timer.reset();
}

// ---- DirectoryStatus --------------------------------------------------------

DirectoryStatus::DirectoryStatus(DirectorySearch& search, QWidget* parent) : QWidget(parent), _search(&search) {
    setObjectName(QStringLiteral("directoryStatus"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    _progress = new kit::LinearProgress(2, this);
    _progress->setObjectName(QStringLiteral("directoryStatusProgress"));
    column->addWidget(_progress);

    _row = new QWidget(this);
    _row->setObjectName(QStringLiteral("directoryStatusRow"));
    auto* row = new QHBoxLayout(_row);
    row->setContentsMargins(16, 8, 16, 8);
    row->setSpacing(8);
    _message = kit::makeLabel({}, kit::TextStyle::bodySmall, kit::ColorRole::onSurfaceVariant, _row);
    _message->setObjectName(QStringLiteral("directoryStatusMessage"));
    _message->setWordWrap(true);
    row->addWidget(_message, 1);
    _retry = new kit::Button(kit::ButtonVariant::text, {}, _row);
    _retry->setObjectName(QStringLiteral("directoryStatusRetry"));
    row->addWidget(_retry, 0, Qt::AlignVCenter);
    column->addWidget(_row);

    connect(_retry, &QPushButton::clicked, this, [this] {
        // The query is unchanged here, so without the retry flag update() would return early. The
        // new search clears the error, which hides this button.
        if (_search)
            _search->update(_search->query(), true);
    });
    connect(&search, &DirectorySearch::changed, this, &DirectoryStatus::refresh);
    // online() is read from the session itself, so the message can change before the search hears
    // of it.
    connect(&search.session(), &ZunoSession::changed, this, &DirectoryStatus::refresh);
    connect(&localeNotifier(), &LocaleNotifier::changed, this, &DirectoryStatus::refresh);
    refresh();
}

void DirectoryStatus::setResultsEmpty(bool empty) {
    if (std::exchange(_empty, empty) != empty)
        refresh();
}

QString DirectoryStatus::message() const {
    if (!_search)
        return {};
    const DirectorySearch& s = *_search;
    if (!s.online())
        return L::srchOfflineGlobal();
    if (s.tooShort())
        return L::srchTooShort();
    if (s.error())
        return s.errorText();
    // The lists are already empty during the typing pause and the loading, so "nothing found" has
    // to wait until neither is going on.
    if (_empty && !s.busy())
        return L::srchNothingHint();
    return {};
}

void DirectoryStatus::refresh() {
    const bool busy = _search && _search->busy();
    _progress->setVisible(busy);
    const QString text = message();
    _message->setText(text);
    _row->setVisible(!text.isEmpty());
    // The label is set at each refresh so that a change of language reaches the button.
    _retry->setLabel(L::retry());
    _retry->setVisible(_search && _search->error());
    updateGeometry();
}

} // namespace zuno
