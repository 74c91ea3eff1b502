/*
 * Shows one location message full screen and supplies the helpers for zoom steps, outgoing links
 * and recipient names. The session's change signal and a ten-second timer both lead to _rebuild,
 * which reads the snapshot afresh, picks the "unavailable" page or the map page, and refills
 * marker, buttons and card. User actions change _zoom, _following or _stopping and then rebuild
 * too. The map page is made by the first rebuild that finds a point, so code that may run earlier
 * tests _map. The coroutines watch _life and leave the page alone once it is gone.
 */
#include "screens/compose/map_viewer_screen.h"

#include "core/clock.h"
#include "core/logging.h"
#include "domain/wire_time.h"
#include "kit/buttons.h"
#include "kit/navigator.h"
#include "kit/snack_bar.h"
#include "kit/theme.h"
#include "l10n/formatted_texts.h"
#include "l10n/texts_content.h"
#include "l10n/texts_home.h"
#include "l10n/texts_media.h"
#include "screens/compose/map_viewer_widgets.h"
#include "session/friendly_error.h"
#include "session/location/geo_address_resolver.h"
#include "session/location/map_services.h"
#include "session/session.h"
#include "ui/map/location_texts.h"
#include "ui/map/map_view.h"

#include <QDesktopServices>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QStackedLayout>
#include <QUrlQuery>
#include <QVBoxLayout>

#include <cmath>

namespace zuno {

namespace mapviewer {

// A fractional zoom first snaps to the neighbouring whole step: 15.4 goes to 16 inward and to 15
// outward, while 15.0 goes to 16 or 14. A direction below 1, zero included, counts as outward. At
// a limit the zoom stays there.
double nextStepZoom(int direction, double zoom) {
    double next;
    // The tolerance absorbs floating-point noise: without it, 15.0000000001 would floor to 15 and
    // a step outward would seem to do nothing.
    const bool whole = std::abs(zoom - std::round(zoom)) < 1e-9;
    if (direction >= 1)
        next = zoom >= kViewerMaxZoom ? kViewerMaxZoom : (whole ? std::round(zoom) + 1 : std::ceil(zoom));
    else
        next = zoom <= kViewerMinZoom ? kViewerMinZoom : (whole ? std::round(zoom) - 1 : std::floor(zoom));
    return std::clamp(next, kViewerMinZoom, kViewerMaxZoom);
}

// Six decimals in fixed notation keep exponents out of the link. Percent-encoding also covers
// parentheses, so a label that contains them can't end the "(label)" part early.
QUrl geoLink(double latitude, double longitude, const QString& label) {
    const QString lat6 = QString::number(latitude, 'f', 6);
    const QString lng6 = QString::number(longitude, 'f', 6);
    const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(label));
    // One arg call fills all the markers and doesn't scan inserted text again, so an encoded
    // space, "%20", in the label isn't taken for a place marker. StrictMode makes QUrl reject a
    // malformed link rather than repair it.
    return QUrl(QStringLiteral("geo:%1,%2?q=%1,%2(%3)").arg(lat6, lng6, encoded), QUrl::StrictMode);
}

namespace {

// The shortest text that reads back as the same number; a whole one keeps ".0".
QString shortest(double value) {
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    // 52 becomes "52.0"; 0.00001 comes out as "1e-05" and is left alone, because a ".0" after an
    // exponent would not be a number.
    if (!text.contains(u'.') && !text.contains(u'e'))
        text += QStringLiteral(".0");
    return text;
}

} // namespace

// Keeps the site's scheme, host and path but replaces its query and fragment. For 52.5, 13.4 at
// zoom 15.6 they become "mlat=52.5&mlon=13.4" and "map=16/52.5/13.4".
QUrl webMapLink(const QUrl& site, double latitude, double longitude, double zoom) {
    QUrl url = site;
    const QString lat = shortest(latitude), lon = shortest(longitude);
    url.setQuery(QStringLiteral("mlat=%1&mlon=%2").arg(lat, lon));
    // The zoom takes %1 first; the two-string call then fills the lowest markers left, %2 and %3.
    url.setFragment(QStringLiteral("map=%1/%2/%3").arg(qint64(std::round(zoom))).arg(lat, lon));
    return url;
}

// Keeps the order of the members. Someone with neither a display name nor a username is left out,
// so the list can be shorter than the number of receivers.
QStringList recipientNames(const std::vector<ChatMemberInfo>& members, qint64 me) {
    QStringList out;
    for (const ChatMemberInfo& m : members) {
        if (m.accountId == me)
            continue;
        const QString name = m.displayName.isEmpty() ? (m.username.isEmpty() ? QString() : u'@' + m.username)
                                                     : m.displayName;
        if (!name.isEmpty())
            out << name;
    }
    return out;
}

// Returns a reference to the one shared function, so assigning to it changes how links open for
// the whole process until it is assigned again.
std::function<bool(const QUrl&)>& openUrlHook() {
    static std::function<bool(const QUrl&)> hook = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    return hook;
}

} // namespace mapviewer

