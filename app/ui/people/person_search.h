#pragma once

#include "core/clock.h"
#include "ui/people/person_ranking.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <QCoro/QCoroTask>

#include <exception>
#include <optional>
#include <vector>

namespace zuno {

class ZunoSession;

// Whom a search offers: never the excluded; with a roster, only its people.
struct PersonSearchOptions {
    QSet<qint64> exclude = {};
    std::optional<QList<v1::Account>> roster = std::nullopt;
};

// The state of one people search: the ranked people the user talks to, and,
// for a query of two or more characters, what the server found 300 ms after
// the last change. Only the reply to the latest query is applied. With a
// roster only its people are offered and the server is never asked.
class PersonSearchController : public QObject {
    Q_OBJECT
public:
    using Options = PersonSearchOptions;
    static constexpr qint64 kDebounceMs = 300;

    explicit PersonSearchController(ZunoSession* session, Options options = {}, QObject* parent = nullptr);
    ~PersonSearchController() override;

    void setQuery(const QString& text);
    // The field's search key: at once, unless a search is running.
    void submit();
    // The retry button: at once, even while a search runs.
    void refresh();
    // Late replies and the contact list are ignored from here on.
    void dispose();

    // What the list shows, recomputed on each call.
    std::vector<ConversationCandidate> results() const;
    bool isRemoteOnly(qint64 accountId) const { return _remoteOnly.contains(accountId); }

    QString query() const { return _query; }
    QString normalizedQuery() const { return normalizePersonQuery(_query); }
    bool hasRoster() const { return _roster.has_value(); }
    bool searching() const { return _searching; }
    bool searched() const { return _searched; }
    bool tooShort() const { return _tooShort; }
    std::exception_ptr error() const { return _error; }
    bool isDisposed() const { return _disposed; }

Q_SIGNALS:
    void changed();

private:
    void _buildLocal();
    QCoro::Task<> _loadContacts();
    QCoro::Task<> _search();
    void _searchNow();

    ZunoSession* _session;
    QSet<qint64> _exclude;
    std::optional<QList<v1::Account>> _roster;
    QString _query;
    bool _searching = false;
    bool _searched = false;
    bool _tooShort = false;
    std::exception_ptr _error;
    std::vector<ConversationCandidate> _local;
    QList<v1::Account> _remote;
    QSet<qint64> _localIds;
    QSet<qint64> _remoteOnly;
    core::TimerHandle _debounce;
    quint64 _generation = 0;
    bool _disposed = false;
};

} // namespace zuno
