/*
 * Finds the device's position, shows it on a map and sends it to a chat, once or as a live share
 * with a chosen duration. The first show starts locate, which fills _position or _error; send then
 * needs a position and closes the page on success. The coroutines and setters change the shared
 * fields and call _refresh, which derives the visible state from them, so a change without that
 * call does not show. Each coroutine may outlive the page and checks its watch on _life after
 * waiting, before it touches a member.
 */
#include "screens/compose/location_send_screen.h"

#include "core/errors.h"
#include "core/logging.h"
#include "kit/buttons.h"
#include "kit/dialog.h"
#include "kit/fields.h"
#include "kit/icons.h"
#include "kit/navigator.h"
#include "kit/overlay.h"
#include "kit/progress_ring.h"
#include "kit/theme.h"
#include "kit/toggles.h"
#include "l10n/formatted_texts.h"
#include "l10n/texts_conversation.h"
#include "l10n/texts_home.h"
#include "l10n/texts_media.h"
#include "screens/compose/poll_create_widgets.h"
#include "session/friendly_error.h"
#include "session/session.h"
#include "ui/bottom_inset.h"
#include "ui/map/map_view.h"
#include "ui/settings_kit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <any>

namespace zuno {

using kit::ColorRole;
using kit::TextStyle;

namespace locsend {

// Whole minutes, rounded down: 5400 seconds reads as 90, 59 as 0, and a negative value counts as
// 0.
QString durationLabel(qint64 seconds) { return L::durationMinutes(std::max<qint64>(seconds, 0) / 60); }

// Takes 1 to 1440 with spaces around it, so " 90 " gives 90. Empty text, "12a", "0", "1441" and
// numbers too big for an int give none.
std::optional<int> parseMinutes(const QString& text) {
    bool ok = false;
    const int minutes = text.trimmed().toInt(&ok, 10);
    if (!ok || minutes < 1 || minutes > 1440)
        return std::nullopt;
    return minutes;
}

v1::GeoPoint pointOf(const GeoFix& fix) {
    v1::GeoPoint point;
    point.set_latitude(fix.latitude);
    point.set_longitude(fix.longitude);
    point.set_accuracy_m(fix.accuracyM);
    return point;
}

} // namespace locsend

namespace {

constexpr std::chrono::milliseconds kLocateLimit{20'000};

// The information box: the highest surface container, corners of 12.
class InfoBox : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(kit::theme().color(ColorRole::surfaceContainerHighest));
        p.drawRoundedRect(QRectF(rect()), 12, 12);
    }
};

// A locating failure with a text ready to show.
class GeoRefusal : public Error {
public:
    using Error::Error;
};

} // namespace

// Asks for a number of minutes and gives it back, or none when the dialog ends without a result.
// The initial value is clamped to the accepted range, so confirming it unchanged passes the check.
QCoro::Task<std::optional<int>> askSharingMinutes(QWidget* anchor, int initialMinutes) {
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* field = new kit::TextField(body);
    field->setObjectName(QStringLiteral("liveMinutesField"));
    field->setLabel(L::minutes());
    field->editor()->setInputMethodHints(Qt::ImhDigitsOnly);
    field->setText(QString::number(std::clamp(initialMinutes, 1, 1440)));
    column->addWidget(field);
    auto* hint = kit::makeLabel(L::from1To144024Hours(), TextStyle::bodySmall, ColorRole::onSurfaceVariant, body);
    hint->setContentsMargins(4, 4, 4, 0);
    column->addWidget(hint);
    auto* error = kit::makeLabel(QString(), TextStyle::bodySmall, ColorRole::error, body);
    error->setObjectName(QStringLiteral("liveMinutesError"));
    error->setWordWrap(true);
    error->setContentsMargins(4, 8, 4, 0);
    error->hide();
    column->addWidget(error);

    // Shared between the validating slot and this coroutine, so the answer can be read after the
    // dialog has closed without going back to the field.
    auto chosen = std::make_shared<std::optional<int>>();
    // "Done" and Enter close the dialog only with a valid number.
    const auto validate = [field, error, chosen] {
        if (const auto minutes = locsend::parseMinutes(field->text())) {
            *chosen = minutes;
            // Closing with a value marks the dialog as confirmed; the minutes themselves travel in
            // chosen, which is set first because the waiting coroutine reads it.
            if (auto* overlay = kit::ModalOverlay::of(field))
                overlay->close(std::any(true));
            return;
        }
        error->setText(L::enterMinutesFrom1To1440());
        error->show();
    };
    QObject::connect(field, &kit::TextField::submitted, field, validate);

    kit::DialogSpec spec;
    spec.title = L::customDuration();
    spec.body = body;
    spec.objectName = QStringLiteral("liveMinutesDialog");
    spec.actions = {
        kit::DialogAction{L::cancel(), QStringLiteral("liveMinutesCancel")},
        kit::DialogAction{L::done(), QStringLiteral("liveMinutesDone"), kit::ButtonVariant::filled,
                          std::any(true)},
    };
    auto opening = kit::openDialog(anchor, std::move(spec));
    // The dialog is up by now: its "Done" validates instead of closing at once.
    if (auto* overlay = kit::ModalOverlay::of(field)) {
        // The dialog's own connection would close it whatever the field holds. It has to go before
        // validate is connected, or an invalid number would close the dialog too.
        if (auto* done = overlay->findChild<QPushButton*>(QStringLiteral("liveMinutesDone"))) {
            QObject::disconnect(done, &QPushButton::clicked, overlay, nullptr);
            QObject::connect(done, &QPushButton::clicked, field, validate);
        }
    }
    field->editor()->setFocus(Qt::OtherFocusReason);
    field->editor()->selectAll();
    const std::any result = co_await std::move(opening);
    if (!result.has_value())
        co_return std::nullopt;
    co_return *chosen;
}

