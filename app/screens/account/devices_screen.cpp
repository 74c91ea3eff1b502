/*
 * Shows the account's sessions in a stack of three kinds of page: a progress ring, an error with a
 * retry button, or the list. reload() fetches the sessions and the idle limit, stores the outcome
 * in the members, and _refresh() turns those members into the visible page. The actions are
 * coroutines that ask in a dialog, call the session and then either reload or, for the idle limit,
 * update one label. Because the screen can be closed during a wait, coroutines that use members
 * afterwards take a life token first and test it when they resume.
 */
#include "screens/account/devices_screen.h"

#include "core/logging.h"
#include "domain/account_rules.h"
#include "kit/buttons.h"
#include "kit/clamped_label.h"
#include "kit/dialog.h"
#include "kit/navigator.h"
#include "kit/progress_ring.h"
#include "kit/result_as.h"
#include "kit/sheets.h"
#include "kit/snack_bar.h"
#include "kit/theme.h"
#include "kit/toggles.h"
#include "l10n/texts_home.h"
#include "l10n/texts_sign_in.h"
#include "session/friendly_error.h"
#include "session/session.h"
#include "ui/bottom_inset.h"
#include "ui/list_kit.h"
#include "ui/reported_action.h"
#include "ui/settings_kit.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace zuno {

using kit::ColorRole;
using kit::TextStyle;

namespace {

// The small rounded mark behind the title of this device's row.
class ThisDeviceBadge : public QLabel {
public:
    ThisDeviceBadge() : QLabel(L::deviceThisDevice()) {
        setObjectName(QStringLiteral("deviceThisDeviceBadge"));
        setTextFormat(Qt::PlainText);
        kit::setTextStyle(this, TextStyle::labelSmall);
        kit::setTextColor(this, ColorRole::onPrimaryContainer);
        setContentsMargins(8, 2, 8, 2);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent* e) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(kit::theme().color(ColorRole::primaryContainer));
        // Half the height gives fully round ends, capped at 12: a badge 20 high gets radius 10,
        // one 30 high gets 12.
        const qreal radius = std::min<qreal>(12, height() / 2.0);
        p.drawRoundedRect(QRectF(rect()), radius, radius);
        // The base class opens its own painter on this widget, and only one may be active at a
        // time. The background has to be finished first so that the text lands on top of it.
        p.end();
        QLabel::paintEvent(e);
    }
};

// One session: the device icon, its name (with the badge for this device), the
// facts line, and for every other device the button that ends it.
QWidget* sessionTile(const SessionRow& row, std::function<void()> onRevoke) {
    auto* tile = new QWidget;
    tile->setObjectName(QStringLiteral("deviceSession-") + row.sessionId);
    auto* layout = new QHBoxLayout(tile);
    layout->setContentsMargins(16, 10, 8, 10);
    layout->setSpacing(16);
    layout->addWidget(new SettingsIcon(row.current ? QStringLiteral("phone_android") : QStringLiteral("devices_other")),
                      0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    auto* title = new kit::ClampedLabel(row.title, 2);
    title->setObjectName(QStringLiteral("deviceSessionTitle"));
    kit::setTextStyle(title, TextStyle::bodyLarge);
    kit::setTextColor(title, ColorRole::onSurface);
    titleRow->addWidget(title);
    if (row.current)
        titleRow->addWidget(new ThisDeviceBadge, 0, Qt::AlignVCenter);
    titleRow->addStretch(1);
    texts->addLayout(titleRow);
    auto* details = new kit::ClampedLabel(row.details, 3);
    details->setObjectName(QStringLiteral("deviceSessionDetails"));
    kit::setTextStyle(details, TextStyle::bodyMedium);
    kit::setTextColor(details, ColorRole::onSurfaceVariant);
    // A hidden label takes no room in the layout, so a session without facts shows its title
    // alone, vertically centred.
    details->setVisible(!row.details.isEmpty());
    texts->addWidget(details);
    layout->addLayout(texts, 1);
    if (!row.current) {
        auto* end = new kit::Button(kit::ButtonVariant::text, L::deviceRevokeAction());
        end->setObjectName(QStringLiteral("deviceRevoke-") + row.sessionId);
        end->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        // With the tile as context object the connection ends when the tile is deleted, so the
        // callback cannot fire for a row that is gone.
        QObject::connect(end, &QPushButton::clicked, tile, std::move(onRevoke));
        layout->addWidget(end, 0, Qt::AlignVCenter);
    }
    return tile;
}

// A question with Cancel and a filled confirm button; true only from the latter.
QCoro::Task<bool> askToEnd(QWidget* context, QString title, QString body, QString objectName) {
    kit::DialogSpec spec{.title = std::move(title), .content = std::move(body), .objectName = objectName};
    spec.actions.push_back({.label = L::cancel(), .objectName = objectName + QStringLiteral("Cancel"), .value = false});
    spec.actions.push_back({.label = L::deviceRevokeAction(),
                            .objectName = objectName + QStringLiteral("Confirm"),
                            .variant = kit::ButtonVariant::filled,
                            .value = true});
    auto asking = kit::openDialog(context, std::move(spec));
    const std::any answer = co_await std::move(asking);
    // Closing the dialog without a button gives no bool, which counts as Cancel.
    co_return kit::resultAs<bool>(answer).value_or(false);
}

// The limit choices: none is Off.
QWidget* autoChoices(std::optional<quint32> current) {
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("deviceAutoChoices"));
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto add = [&](std::optional<quint32> days) {
        auto* row = new kit::RadioRow(days ? L::deviceAutoAfter(int(*days)) : L::deviceAutoOff());
        row->setObjectName(QStringLiteral("deviceAutoChoice-") +
                           (days ? QString::number(*days) : QStringLiteral("off")));
        // Two empty optionals compare equal, so Off is checked when there is no limit. A current
        // limit that is not among the offered days leaves every row unchecked.
        row->setChecked(days == current);
        // The chosen days, or 0 for Off; a dismissal gives nothing.
        QObject::connect(row, &QAbstractButton::clicked, row, [row, days] { kit::closeModal(row, days.value_or(0u)); });
        column->addWidget(row);
    };
    add(std::nullopt);
    for (quint32 days : autoSessionDayOptions)
        add(days);
    return body;
}

} // namespace

