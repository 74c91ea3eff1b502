/*
 * Shows a tappable row while a conference runs in the chat and the user is in no call. Changes of
 * the session and the call service lead to a question to the server, whose answer is kept as a
 * preview from which _refresh() derives texts and visibility. A generation number ties answers to
 * the connection state they were asked in, so late ones are dropped. While the row is visible the
 * question is repeated periodically. A tap asks once more and opens the preview page with the
 * fresh answer.
 */
#include "screens/conversation/conference_banner.h"

#include "calls/call_service.h"
#include "core/logging.h"
#include "kit/clamped_label.h"
#include "kit/icons.h"
#include "kit/navigator.h"
#include "kit/snack_bar.h"
#include "kit/theme.h"
#include "l10n/texts_calls.h"
#include "screens/routes.h"
#include "session/direct_requests.h"
#include "session/friendly_error.h"
#include "session/session.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace zuno {

using kit::ColorRole;

namespace {

// The navigator page that holds `w`, or none when it is on no navigator.
QWidget* holdingPage(QWidget* w) {
    kit::Navigator* navigator = kit::Navigator::of(w);
    if (!navigator)
        return nullptr;
    // Climbs from the widget outwards and stops at the first ancestor the navigator lists as a
    // page. Widgets nested inside a page are not in that list, so they are passed over.
    for (QWidget* p = w; p; p = p->parentWidget())
        if (p->parentWidget() && navigator->isAncestorOf(p) && navigator->indexOf(p) >= 0)
            return p;
    return nullptr;
}

// Asked only once online: the session refuses requests before that.
bool grantsConferences(const ZunoSession& session) {
    return session.state() == SessionState::online && directRequests(session).conferenceAdmission();
}

} // namespace