// Builds the page once, mostly with empty texts, and leaves labels, marks and visibility to
// _applyTexts and _refresh. A null geo means the shared GeoAccess.
LocationSendScreen::LocationSendScreen(ZunoSession& session, qint64 chatId, bool live, QWidget* parent, GeoAccess* geo)
    : kit::Page(QString(), parent), _session(session), _chatId(chatId), _live(live), _geo(geo ? *geo : GeoAccess::I()) {
    setObjectName(QStringLiteral("locationSendScreen"));
    auto* list = new SettingsListView({}, QMargins(16, 16, 16, bottomInset(this, 16)));
    list->setObjectName(QStringLiteral("locationSendList"));
    QVBoxLayout* column = list->column();
    column->setSpacing(0);

    _spinner = new QWidget;
    auto* spinnerRow = new QHBoxLayout(_spinner);
    spinnerRow->setContentsMargins(0, 48, 0, 48);
    spinnerRow->addWidget(new kit::ProgressRing(36, 4), 0, Qt::AlignCenter);
    column->addWidget(_spinner);

    _mapBox = new QWidget;
    _mapBox->setObjectName(QStringLiteral("locationSendMapBox"));
    _mapBox->setFixedHeight(260);
    // The layout installs itself on the box and stays empty until _refresh adds the map with the
    // first position.
    new QVBoxLayout(_mapBox);
    _mapBox->layout()->setContentsMargins(0, 0, 0, 0);
    column->addWidget(_mapBox);

    _coords = kit::makeLabel(QString(), TextStyle::bodySmall, ColorRole::onSurfaceVariant);
    _coords->setObjectName(QStringLiteral("locationSendCoords"));
    _coords->setContentsMargins(0, 8, 0, 0);
    column->addWidget(_coords);

    _durationBox = new QWidget;
    auto* durationColumn = new QVBoxLayout(_durationBox);
    durationColumn->setContentsMargins(0, 16, 0, 0);
    durationColumn->setSpacing(8);
    _durationHeading = kit::makeLabel(QString(), TextStyle::titleSmall, ColorRole::onSurface);
    durationColumn->addWidget(_durationHeading);
    auto* chips = new QWidget;
    auto* chipRow = new PollWrapLayout(chips, 8);
    chipRow->setContentsMargins(0, 0, 0, 0);
    for (const qint32 seconds : locsend::kPresets) {
        auto* chip = new kit::Chip(QString());
        chip->setObjectName(QStringLiteral("liveDuration-%1").arg(seconds));
        chipRow->addWidget(chip);
        // The duration is kept beside its chip so that _refresh can label it and compare it with
        // the current one.
        _chips.emplace_back(seconds, chip);
        connect(chip, &QAbstractButton::clicked, this, [this, seconds] { setDurationSeconds(seconds); });
    }
    _custom = new kit::Chip(QString());
    _custom->setObjectName(QStringLiteral("liveDurationCustom"));
    chipRow->addWidget(_custom);
    connect(_custom, &QAbstractButton::clicked, this, [this] { pickCustom(); }); // not awaited: it sets the duration
    durationColumn->addWidget(chips);
    column->addWidget(_durationBox);

    column->addSpacing(16);
    auto* infoBox = new InfoBox;
    infoBox->setObjectName(QStringLiteral("locationSendInfo"));
    auto* infoRow = new QHBoxLayout(infoBox);
    infoRow->setContentsMargins(12, 12, 12, 12);
    infoRow->setSpacing(12);
    auto* infoIcon = new kit::IconView(QStringLiteral("info"), 20);
    infoIcon->setColorRole(int(ColorRole::primary));
    infoRow->addWidget(infoIcon, 0, Qt::AlignTop);
    _info = kit::makeLabel(QString(), TextStyle::bodyMedium, ColorRole::onSurface);
    _info->setObjectName(QStringLiteral("locationSendInfoText"));
    _info->setWordWrap(true);
    infoRow->addWidget(_info, 1);
    column->addWidget(infoBox);

    _errorLabel = kit::makeLabel(QString(), TextStyle::bodyMedium, ColorRole::error);
    _errorLabel->setObjectName(QStringLiteral("locationSendError"));
    _errorLabel->setWordWrap(true);
    _errorLabel->setContentsMargins(0, 12, 0, 0);
    column->addWidget(_errorLabel);
    _again = new kit::Button(kit::ButtonVariant::text, QString());
    _again->setObjectName(QStringLiteral("locationSendAgain"));
    _again->setIconName(QStringLiteral("refresh"));
    connect(_again, &QPushButton::clicked, this, [this] { locate(); }); // not awaited: the page shows how it went
    column->addWidget(_again, 0, Qt::AlignLeft);

    column->addSpacing(16);
    _sendButton = new kit::Button(kit::ButtonVariant::filled, QString());
    _sendButton->setObjectName(QStringLiteral("locationSendButton"));
    _sendButton->setIconName(_live ? QStringLiteral("share_location") : QStringLiteral("send"));
    connect(_sendButton, &QPushButton::clicked, this, [this] { send(); }); // not awaited, as above
    column->addWidget(_sendButton);
    column->addStretch(1);
    setBody(list);

    connect(&localeNotifier(), &LocaleNotifier::changed, this, &LocationSendScreen::_applyTexts);
    // Must come after all the widgets exist, since it goes on to _refresh, which uses nearly all
    // of them.
    _applyTexts();
}