DevicesScreen::DevicesScreen(ZunoSession& session, QWidget* parent) : kit::Page(L::devices(), parent), _session(session) {
    setObjectName(QStringLiteral("devicesScreen"));
    auto* refresh = new kit::IconButton(QStringLiteral("refresh"), L::retry());
    refresh->setObjectName(QStringLiteral("devicesRefresh"));
    connect(refresh, &QAbstractButton::clicked, this, [this] { reload(); }); // not awaited: the screen shows the outcome
    appBar()->addAction(refresh);

    _stack = new QStackedWidget;
    _stack->setObjectName(QStringLiteral("devicesBody"));
    _progress = new QWidget;
    auto* centre = new QVBoxLayout(_progress);
    centre->addWidget(new kit::ProgressRing, 0, Qt::AlignCenter);
    _stack->addWidget(_progress);
    setBody(_stack);
    // A load that failed for want of a connection is made again once there is one.
    connect(&_session, &ZunoSession::changed, this, [this] {
        // The signal can come for any change of the session, so all three tests are needed: an
        // error met while online waits for the user, and a load already under way is not doubled.
        if (_failedOffline && !_loading && _session.state() == SessionState::online)
            reload(); // not awaited, as below
    });
    _refresh();
    // A QCoro task starts at the call and runs on after its handle is dropped, so the constructor
    // returns while the load is still waiting.
    reload(); // not awaited: the screen shows what it brings
}

DevicesScreen::~DevicesScreen() = default;

void DevicesScreen::keyPressEvent(QKeyEvent* e) {
    // The desktop's pull-to-refresh.
    if (e->matches(QKeySequence::Refresh)) {
        reload();
        // The key is used up here and does not reach the page's own handling.
        return;
    }
    kit::Page::keyPressEvent(e);
}

// Callers mostly drop the returned task, so a failed request is caught inside and becomes page
// state instead of an exception that nobody would see.
QCoro::Task<> DevicesScreen::reload() {
    // Taken before the first wait: after each co_await the screen may be gone, and no member may
    // be touched until the token has been tested.
    const auto alive = _life.watch();
    _loading = true;
    _error.reset();
    _failedOffline = false;
    _refresh();
    try {
        auto listing = _session.listSessions();
        const QList<v1::SessionInfo> sessions = co_await std::move(listing);
        if (!alive)
            co_return; // closed while the list came
        // Both answers are awaited before any row is replaced. When either request fails, _rows
        // and _autoDays keep the values of the last good load, though the error page is what
        // shows.
        auto reading = _session.accountSettings();
        const AccountSettingsView settings = co_await std::move(reading);
        if (!alive)
            co_return;
        _rows.clear();
        for (const v1::SessionInfo& info : sessions)
            _rows.push_back(SessionRow::fromProto(info));
        _autoDays = settings.autoSessionDays;
    } catch (...) {
        if (!alive)
            co_return;
        _error = friendlyError(std::current_exception());
        // Read at the moment of failure: if the session is not online now, the handler in the
        // constructor repeats the load once it is.
        _failedOffline = _session.state() != SessionState::online;
    }
    _loading = false;
    _refresh();
}

