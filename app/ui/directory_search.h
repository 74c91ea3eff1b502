#pragma once

#include "session/session.h"

#include "core/clock.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <exception>
#include <vector>

class QLabel;

namespace kit {
class Button;
class LinearProgress;
} // namespace kit

namespace zuno {

// The global directory lookup of the contacts and search screens: people and
// bots, and with `communities` also public channels, found on the server for
// what the user types. Screens call update() on every keystroke and on every
// session notification; only a change of the text or of being online starts
// a new search, 300 ms after the last change.
class DirectorySearch : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 debounceMs = 300;
    static constexpr int minQueryCodePoints = 2;

    explicit DirectorySearch(ZunoSession& session, bool communities = false, QObject* parent = nullptr);
    ~DirectorySearch() override;

    // `retry` searches again even when neither the text nor being online changed.
    void update(const QString& text, bool retry = false);
    // Fewer than two code points (an emoji made of a surrogate pair is one); the empty query too.
    bool tooShort() const;
    bool online() const;
    // Late answers are dropped from here on and nothing is notified.
    void dispose();

    ZunoSession& session() const { return _session; }
    bool communities() const { return _communities; }
    const QString& query() const { return _query; }
    const QList<v1::Account>& accounts() const { return _accounts; }
    const std::vector<v1::Chat>& channels() const { return _channels; }
    // The 300 ms wait between the last change and the requests.
    bool timerRunning() const { return _timer && _timer->isActive(); }
    int outstandingLoads() const { return _outstanding; }
    // Waiting or loading: what the status line shows its progress bar for.
    bool busy() const { return timerRunning() || _outstanding > 0; }
    // The failure of the latest failed load of this query; null when none.
    std::exception_ptr error() const { return _error; }
    QString errorText() const;

Q_SIGNALS:
    void changed();

private:
    enum class Load { accounts, channels };
    void _startLoads();
    QCoro::Task<> _run(Load load, qint64 generation, QString query);
    void _notify();

    ZunoSession& _session;
    bool _communities;
    QString _query;
    bool _online = false;
    core::TimerHandle _timer;
    qint64 _generation = 0;
    int _outstanding = 0;
    QList<v1::Account> _accounts;
    std::vector<v1::Chat> _channels;
    std::exception_ptr _error;
    bool _disposed = false;
};

// The one-line status under directory results: a thin progress bar while
// waiting or loading, then the first message that applies (offline, too short,
// the failure with a retry, nothing found). It follows the search and the
// session by itself; the owner reports whether its visible list is empty.
class DirectoryStatus : public QWidget {
    Q_OBJECT
public:
    explicit DirectoryStatus(DirectorySearch& search, QWidget* parent = nullptr);

    void setResultsEmpty(bool empty);
    bool resultsEmpty() const { return _empty; }
    // The message shown now; empty when there is no message row.
    QString message() const;
    void refresh();

    kit::LinearProgress* progress() const { return _progress; }
    QLabel* messageLabel() const { return _message; }
    kit::Button* retryButton() const { return _retry; }

private:
    QPointer<DirectorySearch> _search;
    bool _empty = false;
    kit::LinearProgress* _progress;
    QWidget* _row;
    QLabel* _message;
    kit::Button* _retry;
};

} // namespace zuno