LocationSendScreen::~LocationSendScreen() = default;

void LocationSendScreen::showEvent(QShowEvent* event) {
    kit::Page::showEvent(event);
    if (std::exchange(_started, true))
        return;
    locate(); // once, when the page is first shown
}

// Keeps the duration between one minute and one day, 60 to 86400 seconds, whoever calls it.
void LocationSendScreen::setDurationSeconds(qint32 seconds) {
    _duration = std::clamp<qint32>(seconds, 60, 1440 * 60);
    _refresh();
}

// Each way of failing ends in failure, a local, so that nothing is written to the page until the
// last check that it still exists. A position from an earlier run is kept: it stays sendable while
// a new one is sought and if that attempt fails.
QCoro::Task<> LocationSendScreen::locate() {
    _locating = true;
    _error.reset();
    _refresh();
    const auto alive = _life.watch();
    std::optional<QString> failure;
    try {
        if (!_geo.servicesEnabled())
            throw GeoRefusal(L::locationServicesAreOffEnableThem());
        GeoPermission permission = _geo.permission();
        // A plain denial is worth one request, and its answer is then judged by the same two tests
        // as a permission that was already settled. A permanent denial skips the request and goes
        // straight to its own message.
        if (permission == GeoPermission::denied) {
            auto asking = _geo.requestPermission();
            permission = co_await std::move(asking);
            if (!alive)
                co_return;
        }
        if (permission == GeoPermission::denied)
            throw GeoRefusal(L::aLocationCannotBeSentWithout());
        if (permission == GeoPermission::deniedForever)
            throw GeoRefusal(L::thePermissionWasDeniedPermanentlyEnable());
        auto reading = _geo.positions().currentPosition(kLocateLimit);
        const GeoFix fix = co_await std::move(reading);
        if (!alive)
            co_return;
        _position = fix;
    } catch (const GeoRefusal& refusal) {
        // A refusal already carries text for the user and is shown as it is. This handler must
        // stand before the general one, which would wrap the text in the could-not-determine
        // message.
        failure = refusal.text();
    } catch (...) {
        failure = L::couldNotDetermineThePositionFriendlyError(friendlyError(std::current_exception()));
    }
    if (!alive)
        co_return;
    if (failure) {
        qCInfo(lcScreens) << "location: no position";
        _error = failure;
    }
    _locating = false;
    _refresh();
}