void DevicesScreen::_refresh() {
    if (_loading) {
        // The previous list or error page stays in the stack behind the ring, so _list, _errorPage
        // and _autoItem remain valid during a load.
        _stack->setCurrentWidget(_progress);
        return;
    }
    QWidget* shown;
    if (_error) {
        auto* retry = new kit::Button(kit::ButtonVariant::filled, L::retry());
        retry->setObjectName(QStringLiteral("devicesRetry"));
        retry->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        connect(retry, &QPushButton::clicked, this, [this] { reload(); }); // not awaited, as above
        shown = new EmptyState(QStringLiteral("cloud_off"), *_error, {}, retry);
        shown->setObjectName(QStringLiteral("devicesError"));
    } else {
        shown = _buildList();
    }
    // At most one of the two is set. removeWidget() only takes the page out of the stack, and
    // deleteLater() leaves it alive until the event loop runs again, so a click handler of one of
    // its children can still return.
    for (QWidget* old : {_errorPage, static_cast<QWidget*>(_list)}) {
        if (old) {
            _stack->removeWidget(old);
            old->deleteLater();
        }
    }
    // Exactly one of the two pointers is set from here on. The cast holds because without an error
    // `shown` came from _buildList(), which makes a SettingsListView.
    _errorPage = _error ? shown : nullptr;
    _list = _error ? nullptr : static_cast<SettingsListView*>(shown);
    // The item belonged to the list just dropped. When there is a new list, _buildList() has
    // already pointed _autoItem at its own item, which must not be cleared.
    if (!_list)
        _autoItem = nullptr;
    _stack->addWidget(shown);
    _stack->setCurrentWidget(shown);
}

QWidget* DevicesScreen::_buildList() {
    auto* list = new SettingsListView({}, QMargins(0, 8, 0, bottomInset(this, 24)));
    list->setObjectName(QStringLiteral("devicesList"));
    list->column()->setSpacing(12);

    auto* link = new SettingsItem(QStringLiteral("add_link"), L::deviceLink(),
                                  {.subtitle = L::deviceLinkSub(), .onTap = [this] { linkDevice(); }});
    link->setObjectName(QStringLiteral("devicesLink"));
    list->addChild(new SettingsCard(link));

    QList<QWidget*> tiles;
    // The callback holds its own copy of the row, since reload() clears _rows while a question
    // about that row may still be open.
    for (const SessionRow& row : _rows)
        tiles << sessionTile(row, [this, row] { revoke(row); }); // not awaited: each ends with its own snack bar
    auto* group = new SettingsGroup(L::deviceActiveSessions(), tiles);
    group->setObjectName(QStringLiteral("devicesSessions"));
    list->addChild(group);

    auto* others = new SettingsItem(QStringLiteral("logout"), L::deviceRevokeOthersTitle2(),
                                    {.subtitle = L::deviceExceptThis(), .onTap = [this] { revokeOthers(); },
                                     .trailing = new QWidget});
    others->setObjectName(QStringLiteral("devicesRevokeOthers"));
    kit::setTextColor(others->titleLabel(), ColorRole::error);
    if (auto* icon = others->findChild<SettingsIcon*>())
        icon->setDefaultRoles(ColorRole::error, ColorRole::surfaceContainerHighest, 1.0);
    // This device's id is known exactly when the server marked one row as this one.
    const bool anyOther = std::any_of(_rows.begin(), _rows.end(), [](const SessionRow& r) { return !r.current; });
    const bool knowsSelf = std::any_of(_rows.begin(), _rows.end(), [](const SessionRow& r) { return r.current; });
    // This device plus another one enables the item. This device alone leaves nothing to end, and
    // two rows with neither marked as current leave it unclear which one to spare; both cases
    // disable it.
    others->setEnabled(anyOther && knowsSelf);
    list->addChild(new SettingsCard(others));

    // Remembered so that a new limit can change the subtitle without rebuilding the list.
    _autoItem = new SettingsItem(QStringLiteral("timer"), L::deviceAutoTitle(),
                                 {.subtitle = _autoLabel(), .onTap = [this] { pickAutoSessionDays(); }});
    _autoItem->setObjectName(QStringLiteral("devicesAuto"));
    list->addChild(new SettingsCard(_autoItem));
    list->addChild(new SettingsNote(L::deviceAutoNote()));
    return list;
}

QString DevicesScreen::_autoLabel() const {
    return _autoDays ? L::deviceAutoAfter(int(*_autoDays)) : L::deviceAutoOff();
}