namespace {

constexpr int kRefreshMs = 10'000;

} // namespace

MapViewerScreen::MapViewerScreen(ZunoSession& session, qint64 chatId, qint64 seq, QWidget* parent, MapTileSource* tiles)
    : QWidget(parent), _session(session), _chatId(chatId), _seq(seq), _tiles(tiles),
      _address(std::make_unique<AddressLookup>()) {
    setObjectName(QStringLiteral("mapViewerScreen"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    _stack = new QStackedLayout(this);
    _stack->setContentsMargins(0, 0, 0, 0);

    // The fallback page is built up front because the constructor's own _rebuild may already need
    // it, when the message has no point.
    _noPoint = new QWidget(this);
    _noPoint->setObjectName(QStringLiteral("mapNoPoint"));
    auto* column = new QVBoxLayout(_noPoint);
    column->setContentsMargins(16, 16, 16, 16);
    column->addStretch(1);
    auto* text = new QLabel(L::locationIsUnavailableTheMessageWas(), _noPoint);
    text->setObjectName(QStringLiteral("mapNoPointText"));
    text->setTextFormat(Qt::PlainText);
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    text->setStyleSheet(QStringLiteral("color:white;"));
    column->addWidget(text);
    column->addSpacing(16);
    auto* close = new kit::Button(kit::ButtonVariant::outlined, L::callClose(), _noPoint);
    close->setObjectName(QStringLiteral("mapNoPointClose"));
    close->setMaximumWidth(240);
    connect(close, &QPushButton::clicked, this, &MapViewerScreen::_closePage);
    column->addWidget(close, 0, Qt::AlignHCenter);
    column->addStretch(1);
    _stack->addWidget(_noPoint);

    // From here on _rebuild can run, so the stack and the fallback page must exist by now. With
    // cached members _loadRecipients even runs to its end, rebuild included, inside this
    // constructor.
    connect(&_session, &ZunoSession::changed, this, &MapViewerScreen::_onSessionChanged);
    _maybeResolveAddress();
    if (_mine() && _isLive())
        _loadRecipients();
    // The time left and the age of the position change with the clock alone, without a session
    // signal, and so does the end of a live share. This timer keeps the card up to date between
    // signals.
    _refresh = core::Clock::I().periodic(kRefreshMs, [this] { _rebuild(); });
    _rebuild();
}

// Defaulted here rather than in the header, where AddressLookup is only forward-declared:
// unique_ptr needs the complete type to delete it.
MapViewerScreen::~MapViewerScreen() = default;

// Looked up in the session on each call instead of being stored, so callers get the current state
// and must expect null.
const v1::LocationSnapshot* MapViewerScreen::_snapshot() const { return _session.locationOf(_chatId, _seq); }

bool MapViewerScreen::_hasPoint() const {
    const auto* snap = _snapshot();
    return snap && snap->has_point();
}

// False while the account id is unknown, which also hides the stop button and the recipients.
bool MapViewerScreen::_mine() const {
    const auto* snap = _snapshot();
    const auto me = _session.myAccountId();
    return snap && me && snap->sender_id() == *me;
}

// Judged against the app clock, so a share can stop being live without any change to the snapshot.
bool MapViewerScreen::_isLive() const {
    const auto* snap = _snapshot();
    return snap && locview::isActive(*snap, core::Clock::I().now());
}

// Builds the map page once, with the camera on the point and at _zoom. Later calls return at once,
// even if the point has since moved; moving the camera is left to _followIfPointMoved and
// backToPoint.
void MapViewerScreen::_ensureMap() {
    if (_map || !_hasPoint())
        return;
    const v1::GeoPoint& point = _snapshot()->point();
    _mapPage = new QWidget(this);
    _mapPage->setObjectName(QStringLiteral("mapPage"));
    _map = new MapView({point.latitude(), point.longitude()}, _zoom, _mapPage, _tiles);
    _map->setInteractive(true);
    _map->setZoomLimits(kViewerMinZoom, kViewerMaxZoom);
    connect(_map, &MapView::mapReady, this, [this] {
        _mapReady = true;
        if (_hasPoint())
            _lastFollowed = GeoLatLng{_snapshot()->point().latitude(), _snapshot()->point().longitude()};
    });
    connect(_map, &MapView::cameraMoved, this, &MapViewerScreen::_onCameraMoved);

    _closeButton = new MapButton(QStringLiteral("close"), true, _mapPage);
    _closeButton->setObjectName(QStringLiteral("mapClose"));
    _closeButton->setToolTip(L::callClose());
    connect(_closeButton, &QAbstractButton::clicked, this, &MapViewerScreen::_closePage);
    _openMaps = new MapButton(QStringLiteral("map"), true, _mapPage);
    _openMaps->setObjectName(QStringLiteral("mapOpenExternal"));
    _openMaps->setToolTip(L::openInTheMapsApp());
    connect(_openMaps, &QAbstractButton::clicked, this, &MapViewerScreen::openExternal);
    _zoomCluster = new ZoomCluster(_mapPage);
    _zoomCluster->zoomIn()->setToolTip(L::zoomIn());
    _zoomCluster->zoomOut()->setToolTip(L::zoomOut());
    connect(_zoomCluster->zoomIn(), &QAbstractButton::clicked, this, [this] { zoomStep(1); });
    connect(_zoomCluster->zoomOut(), &QAbstractButton::clicked, this, [this] { zoomStep(-1); });
    connect(_zoomCluster->ruler(), &ZoomRuler::zoomPicked, this, &MapViewerScreen::setZoom);
    _recentre = new MapButton(QStringLiteral("my_location"), true, _mapPage);
    _recentre->setObjectName(QStringLiteral("mapBackToPoint"));
    _recentre->setToolTip(L::backToThePoint());
    connect(_recentre, &QAbstractButton::clicked, this, &MapViewerScreen::backToPoint);
    _card = new MapInfoCard(_mapPage);
    connect(_card, &MapInfoCard::stopRequested, this, [this] { stop(); }); // not awaited: it reports by itself
    _stack->addWidget(_mapPage);
}

void MapViewerScreen::_onSessionChanged() {
    if (!_snapshot())
        return;
    // The lookup gets the new point before the rebuild below, so that the card reads the address
    // state belonging to it.
    _maybeResolveAddress();
    _followIfPointMoved();
    _rebuild();
}

void MapViewerScreen::_maybeResolveAddress() {
    if (!_hasPoint())
        return;
    const v1::GeoPoint& point = _snapshot()->point();
    _address->follow(point.latitude(), point.longitude(), [this] { _rebuild(); });
}

// Moves the camera only while the user hasn't panned away and the map is ready. The zoom is kept
// as it is.
void MapViewerScreen::_followIfPointMoved() {
    if (!_following || !_mapReady || !_hasPoint() || !_map)
        return;
    const GeoLatLng point{_snapshot()->point().latitude(), _snapshot()->point().longitude()};
    // The session signals other changes too; comparing with the last followed point avoids moving
    // the camera for those.
    if (_lastFollowed == point)
        return;
    _lastFollowed = point;
    _map->moveCamera(point, _map->zoom());
}

// Uses the cached members if there are any and otherwise asks the session. A failed load is only
// logged: the recipients stay empty and the card shows no line for them.
QCoro::Task<> MapViewerScreen::_loadRecipients() {
    const auto alive = _life.watch();
    const qint64 me = _session.myAccountId().value_or(0);
    std::optional<std::vector<ChatMemberInfo>> members;
    if (const auto* cached = _session.cachedMembers(_chatId)) {
        members = *cached;
    } else {
        try {
            auto loading = _session.loadMembers(_chatId);
            members = co_await std::move(loading);
        } catch (const std::exception& e) {
            qCInfo(lcScreens) << "map: members could not be loaded:" << e.what();
        }
    }
    // The page may have been closed during the wait, so this test must come before any member is
    // touched.
    if (!alive || !members)
        co_return;
    _recipients = mapviewer::recipientNames(*members, me);
    _rebuild();
}

// A move by the user ends following, which makes the rebuild show the button back to the point.
// Moves by the program leave following as it is.
void MapViewerScreen::_onCameraMoved(bool byUser) {
    bool changed = false;
    if (byUser && _following) {
        _following = false;
        changed = true;
    }
    // Tiny differences in zoom are ignored, which spares a rebuild: 15.003 against 15.0 changes
    // nothing, 15.01 does.
    if (std::abs(_map->zoom() - _zoom) > 0.005) {
        _zoom = _map->zoom();
        changed = true;
    }
    if (changed)
        _rebuild();
}

// Shared by the plus and minus buttons and the ruler. Zooms around the current centre, so it
// neither ends nor resumes following.
void MapViewerScreen::setZoom(double zoom) {
    if (!_mapReady || !_map)
        return;
    zoom = std::clamp(zoom, kViewerMinZoom, kViewerMaxZoom);
    // If the map turns the move down, _zoom stays unchanged and the ruler keeps showing the old
    // value.
    if (!_map->moveCamera(_map->centre(), zoom))
        return;
    _zoom = zoom;
    _rebuild();
}

void MapViewerScreen::zoomStep(int direction) { setZoom(mapviewer::nextStepZoom(direction, _zoom)); }

// Resumes following. The point is recorded as followed, so the next session signal moves the
// camera only if the point has changed again.
void MapViewerScreen::backToPoint() {
    if (!_hasPoint())
        return;
    _following = true;
    _rebuild();
    const GeoLatLng point{_snapshot()->point().latitude(), _snapshot()->point().longitude()};
    _lastFollowed = point;
    if (_map)
        _map->moveCamera(point, _map->zoom());
}

// The _stopping flag turns a second request away while one is running, and the rebuild shows it by
// disabling the button. Failures are caught here and shown in the snack bar, so the caller need
// not await the task.
QCoro::Task<> MapViewerScreen::stop() {
    if (_stopping)
        co_return;
    _stopping = true;
    _rebuild();
    const auto alive = _life.watch();
    try {
        auto stopping = _session.stopLiveLocation(_chatId, _seq);
        co_await std::move(stopping);
    } catch (...) {
        if (alive) {
            qCInfo(lcScreens) << "map: stopping the live location failed";
            kit::SnackBarHost::of(this)->post(friendlyError(std::current_exception()));
        }
    }
    if (!alive)
        co_return;
    // Cleared after success and failure alike. After a failure the button works again; after a
    // success the snapshot decides whether it is still shown.
    _stopping = false;
    _rebuild();
}

// Tries a geo: link first, then the web map at the current zoom, and shows a message only when
// neither was taken. The label is the short address if one has been found, else a general text.
void MapViewerScreen::openExternal() {
    if (!_hasPoint())
        return;
    const v1::GeoPoint& point = _snapshot()->point();
    const QString label = _address->address() ? GeoAddressResolver::shortLabel(*_address->address()) : L::zunoLocation();
    auto& open = mapviewer::openUrlHook();
    if (open(mapviewer::geoLink(point.latitude(), point.longitude(), label)))
        return;
    qCInfo(lcScreens) << "map: no maps application took the point; trying the web map";
    if (open(mapviewer::webMapLink(MapServices::current().publicMapSite, point.latitude(), point.longitude(), _zoom)))
        return;
    kit::SnackBarHost::of(this)->post(L::couldNotOpenTheMapsApp());
}

void MapViewerScreen::_closePage() {
    if (auto* nav = kit::Navigator::of(this))
        nav->popPage(this);
}

// Brings every visible part in line with the session and the page's own flags; it can be called at
// any time after the fallback page exists. Past the first test there is a point, so _ensureMap
// leaves a valid _map for the rest.
void MapViewerScreen::_rebuild() {
    if (!_hasPoint()) {
        _stack->setCurrentWidget(_noPoint);
        return;
    }
    _ensureMap();
    _stack->setCurrentWidget(_mapPage);
    const v1::LocationSnapshot& snap = *_snapshot();
    // One time serves the whole pass, so that live state, time left and age agree with each other.
    const QDateTime now = core::Clock::I().now();
    const bool live = locview::isActive(snap, now);
    const bool mine = _mine();
    std::vector<MapView::Marker> markers{
        {{snap.point().latitude(), snap.point().longitude()}, live ? QStringLiteral("share_location") : QStringLiteral("location_on"), 44}};
    _map->setMarkers(std::move(markers));
    _zoomCluster->setZoom(_zoom);
    _recentre->setVisible(!_following);

    MapInfoCard::Content c;
    c.live = live;
    // Three cases: an active share shows the time left, a live one that is over says so, and a
    // location sent once gets the plain title.
    c.status = live ? L::liveFormatRemainingRemainingDurationZeroLeft(
                          locview::formatRemaining(locview::remainingMs(snap, now).value_or(0)))
                    : snap.live() ? L::liveSharingEnded()
                                  : L::location();
    c.showStop = live && mine;
    c.stopping = _stopping;
    // Until the lookup has an answer the card shows bare coordinates; after a failure it shows
    // them with a note.
    if (_address->address())
        c.address = *_address->address();
    else if (_address->failed())
        c.address = L::addressUnavailableCoords(snap.point().latitude(), snap.point().longitude());
    else
        c.address = locview::coordinates5(snap.point());
    c.detail = locview::detailLine(snap, now);
    if (mine && live && !_recipients.isEmpty())
        c.recipients = L::addressees(_recipients);
    _card->setContent(c);
    // Comes last because the height of the card depends on the texts just set.
    _place();
}

void MapViewerScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    _place();
}

// Positions the children by hand, over the map. The stack has no margins, so this widget's rect
// matches that of the map page, their parent.
void MapViewerScreen::_place() {
    if (!_map)
        return;
    const QRect area = rect();
    _map->setGeometry(area);
    _closeButton->move(8, 8);
    _openMaps->move(area.width() - 8 - 46, 8);
    _zoomCluster->move(area.width() - 8 - 46, 8 + 46 + 10);
    // QRect::bottom() is top + height - 1, hence the + 1. The cluster starts at 64 and is 252
    // high, so bottom() is 315 and this button lands at 326.
    _recentre->move(area.width() - 8 - 46, _zoomCluster->geometry().bottom() + 1 + 10);
    // The card takes the width less 90, which leaves room for the button column, within 200 and
    // 420: a page 400 wide gives 310, one 600 wide gives 420.
    const int cardW = std::min(420, area.width() - 24 - 46 - 8 - 12);
    _card->setFixedWidth(std::max(200, cardW));
    // Wrapped texts make the height depend on the width, so the width is fixed first.
    // heightForWidth is -1 when the layout has no such dependence, and then the size hint serves.
    _card->setFixedHeight(_card->heightForWidth(_card->width()) > 0 ? _card->heightForWidth(_card->width())
                                                                     : _card->sizeHint().height());
    _card->move(12, area.height() - 12 - _card->height());
    _closeButton->raise();
    _openMaps->raise();
    _zoomCluster->raise();
    _recentre->raise();
    _card->raise();
}

// Without a navigator it logs a warning and completes at once, with no page created.
QCoro::Task<> openMapViewer(QWidget* context, ZunoSession& session, qint64 chatId, qint64 seq) {
    kit::Navigator* nav = kit::Navigator::of(context);
    if (!nav) {
        qCWarning(lcScreens) << "map: no navigator to open the viewer on";
        co_return;
    }
    co_await nav->pushAny(new MapViewerScreen(session, chatId, seq));
}

} // namespace zuno