// Does nothing without a position or while a send is running, so a double click sends once. The
// point is copied before the wait, so a new fix arriving meanwhile does not change what is sent.
QCoro::Task<> LocationSendScreen::send() {
    if (!_position || _sending)
        co_return;
    _sending = true;
    _error.reset();
    _refresh();
    const v1::GeoPoint point = locsend::pointOf(*_position);
    const auto alive = _life.watch();
    std::exception_ptr failure;
    try {
        if (_live) {
            auto starting = _session.startLiveLocation(_chatId, point, _duration);
            co_await std::move(starting);
        } else {
            auto sending = _session.sendLocation(_chatId, point);
            co_await std::move(sending);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive)
        co_return;
    // On success _sending stays true, which keeps the button disabled while the page is being
    // popped. A failure clears it below so that the user can try again.
    if (!failure) {
        if (auto* nav = kit::Navigator::of(this))
            nav->popPage(this);
        co_return;
    }
    qCInfo(lcScreens) << "location: the send failed";
    _sending = false;
    _error = friendlyError(failure);
    _refresh();
}

// Works in minutes around a duration held in seconds: 5400 opens the dialog at 90, and an answer
// of 45 sets 2700. Cancelling leaves the duration as it was.
QCoro::Task<> LocationSendScreen::pickCustom() {
    const auto alive = _life.watch();
    auto asking = askSharingMinutes(this, std::clamp(_duration / 60, 1, 1440));
    const std::optional<int> minutes = co_await std::move(asking);
    if (!alive || !minutes)
        co_return;
    setDurationSeconds(std::clamp(*minutes, 1, 1440) * 60);
}

void LocationSendScreen::_applyTexts() {
    appBar()->setTitle(_live ? L::liveLocation() : L::myLocation());
    _durationHeading->setText(L::howLongToShare());
    _again->setLabel(L::locateAgain());
    _sendButton->setLabel(_live ? L::startSharing() : L::sendLocation());
    _refresh();
}

// Can be called at any time after construction and as often as needed, because it sets everything
// from the fields and builds the map just once. While locating, the map is hidden but the
// coordinates of an earlier fix stay.
void LocationSendScreen::_refresh() {
    _spinner->setVisible(_locating);
    const bool showMap = !_locating && _position;
    if (_position) {
        const GeoLatLng here{_position->latitude, _position->longitude};
        // The map waits for the first position because it needs a centre. Later fixes move the
        // camera at the user's own zoom, and an unchanged centre is left alone.
        if (!_map) {
            _map = new MapView(here, 15, _mapBox);
            _map->setInteractive(true);
            _map->setCornerRadius(14);
            _mapBox->layout()->addWidget(_map);
        } else if (_map->centre() != here) {
            _map->moveCamera(here, _map->zoom());
        }
        _map->setMarkers({MapView::Marker{here}});
        _coords->setText(L::posLatitudeToStringAsFixed5PosLongitude(_position->latitude, _position->longitude,
                                                                    _position->accuracyM));
    }
    _mapBox->setVisible(showMap);
    _coords->setVisible(bool(_position));

    _durationBox->setVisible(_live);
    bool preset = false;
    for (const auto& [seconds, chip] : _chips) {
        chip->setText(locsend::durationLabel(seconds));
        chip->setChecked(seconds == _duration);
        preset = preset || seconds == _duration;
        chip->updateGeometry();
    }
    // With no preset matching, this chip carries the duration itself: 2700 seconds without such a
    // preset shows 45 minutes and is checked. A custom value equal to a preset checks that preset
    // instead.
    _custom->setText(QStringLiteral("✎ ") + (preset ? L::other() : locsend::durationLabel(_duration)));
    _custom->setChecked(!preset);
    _custom->updateGeometry();
    _info->setText(_live ? L::theChatMembersWillSeeThe(locsend::durationLabel(_duration)) : L::theChatMembersWillSeeThe2());

    _errorLabel->setText(_error.value_or(QString()));
    _errorLabel->setVisible(bool(_error));
    // Tied to the error alone, so the offer to locate again also appears after a failed send.
    _again->setVisible(bool(_error));
    _sendButton->setBusy(_sending, 18);
    _sendButton->setEnabled(_position && !_sending);
}

// Ends when the navigator's push task does. The page is created after the navigator is found, so
// the early return leaves no page without an owner.
QCoro::Task<> openLocationSendScreen(QWidget* context, ZunoSession& session, qint64 chatId, bool live) {
    kit::Navigator* nav = kit::Navigator::of(context);
    if (!nav) {
        qCWarning(lcScreens) << "location: no navigator to open the send page on";
        co_return;
    }
    co_await nav->pushAny(new LocationSendScreen(session, chatId, live));
}

} // namespace zuno