void DevicesScreen::_applyAutoSubtitle() {
    // Null before the first list is built and while the error page has replaced it; the next list
    // reads the label afresh.
    if (_autoItem)
        _autoItem->setSubtitle(_autoLabel());
}

// The row is taken by value because it is needed after the question, when _rows may have been
// replaced.
QCoro::Task<> DevicesScreen::revoke(SessionRow row) {
    const auto alive = _life.watch();
    auto asking = askToEnd(this, L::deviceRevokeTitle(), L::deviceRevokeBody(row.title),
                           QStringLiteral("deviceRevokeDialog"));
    const bool confirmed = co_await std::move(asking);
    if (!confirmed || !alive)
        co_return;
    auto ending = finishedOrReported(this, _session.revokeSession(row.sessionId));
    // On false there is neither a success message nor a reload, and the list stays as it was.
    if (!co_await std::move(ending))
        co_return;
    if (auto* snacks = kit::SnackBarHost::of(this))
        snacks->post(L::deviceRevoked());
    // The row is not removed locally: the list is fetched again, so it shows what the server now
    // holds.
    co_await reload();
}

QCoro::Task<> DevicesScreen::revokeOthers() {
    const auto alive = _life.watch();
    // The number is only for the wording of the question and comes from the last load. The request
    // names no sessions.
    const int count = int(std::count_if(_rows.begin(), _rows.end(), [](const SessionRow& r) { return !r.current; }));
    auto asking = askToEnd(this, L::deviceRevokeOthersTitle(), L::deviceRevokeOthersBody(count),
                           QStringLiteral("deviceRevokeOthersDialog"));
    const bool confirmed = co_await std::move(asking);
    if (!confirmed || !alive)
        co_return;
    auto ending = finishedOrReported(this, _session.revokeOtherSessions());
    if (!co_await std::move(ending))
        co_return;
    if (auto* snacks = kit::SnackBarHost::of(this))
        snacks->post(L::deviceOthersRevoked());
    co_await reload();
}

QCoro::Task<> DevicesScreen::pickAutoSessionDays() {
    const auto alive = _life.watch();
    kit::DialogSpec spec{.title = L::deviceAutoTitle(),
                         .body = autoChoices(_autoDays),
                         .objectName = QStringLiteral("deviceAutoDialog")};
    auto asking = kit::openDialog(this, std::move(spec));
    const std::any answer = co_await std::move(asking);
    // Empty after a dismissal, which differs from a chosen 0. The type must match the quint32 that
    // autoChoices() closes the dialog with, or every choice would read as a dismissal.
    const std::optional<quint32> choice = kit::resultAs<quint32>(answer);
    if (!alive || !choice)
        co_return;
    // 0 is Off: the server then keeps idle sessions for good.
    const std::optional<quint32> wanted = *choice ? std::optional<quint32>(*choice) : std::nullopt;
    // Choosing what is already set sends nothing: with the limit off, picking Off gives 0, then
    // nullopt, which equals _autoDays.
    if (wanted == _autoDays)
        co_return;
    // The request carries the raw number, with 0 for Off, while the member holds nullopt for the
    // same state.
    auto setting = finishedOrReported(this, _session.setAutoSessionDays(*choice));
    if (!co_await std::move(setting))
        co_return;
    // Changed only after the request succeeded, so the label never shows a limit that was refused.
    // No reload is needed because the sessions themselves are not fetched anew for this.
    _autoDays = wanted;
    _applyAutoSubtitle();
}

QCoro::Task<> DevicesScreen::linkDevice() {
    kit::DialogSpec spec{.title = L::deviceLinkHowTitle(),
                         .content = L::deviceLinkHowBody(),
                         .objectName = QStringLiteral("deviceLinkDialog")};
    spec.actions.push_back({.label = L::done(),
                            .objectName = QStringLiteral("deviceLinkDialogDone"),
                            .variant = kit::ButtonVariant::filled,
                            .value = true});
    auto showing = kit::openDialog(this, std::move(spec));
    // The answer is ignored: the dialog only explains the steps, and nothing is sent or reloaded.
    co_await std::move(showing);
}

QCoro::Task<> openDevicesScreen(QWidget* context, ZunoSession& session) {
    kit::Navigator* nav = kit::Navigator::of(context);
    if (!nav) {
        qCWarning(lcScreens) << "devices: no navigator to open the screen on";
        // Without a navigator the task completes at once, which a caller cannot tell from a screen
        // that was opened and closed.
        co_return;
    }
    co_await nav->pushAny(new DevicesScreen(session));
}

} // namespace zuno
