/*
 * Shows the account's call history in two tabs, all calls and missed ones, and starts calls from
 * an entry or from a contact. The session loads and caches the history; the screen awaits that
 * load, reads the locally stored set of hidden calls, and hands the set and the error text to both
 * pages, which refilter their models. Hiding calls changes that local set and leaves the session's
 * cache as it is. The new-call sheet runs apart from this: it loads contacts, opens a chat for the
 * picked one and closes with the chat's id, which the screen then calls. Most work runs in
 * coroutines that can outlive their widget, so each checks a life token or a QPointer before it
 * touches members after a wait.
 */
#include "screens/home/call_history_screen.h"

#include "core/logging.h"
#include "kit/action_menu.h"
#include "kit/app_bar.h"
#include "kit/buttons.h"
#include "kit/dialog.h"
#include "kit/fields.h"
#include "kit/focus_marks.h"
#include "kit/progress_ring.h"
#include "kit/result_as.h"
#include "kit/sheets.h"
#include "kit/snack_bar.h"
#include "kit/theme.h"
#include "l10n/texts_home.h"
#include "l10n/texts_sign_in.h"
#include "models/call_format.h"
#include "models/call_history_model.h"
#include "models/hidden_calls.h"
#include "models/person_rows_model.h"
#include "screens/home/people_hooks.h"
#include "screens/routes.h"
#include "screens/home/people_list.h"
#include "session/friendly_error.h"
#include "session/session.h"
#include "ui/bottom_inset.h"
#include "ui/list_kit.h"
#include "ui/reported_action.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QPainter>
#include <QShortcut>
#include <QShowEvent>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace zuno {

