#pragma once

#include "core/life_token.h"
#include "domain/id_list.h"

#include "zuno/v1/calls.pb.h"
#include "zuno/v1/model.pb.h"

#include <QList>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <array>
#include <exception>
#include <optional>
#include <vector>

class QAbstractButton;
class QStackedLayout;

namespace kit {
class IconButton;
class TextField;
} // namespace kit

namespace zuno {

class CallHistoryModel;
class PeopleListView;
class PersonRowsModel;
class ZunoSession;

// One tab of the calls screen: the list, or its error or empty state.
class CallHistoryPage : public QWidget {
    Q_OBJECT
public:
    CallHistoryPage(ZunoSession& session, bool missedOnly, QWidget* parent = nullptr);

    CallHistoryModel* model() const { return _model; }
    PeopleListView* view() const { return _view; }
    // Shows the rows, or the error view (with a retry) when `error` is set.
    void refresh(const OrderedIdSet& hidden, const std::optional<QString>& error);
    bool showsError() const;
    bool showsEmpty() const;
    QWidget* stateView() const { return _state; }

Q_SIGNALS:
    void retryRequested();
    void menuRequested(int row, std::optional<QPoint> globalPos);

private:
    bool _missedOnly;
    CallHistoryModel* _model;
    PeopleListView* _view;
    QWidget* _list;
    QWidget* _state = nullptr;
    QStackedLayout* _stack;
    std::optional<QString> _shownError;
    bool _stateIsError = false;
};

// The calls tab: the account's call history in two tabs (all and missed), with
// call back, open chat and hide for each entry, hiding every missed call, and a
// new audio call with a contact. The history is the session's cache; the
// screen only asks for it again and filters out what the user hid.
class CallsScreen : public QWidget {
    Q_OBJECT
public:
    explicit CallsScreen(ZunoSession& session, QWidget* parent = nullptr);
    ~CallsScreen() override;

    ZunoSession& session() const { return _session; }
    // Whether the calls tab is the one shown; the shell's stack tells it by showing and hiding it.
    bool active() const { return _active; }
    void setActive(bool active);

    // Loads the history again; a second call while one is running does nothing.
    QCoro::Task<> reload();
    QCoro::Task<> hideCall(qint64 callId);
    // Asks first; nothing when no missed call is in the history.
    QCoro::Task<> confirmClearMissed();
    QCoro::Task<> showNewCallSheet();
    // The entry menu of a row of tab `tab`; no position opens it as a sheet.
    void openEntryMenu(int tab, int row, std::optional<QPoint> globalPos);
    QCoro::Task<> startCall(v1::CallHistoryEntry entry);

    bool loading() const { return _loading; }
    bool reloadInFlight() const { return _inFlight; }
    const std::optional<QString>& lastError() const { return _errorText; }
    const OrderedIdSet& hidden() const { return _hidden; }
    int currentTab() const;
    void selectTab(int tab);
    CallHistoryPage* page(int tab) const { return _pages[size_t(tab)]; }
    bool showsSpinner() const;
    kit::IconButton* newCallButton() const { return _newCall; }
    kit::IconButton* clearMissedButton() const { return _clearMissed; }

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    void _refresh();
    void _reloadWhenOnline();
    QCoro::Task<> _maybeAskFullScreenIntent();
    void _clearMissedNow();

    ZunoSession& _session;
    bool _active = false;
    bool _loading = true;
    bool _inFlight = false;
    bool _asked = false;
    std::optional<QString> _errorText;
    OrderedIdSet _hidden;
    kit::IconButton* _newCall;
    kit::IconButton* _clearMissed;
    std::array<QAbstractButton*, 2> _tabs{};
    std::array<CallHistoryPage*, 2> _pages{};
    QStackedLayout* _body;
    QStackedLayout* _tabStack;
    QWidget* _spinner;
    core::LifeToken _life;
};

// The new-call sheet's content: the contacts without bots, filtered as the
// user types; picking one closes the sheet with the private chat's id.
class NewCallSheet : public QWidget {
    Q_OBJECT
public:
    explicit NewCallSheet(ZunoSession& session, QWidget* parent = nullptr);

    kit::TextField* field() const { return _field; }
    PeopleListView* view() const { return _view; }
    PersonRowsModel* model() const { return _model; }
    bool loaded() const { return _contacts.has_value(); }
    QString noteText() const;
    QCoro::Task<> pick(int row);

private:
    QCoro::Task<> _load();
    void _refresh();

    ZunoSession& _session;
    kit::TextField* _field;
    PersonRowsModel* _model;
    PeopleListView* _view;
    QWidget* _spinner;
    QWidget* _note;
    QStackedLayout* _stack;
    std::optional<QList<v1::Account>> _contacts;
    std::vector<v1::Account> _shown;
    core::LifeToken _life;
};

} // namespace zuno
