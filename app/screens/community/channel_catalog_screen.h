#pragma once

#include "core/clock.h"
#include "kit/app_bar.h"

#include "zuno/v1/model.pb.h"

#include <optional>
#include <vector>

class QVBoxLayout;

namespace kit {
class TextField;
}

namespace zuno {

class ZunoSession;

// The directory of public communities: a search field over the channels and
// groups the server finds for the typed name or address. Tapping one pops the
// page with its user name (a QString); back pops it with nothing.
class ChannelCatalogScreen : public kit::Page {
    Q_OBJECT
public:
    static constexpr int kDebounceMs = 300;

    explicit ChannelCatalogScreen(ZunoSession& session, QWidget* parent = nullptr);
    ~ChannelCatalogScreen() override;

    kit::TextField* field() const { return _field; }
    const std::optional<std::vector<v1::Chat>>& results() const { return _results; }
    const std::optional<QString>& error() const { return _error; }
    QString lastQuery() const { return _lastQuery; }

    // What a typed text is searched as: trimmed, without its first "@".
    static QString queryOf(const QString& typed);

    // Runs the search for the current text now (the Retry button).
    QCoro::Task<> search();

private:
    void _scheduleSearch();
    void _rebuildList();
    void _choose(const v1::Chat& chat);

    ZunoSession& _session;
    kit::TextField* _field;
    QWidget* _listHost;
    QVBoxLayout* _listLayout;
    core::TimerHandle _debounce;
    QString _lastQuery;
    std::optional<std::vector<v1::Chat>> _results;
    std::optional<QString> _error;
};

} // namespace zuno