ConferenceBanner::ConferenceBanner(ZunoSession& session, qint64 chatId, CallService* calls, QWidget* parent)
    : kit::TapRow(parent), _session(session), _chatId(chatId) {
    setObjectName(QStringLiteral("conferenceBanner"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 8, 16, 8);
    row->setSpacing(16);
    auto* icon = new kit::IconView(QStringLiteral("groups"), 24, this);
    icon->setColorRole(int(ColorRole::primary));
    row->addWidget(icon, 0, Qt::AlignVCenter);
    auto* column = new QVBoxLayout;
    column->setSpacing(0);
    _title = kit::makeLabel(QString(), kit::TextStyle::bodyLarge, ColorRole::onSurface, this);
    _title->setObjectName(QStringLiteral("conferenceBannerTitle"));
    column->addWidget(_title);
    _subtitle = new kit::ClampedLabel(QString(), 1, this);
    _subtitle->setObjectName(QStringLiteral("conferenceBannerSeats"));
    kit::setTextStyle(_subtitle, kit::TextStyle::bodyMedium);
    kit::setTextColor(_subtitle, ColorRole::onSurfaceVariant);
    column->addWidget(_subtitle);
    row->addLayout(column, 1);
    hide();

    setOnTap([this] {
        openAvailable(); // not awaited: it reports its own failure while the tap still matters
    });
    connect(&session, &ZunoSession::changed, this, &ConferenceBanner::_discover);
    connect(&localeNotifier(), &LocaleNotifier::changed, this, &ConferenceBanner::_refresh);
    // Comes before _discover(), so that a call already running is known and holds back the first
    // question.
    setCallService(calls);
    _discover();
}

ConferenceBanner::~ConferenceBanner() = default;

void ConferenceBanner::setCallService(CallService* calls) {
    if (_calls == calls)
        return;
    // Cuts all connections from the old service to this banner, so that its later signals no
    // longer arrive.
    if (_calls)
        disconnect(_calls.data(), nullptr, this, nullptr);
    _calls = calls;
    if (calls)
        connect(calls, &CallService::changed, this, &ConferenceBanner::_onCallChange);
    // Evaluated at once, without waiting for a signal. Replacing a service that was in a call by
    // none counts as the end of that call and leads to a new question.
    _onCallChange();
}

bool ConferenceBanner::_callActive() const { return _calls && _calls->reads().inCall(); }

QString ConferenceBanner::title() const { return _preview ? L::conferenceActive() : QString(); }

QString ConferenceBanner::subtitle() const {
    if (!_preview)
        return {};
    return _preview->full() ? L::conferenceFull() : L::conferenceSeats(_preview->occupied(), _preview->capacity());
}

void ConferenceBanner::_discover() {
    if (!grantsConferences(_session)) {
        // No connection, or one whose server does not answer: what was shown is no longer known.
        _discoveredOn = 0;
        // Makes an answer still under way outdated: it carries the older number, and _query()
        // drops it.
        ++_generation;
        if (_preview) {
            _preview.reset();
            _refresh();
        }
        return;
    }
    const quint64 connection = directRequests(_session).connectionSerial();
    if (_discoveredOn == connection)
        return; // one question per connection
    // Marked as asked even when a call holds the question back below. The end of the call sets the
    // mark to 0 again, so the question is then made up for.
    _discoveredOn = connection;
    const quint64 generation = ++_generation;
    // The old preview belongs to an earlier connection or to the time before a call, so it is
    // hidden until the new answer arrives.
    if (_preview) {
        _preview.reset();
        _refresh();
    }
    if (!_callActive())
        _query(generation); // not awaited: a failure only leaves the banner hidden
}

QCoro::Task<> ConferenceBanner::_query(quint64 generation) {
    const auto alive = _life.watch();
    try {
        auto asking = directRequests(_session).activeConference(_chatId);
        std::optional<v1::ConferencePreview> answer = co_await std::move(asking);
        // The order matters: members may be read only once the banner is known to exist.
        if (!alive || _generation != generation)
            co_return;
        _preview = std::move(answer);
        _refresh();
    } catch (const std::exception& e) {
        qCDebug(lcScreens) << "running conference not asked:" << e.what();
    }
}

void ConferenceBanner::_onCallChange() {
    const bool inCall = _callActive();
    // The service's signal can come without the call state having changed; only a real change from
    // in a call to not in one starts a new question.
    if (inCall != _inCall) {
        const bool ended = _inCall && !inCall;
        _inCall = inCall;
        if (ended) {
            // The call may have been this one: ask afresh.
            _discoveredOn = 0;
            _discover();
        }
    }
    _refresh();
}

void ConferenceBanner::_refresh() {
    // The preview is kept during a call and only hidden, and an answer without a conference hides
    // the row as well.
    const bool shown = _preview.has_value() && !_inCall;
    if (shown) {
        _title->setText(title());
        _subtitle->setText(subtitle());
        setAccessibleName(title() + QStringLiteral(". ") + subtitle());
    }
    setVisible(shown);
    // The periodic check lives exactly as long as the row is shown. Further refreshes while it is
    // visible, such as a language change, find it set and do not restart its interval.
    if (!shown) {
        _recheck.reset();
    } else if (!_recheck) {
        _recheck = core::Clock::I().periodic(recheckMs, [this] {
            // Uses the generation at the time of the tick, so the answer counts unless the
            // connection state changes while it is under way.
            if (grantsConferences(_session) && !_callActive())
                _query(_generation); // not awaited: a failure leaves what is shown
        });
    }
}

QCoro::Task<> ConferenceBanner::openAvailable() {
    const quint64 generation = _generation;
    // Further taps are ignored while one is being handled in the same generation, which includes
    // the time the opened preview is awaited. After a generation change a new tap is accepted.
    if (!directRequests(_session).hasConnection() || _openingGeneration == generation)
        co_return;
    _openingGeneration = generation;
    QPointer<QWidget> route = holdingPage(this);
    const bool hadRoute = !route.isNull();
    const auto alive = _life.watch();
    // Tells whether the tap still matters: same generation, no call, and the page that held the
    // banner is still on top. A banner that was on no navigator page skips the page test, but one
    // whose page has been destroyed fails it. It reads members, so `alive` has to be tested first.
    auto canShowPreview = [&] {
        const kit::Navigator* navigator = route ? kit::Navigator::of(route) : nullptr;
        const bool routeCurrent = !hadRoute || (route && navigator && navigator->isCurrent(route));
        return _generation == generation && routeCurrent && !_callActive();
    };
    try {
        auto asking = directRequests(_session).activeConference(_chatId);
        std::optional<v1::ConferencePreview> answer = co_await std::move(asking);
        if (alive && canShowPreview()) {
            _preview = answer;
            _refresh();
            Routes* routes = Routes::of(this);
            if (answer && routes) {
                auto previewing = routes->openConferencePreview(this, *answer);
                co_await std::move(previewing);
            }
        }
    } catch (...) {
        // A failure is reported only where the user still waits for the result; after leaving the
        // page or joining a call it passes silently.
        if (alive && canShowPreview())
            kit::SnackBarHost::of(this)->post(friendlyError(std::current_exception()));
    }
    // An older tap must not remove the mark of a newer one: if generation 4 ends while 5 is
    // opening, the mark stays 5.
    if (alive && _openingGeneration == generation)
        _openingGeneration.reset();
}

void ConferenceBanner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Painted from back to front: the background, the hover and press layer over it, and the
    // divider last so that neither covers it.
    p.fillRect(rect(), kit::theme().color(ColorRole::surfaceContainerLow));
    paintStateLayer(p);
    p.setPen(kit::theme().divider);
    p.drawLine(rect().bottomLeft(), rect().bottomRight());
}

} // namespace zuno