namespace {

// Shared by the lists and the row of tabs, so both end at the same edges when the window is wider
// than this.
constexpr int kMaxListWidth = 760;

// A tab of the bar under the title: the label, and a line under the chosen one.
class UnderlineTab : public QAbstractButton {
public:
    explicit UnderlineTab(const QString& text, QWidget* parent = nullptr) : QAbstractButton(parent) {
        setText(text);
        setCheckable(true);
        // Qt makes auto-exclusive buttons of the same parent a group: checking one tab unchecks
        // the other, and a click on the checked tab leaves it checked. The tabs must therefore
        // stay siblings in one row widget.
        setAutoExclusive(true);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setAttribute(Qt::WA_Hover);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    // Leaves 16 pixels on each side of the label. Measured with the same text style that
    // paintEvent draws with; the two must change together.
    QSize sizeHint() const override {
        const QFontMetrics fm(kit::theme().font(kit::TextStyle::titleSmall));
        return {fm.horizontalAdvance(text()) + 32, 46};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const kit::Theme& t = kit::theme();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (underMouse()) {
            QColor hover = t.color(kit::ColorRole::onSurface);
            hover.setAlphaF(0.05);
            p.fillRect(rect(), hover);
        }
        QFont f = t.font(kit::TextStyle::titleSmall);
        p.setFont(f);
        p.setPen(t.textColor(isChecked() ? kit::ColorRole::primary : kit::ColorRole::onSurfaceVariant));
        // A label wider than the tab less 8 pixels on each side is cut with an ellipsis instead of
        // running into its neighbour.
        p.drawText(rect(), Qt::AlignCenter, QFontMetrics(f).elidedText(text(), Qt::ElideRight, width() - 16));
        if (isChecked()) {
            // The line is 16 pixels wider than the label but stays 8 pixels inside the tab's
            // edges. For a label 40 wide in a tab of 380 it is min(364, 56) = 56 wide and starts
            // at (380 - 56) / 2 = 162.
            const int w = std::min(width() - 16, QFontMetrics(f).horizontalAdvance(text()) + 16);
            p.setPen(Qt::NoPen);
            p.setBrush(t.color(kit::ColorRole::primary));
            p.drawRoundedRect(QRectF((width() - w) / 2.0, height() - 3, w, 3), 1.5, 1.5);
        }
        // The ring is drawn for keyboard use, so a mouse click that gives the tab focus leaves no
        // frame around it.
        if (hasFocus() && kit::FocusMarks::I().keyboardDriven())
            kit::paintFocusRing(p, QRectF(rect()).adjusted(2, 2, -2, -2), 8, t.color(kit::ColorRole::primary));
    }
};

// The list centred and at most 760 wide.
QWidget* centred(QWidget* list) {
    auto* column = new QWidget;
    auto* row = new QHBoxLayout(column);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    // With stretch 100 against 1 and 1 the list takes nearly the whole width until it meets its
    // maximum; the two spacers then share the rest. In a window of 1000 the list stops at 760 and
    // about 120 stay free on each side.
    row->addWidget(list, 100);
    row->addStretch(1);
    list->setMaximumWidth(kMaxListWidth);
    return column;
}

QWidget* spinnerView() {
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->addStretch(1);
    layout->addWidget(new kit::ProgressRing(36, 4), 0, Qt::AlignHCenter);
    layout->addStretch(1);
    return box;
}

void postSnack(QWidget* w, const QString& text) { kit::SnackBarHost::of(w)->post(text); }

QCoro::Task<> launchCall(QWidget* context, qint64 chatId, bool fromGroupHistory) {
    // Without a Routes object for the context the coroutine ends at once and no call is started.
    if (Routes* routes = Routes::of(context)) {
        auto call = routes->launchAudioCall(context, chatId, fromGroupHistory);
        co_await std::move(call);
    }
}

} // namespace

PeopleHooks& PeopleHooks::I() {
    // Created on first use and shared by the whole process. The reference is not const, so
    // functions can be installed in it; a hook that was not installed is empty and is tested
    // before it is called.
    static PeopleHooks hooks;
    return hooks;
}

// ---- a page -------------------------------------------------------------------

CallHistoryPage::CallHistoryPage(ZunoSession& session, bool missedOnly, QWidget* parent)
    : QWidget(parent), _missedOnly(missedOnly) {
    setObjectName(missedOnly ? QStringLiteral("callsMissedPage") : QStringLiteral("callsAllPage"));
    _model = new CallHistoryModel(session, missedOnly, this);
    _view = new PeopleListView(22);
    _view->setObjectName(missedOnly ? QStringLiteral("callsMissedList") : QStringLiteral("callsAllList"));
    _view->setModel(_model);
    _list = centred(_view);
    _stack = new QStackedLayout(this);
    _stack->setContentsMargins(0, 0, 0, 0);
    _stack->addWidget(_list);
    // Opening a row and asking for its menu lead to the same signal. An opened row carries no
    // position, which makes the menu appear as a sheet; a menu request passes on the point where
    // it was made.
    connect(_view, &ChatListView::openRequested, this, [this](int row) { Q_EMIT menuRequested(row, std::nullopt); });
    connect(_view, &ChatListView::menuRequested, this, [this](int row, QPoint at) { Q_EMIT menuRequested(row, at); });
}

// The state view is kept after the list comes back, so its existence alone says nothing: it must
// also be the current widget of the stack.
bool CallHistoryPage::showsError() const { return _state && _stack->currentWidget() == _state && _stateIsError; }
bool CallHistoryPage::showsEmpty() const { return _state && _stack->currentWidget() == _state && !_stateIsError; }

void CallHistoryPage::refresh(const OrderedIdSet& hidden, const std::optional<QString>& error) {
    // The model is filtered first, because the choice between list and empty view below depends on
    // its row count after hiding.
    _model->refresh(hidden);
    _view->contentsChanged();
    const bool wantError = error.has_value();
    // An error wins over rows: if a reload fails while 12 calls are cached, the page shows the
    // error with its retry button and not the 12 rows.
    const bool wantState = wantError || _model->rowCount() == 0;
    if (!wantState) {
        // Read before the switch, since hiding a focused widget takes the focus away from it. The
        // list then receives it, and keyboard use can go on.
        const bool hadFocus = _state && _state->hasFocus();
        _stack->setCurrentWidget(_list);
        if (hadFocus)
            _view->setFocus();
        return;
    }
    // The state view is rebuilt when its kind or the error text differs from what it shows. This
    // method runs on each change of the session, and a rebuild every time would replace the retry
    // button under the user's pointer or focus.
    if (!_state || wantError != _stateIsError || (wantError && error != _shownError)) {
        // Deleted later and not at once, because the reload that leads here can have been started
        // by the click of the retry button inside this very view.
        if (_state)
            _state->deleteLater();
        if (wantError) {
            auto* retry = new kit::Button(kit::ButtonVariant::outlined, L::retry());
            retry->setObjectName(QStringLiteral("callsRetry"));
            retry->setIconName(QStringLiteral("refresh"));
            connect(retry, &QAbstractButton::clicked, this, &CallHistoryPage::retryRequested);
            _state = new EmptyState(QStringLiteral("cloud_off"), L::callsHistoryFailed(), *error, retry);
        } else if (_missedOnly) {
            _state = new EmptyState(QStringLiteral("phone_missed"), L::callsNoMissed());
        } else {
            _state = new EmptyState(QStringLiteral("call"), L::callsEmptyTitle(), L::callsEmptyHint());
        }
        _state->setObjectName(wantError ? QStringLiteral("callsError") : QStringLiteral("callsEmpty"));
        // These two describe the view that was last built, even while the list covers it; the
        // comparison above relies on them.
        _stateIsError = wantError;
        _shownError = error;
        _stack->addWidget(_state);
    }
    _stack->setCurrentWidget(_state);
}

// ---- the screen ---------------------------------------------------------------

CallsScreen::CallsScreen(ZunoSession& session, QWidget* parent) : QWidget(parent), _session(session) {
    setObjectName(QStringLiteral("callsScreen"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* bar = new kit::AppBar(L::navCalls());
    bar->setObjectName(QStringLiteral("callsAppBar"));
    bar->setBackVisible(false);
    _newCall = new kit::IconButton(QStringLiteral("add_call"), L::callsNew());
    _newCall->setObjectName(QStringLiteral("callsNew"));
    _clearMissed = new kit::IconButton(QStringLiteral("delete_sweep"), L::callsClearMissed());
    _clearMissed->setObjectName(QStringLiteral("callsClearMissed"));
    bar->addAction(_newCall);
    bar->addAction(_clearMissed);
    column->addWidget(bar);

    auto* tabRow = new QWidget;
    tabRow->setObjectName(QStringLiteral("callsTabs"));
    auto* tabs = new QHBoxLayout(tabRow);
    tabs->setContentsMargins(0, 0, 0, 0);
    tabs->setSpacing(0);
    const QString tabNames[] = {QStringLiteral("callsTabAll"), QStringLiteral("callsTabMissed")};
    const QString tabLabels[] = {L::callsAll(), L::callsMissed()};
    for (int i = 0; i < 2; ++i) {
        auto* tab = new UnderlineTab(tabLabels[i]);
        tab->setObjectName(tabNames[i]);
        tabs->addWidget(tab);
        _tabs[size_t(i)] = tab;
        // The signal comes for the tab that goes off as well as for the one that goes on; reacting
        // to the latter alone gives one page switch per change.
        connect(tab, &QAbstractButton::toggled, this, [this, i](bool on) {
            if (on)
                _tabStack->setCurrentIndex(i);
        });
    }
    tabRow->setMaximumWidth(kMaxListWidth);
    auto* tabBox = new QWidget;
    auto* tabCentre = new QHBoxLayout(tabBox);
    tabCentre->setContentsMargins(0, 0, 0, 0);
    tabCentre->addStretch(1);
    tabCentre->addWidget(tabRow, 100);
    tabCentre->addStretch(1);
    column->addWidget(tabBox);
    auto* line = new RowDivider(0);
    column->addWidget(line);

    auto* bodyBox = new QWidget;
    _body = new QStackedLayout(bodyBox);
    _body->setContentsMargins(0, 0, 0, 0);
    _spinner = spinnerView();
    _spinner->setObjectName(QStringLiteral("callsLoading"));
    _body->addWidget(_spinner);
    auto* pagesBox = new QWidget;
    _tabStack = new QStackedLayout(pagesBox);
    _tabStack->setContentsMargins(0, 0, 0, 0);
    for (int i = 0; i < 2; ++i) {
        // Page 0 lists all calls and page 1 the missed ones, in the same order as the tabs, so one
        // index serves the buttons, the stack and the pages.
        auto* page = new CallHistoryPage(session, i == 1);
        _pages[size_t(i)] = page;
        _tabStack->addWidget(page);
        connect(page, &CallHistoryPage::retryRequested, this, [this] { reload(); });
        connect(page, &CallHistoryPage::menuRequested, this,
                [this, i](int row, std::optional<QPoint> at) { openEntryMenu(i, row, at); });
    }
    // Must be added right after the spinner: _refresh() finds the pages as widget 1 of this stack.
    _body->addWidget(pagesBox);
    column->addWidget(bodyBox, 1);
    // Checking the first tab fires its toggled handler, which uses _tabStack; this has to come
    // after that stack is built and filled.
    _tabs[0]->setChecked(true);

    // The desktop's pull to refresh.
    for (const QKeySequence& keys : {QKeySequence(QKeySequence::Refresh), QKeySequence(Qt::CTRL | Qt::Key_R)}) {
        auto* shortcut = new QShortcut(keys, this);
        // The keys work while the focus is on this screen or on one of its children, so they don't
        // reload the calls from elsewhere in the window.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, [this] { reload(); });
    }

    connect(_newCall, &QAbstractButton::clicked, this, [this] { showNewCallSheet(); });
    connect(_clearMissed, &QAbstractButton::clicked, this, [this] { confirmClearMissed(); });
    // The order matters: a reload after a failure raises the loading flag first, and the refresh
    // that follows then shows the spinner instead of the old error.
    connect(&session, &ZunoSession::changed, this, [this] {
        _reloadWhenOnline();
        _refresh();
    });
    // The loading flag starts raised, so this first refresh puts up the spinner; the end of the
    // reload replaces it.
    _refresh();
    reload();
}

CallsScreen::~CallsScreen() = default;

int CallsScreen::currentTab() const { return _tabStack->currentIndex(); }

// Goes through the button, so that the underline and the page change together. The tab must be 0
// or 1; the index is not checked.
void CallsScreen::selectTab(int tab) { _tabs[size_t(tab)]->setChecked(true); }

bool CallsScreen::showsSpinner() const { return _body->currentWidget() == _spinner; }

void CallsScreen::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Spontaneous events come from the window system, for example when the window is minimised or
    // restored. They are passed over, so activity follows what the application itself shows and
    // hides.
    if (!e->spontaneous())
        setActive(true);
}

void CallsScreen::hideEvent(QHideEvent* e) {
    QWidget::hideEvent(e);
    if (!e->spontaneous())
        setActive(false);
}

void CallsScreen::setActive(bool active) {
    // A repeated value does nothing, so one visit to the tab causes one reload and at most one
    // lock-screen question.
    if (active == _active)
        return;
    _active = active;
    if (active) {
        reload();
        _maybeAskFullScreenIntent();
    }
}

void CallsScreen::_refresh() {
    _body->setCurrentWidget(_loading ? _spinner : _body->widget(1));
    // The pages keep their old contents behind the spinner and are brought up to date by the
    // refresh that ends the load.
    if (_loading)
        return;
    for (CallHistoryPage* page : _pages)
        page->refresh(_hidden, _errorText);
}

QCoro::Task<> CallsScreen::reload() {
    if (_inFlight)
        co_return;
    const auto alive = _life.watch();
    // Raised before the first wait, so that the constructor, the first show, the shortcuts and the
    // retry button can all ask without starting parallel loads. The loading flag is left alone
    // here: a later reload runs behind the rows already shown.
    _inFlight = true;
    try {
        auto request = _session.callHistory();
        co_await std::move(request);
        // The screen can be destroyed while the request runs. From here on members may be used
        // only if the token still says alive, and the handler below has to ask again for the same
        // reason.
        if (!alive)
            co_return;
        _loading = false;
        _errorText.reset();
        // Reading the store is inside the try as well: if it throws, the page shows an error
        // although the history arrived, and the previous hidden set stays.
        _hidden = hidden_calls::read(_session.localDb());
    } catch (const std::exception& e) {
        if (!alive)
            co_return;
        _errorText = friendlyError(e);
        _loading = false;
    }
    _inFlight = false;
    _refresh();
}

void CallsScreen::_reloadWhenOnline() {
    // Applies after a failed load alone. A successful load clears the error text, so later session
    // changes end here and cause no request.
    if (!_errorText || _session.state() != SessionState::online)
        return;
    _loading = true;
    reload();
}

// ---- the entry menu and its actions --------------------------------------------

void CallsScreen::openEntryMenu(int tab, int row, std::optional<QPoint> globalPos) {
    CallHistoryModel* model = _pages[size_t(tab)]->model();
    // The row comes from a view and may no longer exist after a refresh; such a request is
    // dropped.
    if (row < 0 || row >= model->rowCount())
        return;
    // A copy, because the menu stays open while a reload may refill the model. Its actions then
    // still act on the call that was chosen, whatever row it has moved to.
    const v1::CallHistoryEntry entry = model->entryAt(row);
    const QString title = model->rowAt(row).title;
    // An action may run after the screen is gone; the pointer is then null and the action does
    // nothing.
    QPointer<CallsScreen> self(this);
    std::vector<kit::MenuAction> entries;
    entries.push_back({QStringLiteral("call"), L::callsCallBack(), false, [self, entry] {
                           if (self)
                               self->startCall(entry);
                       }});
    entries.push_back({QStringLiteral("chat_bubble_outline"), L::callsOpenChat(), false, [self, entry] {
                           if (!self)
                               return;
                           if (Routes* routes = Routes::of(self))
                               routes->openChat(entry.chat_id());
                       }});
    entries.push_back({QStringLiteral("visibility_off"), L::callsHideEntry(), false, [self, entry] {
                           if (self)
                               self->hideCall(entry.call_id());
                       }});
    auto* header = kit::makeLabel(title, kit::TextStyle::titleSmall, kit::ColorRole::onSurfaceVariant);
    // The title is data and not our own text. Without this the label would guess the format, and a
    // title that looks like markup would be rendered as such.
    header->setTextFormat(Qt::PlainText);
    header->setContentsMargins(16, 8, 16, 8);
    // Nobody waits for the menu: its entries report back themselves.
    kit::ActionMenuOptions options;
    options.header = header;
    showActionMenu(this, std::move(entries), globalPos, std::move(options));
}

QCoro::Task<> CallsScreen::startCall(v1::CallHistoryEntry entry) {
    // A call back is an audio call, also for a video entry.
    auto call = finishedOrReported(this, launchCall(this, entry.chat_id(), entry.is_group()));
    co_await std::move(call);
}

QCoro::Task<> CallsScreen::hideCall(qint64 callId) {
    // The store takes a range of ids, the same call that hides all missed calls at once; here the
    // range holds one.
    const qint64 ids[] = {callId};
    try {
        _hidden = hidden_calls::add(_session.localDb(), ids);
    } catch (const std::exception& e) {
        // The entry stays: it is shown as long as it is not stored as hidden.
        qCWarning(lcScreens).noquote() << "calls: hiding an entry failed";
        postSnack(this, friendlyError(e));
        co_return;
    }
    // Both pages get the new set, so a missed call disappears from both tabs at once.
    _refresh();
    postSnack(this, L::callsEntryHidden());
}

QCoro::Task<> CallsScreen::confirmClearMissed() {
    const auto& cached = _session.cachedCallHistory();
    qint64 count = 0;
    // A history that has not been loaded yet counts as no missed calls, and no dialog opens. The
    // reference into the cache is not used after the wait below, since a reload may replace the
    // contents meanwhile.
    if (cached)
        for (const auto& e : *cached)
            count += callEntryMissed(e) ? 1 : 0;
    if (count == 0)
        co_return;
    const auto alive = _life.watch();
    kit::DialogSpec spec{.title = L::callsClearMissed(),
                         .content = L::callsHideMissedConfirm(count),
                         .objectName = QStringLiteral("callsClearMissedDialog")};
    spec.actions.push_back({.label = L::cancel(), .objectName = QStringLiteral("callsClearMissedCancel"),
                            .value = false});
    spec.actions.push_back({.label = L::callsHide(), .objectName = QStringLiteral("callsClearMissedConfirm"),
                            .variant = kit::ButtonVariant::filled, .value = true});
    auto asking = kit::openDialog(this, std::move(spec));
    const std::any answer = co_await std::move(asking);
    // An answer that holds no bool counts as a refusal, so nothing is hidden unless the confirm
    // button returned true.
    if (!alive || !kit::resultAs<bool>(answer).value_or(false))
        co_return;
    _clearMissedNow();
}

void CallsScreen::_clearMissedNow() {
    // The ids are gathered afresh and not carried over from the count, because the history may
    // have been reloaded while the dialog was open.
    std::vector<qint64> ids;
    if (const auto& cached = _session.cachedCallHistory())
        for (const auto& e : *cached)
            if (callEntryMissed(e))
                ids.push_back(e.call_id());
    try {
        // If the store throws, the assignment does not happen: the set on screen stays as it was,
        // and the user sees the reason.
        _hidden = hidden_calls::add(_session.localDb(), ids);
    } catch (const std::exception& e) {
        qCWarning(lcScreens).noquote() << "calls: hiding the missed calls failed";
        postSnack(this, friendlyError(e));
        return;
    }
    _refresh();
    postSnack(this, L::callsMissedHidden());
}

// ---- the lock-screen question ---------------------------------------------------

QCoro::Task<> CallsScreen::_maybeAskFullScreenIntent() {
    if (_asked)
        co_return;
    // Set before the first wait. If the user leaves and returns while the check still runs, the
    // second visit stops above and no second dialog opens.
    _asked = true;
    const PeopleHooks& hooks = PeopleHooks::I();
    // Nobody to ask: the desktop reports the permission as granted.
    if (!hooks.canUseFullScreenIntent)
        co_return;
    const auto alive = _life.watch();
    try {
        auto asking = hooks.canUseFullScreenIntent();
        if (co_await std::move(asking))
            co_return;
        if (!alive)
            co_return;
        // The user left the tab while the check ran. The question is not put over another screen,
        // and clearing the flag lets the next visit ask again.
        if (!_active) {
            _asked = false;
            co_return;
        }
        kit::DialogSpec spec{.title = L::callsScreenLockTitle(),
                             .content = L::callsScreenLockBody(),
                             .objectName = QStringLiteral("callsScreenLockDialog")};
        spec.actions.push_back({.label = L::updateLater(), .objectName = QStringLiteral("callsScreenLockLater"),
                                .value = false});
        spec.actions.push_back({.label = L::allow(), .objectName = QStringLiteral("callsScreenLockAllow"),
                                .variant = kit::ButtonVariant::filled, .value = true});
        auto dialog = kit::openDialog(this, std::move(spec));
        const std::any answer = co_await std::move(dialog);
        if (!alive || !kit::resultAs<bool>(answer).value_or(false))
            co_return;
        bool opened = false;
        // The dedicated settings page is tried first. If that hook is not installed or reports
        // false, the general settings of the app are opened instead, if there is a hook for them.
        if (hooks.openFullScreenIntentSettings) {
            auto settings = hooks.openFullScreenIntentSettings();
            opened = co_await std::move(settings);
        }
        if (!opened && hooks.openAppSettings) {
            auto app = hooks.openAppSettings();
            co_await std::move(app);
        }
    } catch (const std::exception&) {
        // The question is only advice; the calls work without it.
    }
}

// ---- the new-call sheet ---------------------------------------------------------

QCoro::Task<> CallsScreen::showNewCallSheet() {
    const auto alive = _life.watch();
    auto opening = showAppBottomSheetAny(
        this,
        [this] {
            auto* sheet = new NewCallSheet(_session);
            // Starts at 0.7 of the window and does not grow to full size.
            if (QWidget* w = window())
                sheet->setFixedHeight(int(w->height() * 0.7));
            return sheet;
        },
        {.isScrollControlled = true, .objectName = QStringLiteral("newCallSheet")});
    const std::any result = co_await std::move(opening);
    // The sheet closes with a qint64 when a contact was picked, and the type asked for here must
    // match what pick() passes. A result without one, as when nothing was picked, ends the flow
    // without a call.
    const std::optional<qint64> chatId = kit::resultAs<qint64>(result);
    if (!chatId || !alive)
        co_return;
    // The chat comes from a single contact and not from a group entry, hence false.
    auto call = finishedOrReported(this, launchCall(this, *chatId, false));
    co_await std::move(call);
}

NewCallSheet::NewCallSheet(ZunoSession& session, QWidget* parent) : QWidget(parent), _session(session) {
    setObjectName(QStringLiteral("newCallSheetContent"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 16, 0, 0);
    column->setSpacing(8);
    auto* heading = kit::makeLabel(L::callsNew(), kit::TextStyle::titleLarge, kit::ColorRole::onSurface);
    heading->setContentsMargins(20, 0, 20, 0);
    column->addWidget(heading);
    _field = new kit::TextField;
    _field->setObjectName(QStringLiteral("newCallSearch"));
    _field->setPrefixIcon(QStringLiteral("search"));
    _field->setLabel(L::contactsSearchHint());
    auto* fieldBox = new QWidget;
    auto* fieldRow = new QHBoxLayout(fieldBox);
    fieldRow->setContentsMargins(16, 0, 16, 0);
    fieldRow->addWidget(_field);
    column->addWidget(fieldBox);

    auto* rest = new QWidget;
    _stack = new QStackedLayout(rest);
    _spinner = spinnerView();
    _stack->addWidget(_spinner);
    auto* note = kit::makeLabel(L::callsNoContacts(), kit::TextStyle::bodyMedium, kit::ColorRole::onSurfaceVariant);
    note->setObjectName(QStringLiteral("newCallNoContacts"));
    note->setAlignment(Qt::AlignCenter);
    note->setWordWrap(true);
    note->setContentsMargins(24, 0, 24, 0);
    _note = note;
    _stack->addWidget(_note);
    _model = new PersonRowsModel(this);
    _view = new PeopleListView(20);
    _view->setObjectName(QStringLiteral("newCallList"));
    _view->setModel(_model);
    _stack->addWidget(_view);
    column->addWidget(rest, 1);

    connect(_field, &kit::TextField::textChanged, this, [this] { _refresh(); });
    connect(_view, &ChatListView::openRequested, this, [this](int row) { pick(row); });
    // The call button at the end of a row does the same as opening the row; its rectangle is not
    // needed.
    connect(_view, &PeopleListView::trailingRequested, this, [this](int row, QRect) { pick(row); });
    // No contacts are set yet, so this shows the spinner before the load starts.
    _refresh();
    _load();
}

QString NewCallSheet::noteText() const {
    // The cast holds because the constructor stores a label in _note and nothing else is assigned
    // to it. While the spinner or the list is shown the text is empty.
    return _stack->currentWidget() == _note ? static_cast<QLabel*>(_note)->text() : QString();
}

QCoro::Task<> NewCallSheet::_load() {
    const auto alive = _life.watch();
    QList<v1::Account> contacts;
    try {
        auto loading = _session.contacts(true);
        contacts = co_await std::move(loading);
    } catch (const std::exception&) {
        // A failed load is treated as an empty contact list: the sheet shows its note and no
        // error.
        contacts.clear();
    }
    if (!alive)
        co_return;
    QList<v1::Account> people;
    for (const auto& a : contacts)
        if (a.type() != v1::ACCOUNT_TYPE_BOT)
            people.push_back(a);
    // Giving _contacts a value is what ends the spinner. An empty list is a value too, so "not
    // loaded" and "nobody to call" stay apart.
    _contacts = std::move(people);
    _refresh();
}

void NewCallSheet::_refresh() {
    if (!_contacts) {
        _stack->setCurrentWidget(_spinner);
        return;
    }
    // Typing during the load is not lost: the refresh after loading reads the field again. Case
    // and outer spaces don't count, so " AN " becomes "an" and finds the name "Hanna" as well as
    // the username "ivan7". An empty query keeps everyone.
    const QString query = _field->text().trimmed().toLower();
    _shown.clear();
    std::vector<PersonRow> rows;
    for (const v1::Account& a : *_contacts) {
        const QString name = QString::fromStdString(a.display_name());
        const QString username = QString::fromStdString(a.username());
        if (!query.isEmpty() && !name.toLower().contains(query) && !username.toLower().contains(query))
            continue;
        PersonRow row;
        row.id = a.id();
        // A contact without a name but with the username "ivan7" gets the no-name text as title,
        // "@ivan7" below it, and an avatar made from "ivan7".
        row.title = name.isEmpty() ? L::contactsNoName() : name;
        row.subtitle = QChar(u'@') + username;
        row.avatarName = name.isEmpty() ? username : name;
        row.trailing = PersonRow::Trailing::callButton;
        row.trailingLabel = L::contactsAudioCall();
        rows.push_back(std::move(row));
        // Filled in step with the rows: row n of the model is _shown[n], and pick() depends on
        // that.
        _shown.push_back(a);
    }
    _model->setRows(std::move(rows));
    _view->contentsChanged();
    // The note stands both for an empty contact list and for a search without a match.
    _stack->setCurrentWidget(_shown.empty() ? _note : static_cast<QWidget*>(_view));
}

QCoro::Task<> NewCallSheet::pick(int row) {
    if (row < 0 || row >= int(_shown.size()))
        co_return;
    // Copied before the wait, because typing in the search field rebuilds _shown while the request
    // is running.
    const QString username = QString::fromStdString(_shown[size_t(row)].username());
    const auto alive = _life.watch();
    // Looked up while the sheet is still there. If the user closes it during the request, a
    // failure can still be reported, as long as the host itself exists.
    QPointer<kit::SnackBarHost> snacks = kit::SnackBarHost::of(this);
    try {
        auto opening = _session.openChatByUsername(username);
        const qint64 chatId = co_await std::move(opening);
        // Hands the id to the waiting showNewCallSheet(), which places the call. If the sheet was
        // dismissed in the meantime the id is dropped and no call starts; after an error the sheet
        // stays open for another choice.
        if (alive)
            kit::closeModal(this, chatId);
    } catch (const std::exception& e) {
        if (snacks)
            snacks->post(friendlyError(e));
    }
}

} // namespace zuno
