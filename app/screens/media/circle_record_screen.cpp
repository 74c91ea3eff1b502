/*
 * Draws a full-window page over a circle recorder and passes the user's actions on to it. open()
 * pushes the page on the outermost navigator and waits for the result. The recorded time and the
 * paused state are not stored here: refresh() reads them through the callbacks on each tick, on a
 * theme change and after a pause or a flip, and then lets _place() position the widgets by hand.
 * send() and cancel() wait for the recorder, check that the page still exists and end in _close().
 * The recorder is held by reference, so it has to outlive the page.
 */
#include "screens/media/circle_record_screen.h"

#include "core/logging.h"
#include "kit/navigator.h"
#include "kit/progress_ring.h"
#include "kit/snack_bar.h"
#include "kit/theme.h"
#include "l10n/texts_conversation.h"
#include "l10n/texts_home.h"
#include "l10n/texts_media.h"
#include "media/circle_recorder.h"
#include "screens/conversation/record_pill.h"
#include "screens/media/round_button.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>

namespace zuno {

namespace {

constexpr int kPreviewSide = 320;
constexpr int kMargin = 16;
constexpr int kSendSide = 64;
constexpr int kSideButton = 48;
constexpr int kStatusHeight = 48;
// One tick for each tenth of a second, the smallest unit that circleClockText() shows.
constexpr qint64 kTickMs = 100;
constexpr qint64 kCoverMs = 350;

const QColor kTranslucentWhite(255, 255, 255, 46);

// The recording dot: the error colour while recording, muted while paused.
class Dot final : public QWidget {
public:
    explicit Dot(QWidget* parent) : QWidget(parent) { setFixedSize(10, 10); }
    void setColor(const QColor& c) {
        _color = c;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(_color);
        p.drawEllipse(rect());
    }

private:
    QColor _color;
};

// The translucent rounded bar behind the clock and "Cancel".
class StatusBar final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 30));
        // A radius of half the height makes the ends half circles: 24 at a height of 48.
        p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    }
};

// Climbs from the nearest navigator to the one around it until none is left, so that the page
// covers the whole window and not just an inner pane. Gives null when the context has no navigator
// at all.
kit::Navigator* outermostNavigator(const QWidget* context) {
    kit::Navigator* found = kit::Navigator::of(context);
    while (found && found->parentWidget()) {
        // The search starts at the parent, so that it cannot find the same navigator again and
        // loop forever.
        kit::Navigator* above = kit::Navigator::of(found->parentWidget());
        if (!above)
            break;
        found = above;
    }
    return found;
}

} // namespace

QString circleClockText(qint64 ms) {
    // Negative times show as zero. Tenths are cut, not rounded: 65430 ms is 1 minute, 5 seconds
    // and 430 / 100 = 4 tenths, so 01:05,4, and 59990 ms still reads 00:59,9.
    ms = std::max<qint64>(ms, 0);
    return QStringLiteral("%1:%2,%3")
        .arg(ms / 60000, 2, 10, QLatin1Char('0'))
        .arg((ms / 1000) % 60, 2, 10, QLatin1Char('0'))
        .arg((ms % 1000) / 100);
}

CircleRecordScreen::CircleRecordScreen(CircleRecorder& recorder, Callbacks callbacks, QString sendLabel,
                                       QWidget* parent)
    : QWidget(parent), _recorder(recorder), _callbacks(std::move(callbacks)), _sendLabel(std::move(sendLabel)) {
    setObjectName(QStringLiteral("circleRecordScreen"));
    // Tells Qt that paintEvent() covers every pixel, so nothing is erased beforehand. The black
    // fill there must stay, or old pixels would show through.
    setAttribute(Qt::WA_OpaquePaintEvent);

    _preview = new CirclePreview(kPreviewSide, this);
    _preview->setObjectName(QStringLiteral("circlePreview"));
    _preview->setRecorder(&_recorder);

    _cover = new QWidget(this);
    _cover->setObjectName(QStringLiteral("flipCover"));
    // Clicks pass through the cover, so the buttons under it keep working while it is shown.
    _cover->setAttribute(Qt::WA_TransparentForMouseEvents);
    _cover->setAutoFillBackground(true);
    QPalette black = _cover->palette();
    black.setColor(QPalette::Window, Qt::black);
    _cover->setPalette(black);
    _cover->hide();

    auto* flip = new RoundIconButton(QStringLiteral("cameraswitch"), kSideButton, 24, this);
    flip->setObjectName(QStringLiteral("circleFlip"));
    flip->setLook(QStringLiteral("cameraswitch"), kTranslucentWhite, Qt::white);
    connect(flip, &QToolButton::clicked, this, [this] { this->flip(); });
    _flip = flip;

    auto* pause = new RoundIconButton(QStringLiteral("pause"), kSideButton, 24, this);
    pause->setObjectName(QStringLiteral("circlePause"));
    connect(pause, &QToolButton::clicked, this, [this] { togglePause(); });
    _pause = pause;

    _status = new StatusBar(this);
    _status->setObjectName(QStringLiteral("circleStatus"));
    auto* row = new QHBoxLayout(_status);
    row->setContentsMargins(18, 0, 8, 0);
    row->setSpacing(10);
    auto* dot = new Dot(_status);
    _dot = dot;
    row->addWidget(dot);
    _clock = new QLabel(_status);
    _clock->setObjectName(QStringLiteral("circleClock"));
    _clock->setTextFormat(Qt::PlainText);
    QFont clockFont = kit::theme().font(kit::TextStyle::titleMedium);
    clockFont.setStyleHint(QFont::Monospace); // steady digits while the clock runs
    _clock->setFont(clockFont);
    QPalette white = _clock->palette();
    white.setColor(QPalette::WindowText, Qt::white);
    _clock->setPalette(white);
    row->addWidget(_clock);
    row->addStretch(1);
    _cancel = new QToolButton(_status);
    _cancel->setObjectName(QStringLiteral("circleCancel"));
    _cancel->setCursor(Qt::PointingHandCursor);
    _cancel->setAutoRaise(true);
    _cancel->setFont(kit::theme().font(kit::TextStyle::labelLarge));
    _cancel->setStyleSheet(QStringLiteral("QToolButton { color: white; padding: 6px 12px; border: none; "
                                          "border-radius: 16px; } QToolButton:hover { background: #22FFFFFF; } "
                                          "QToolButton:disabled { color: #66FFFFFF; }"));
    connect(_cancel, &QToolButton::clicked, this, [this] { cancel(); });
    row->addWidget(_cancel);

    auto* send = new RoundIconButton(QStringLiteral("arrow_upward"), kSendSide, 30, this);
    send->setObjectName(QStringLiteral("circleSend"));
    send->setAccessibleName(_sendLabel);
    send->setToolTip(_sendLabel);
    connect(send, &QToolButton::clicked, this, [this] { this->send(); });
    _send = send;

    // refresh() uses all the widgets above, so the tick, the signals and the first call come after
    // they are built.
    _tick = core::Clock::I().periodic(kTickMs, [this] { refresh(); });
    connect(&_recorder, &CircleRecorder::previewEpochChanged, this, [this] { _onEpochBump(); });
    connect(&kit::ThemeNotifier::I(), &kit::ThemeNotifier::changed, this, [this] { refresh(); });
    refresh();
}

QCoro::Task<std::optional<CircleRecordResult>> CircleRecordScreen::open(QWidget* context, CircleRecorder& recorder) {
    kit::Navigator* nav = outermostNavigator(context);
    if (!nav) {
        qCWarning(lcScreens) << "circle page: no navigator to open on";
        co_return std::nullopt;
    }
    Callbacks callbacks;
    // The callbacks outlast the recorder: once it is deleted, the time reads 0 and the page counts
    // as not paused.
    QPointer<CircleRecorder> watched(&recorder);
    callbacks.elapsedMs = [watched] { return watched ? watched->elapsedMs() : qint64(0); };
    callbacks.paused = [watched] { return watched && watched->isPaused(); };
    callbacks.flipOffered = callbacks.paused; // the recorder only switches while paused
    auto pushing = nav->push<CircleRecordResult>(new CircleRecordScreen(recorder, callbacks, L::sendAVideoMessage()));
    co_return co_await std::move(pushing);
}

// A callback that is not set counts as zero time, not paused and no switching offered.
void CircleRecordScreen::refresh() {
    const kit::Theme& theme = kit::theme();
    const bool paused = _callbacks.paused && _callbacks.paused();
    const bool flipOffered = _callbacks.flipOffered && _callbacks.flipOffered();
    _clock->setText(circleClockText(_callbacks.elapsedMs ? _callbacks.elapsedMs() : 0));
    // The member is a plain QWidget because Dot is local to this source file. The cast holds as
    // long as the constructor puts a Dot there.
    static_cast<Dot*>(_dot)->setColor(paused ? QColor(255, 255, 255, 110) : theme.color(kit::ColorRole::error));
    _flip->setVisible(flipOffered);
    _flip->setToolTip(L::switchCamera());
    _flip->setAccessibleName(_flip->toolTip());
    auto* pause = static_cast<RoundIconButton*>(_pause);
    pause->setLook(paused ? QStringLiteral("play_arrow") : QStringLiteral("pause"), kTranslucentWhite, Qt::white);
    pause->setToolTip(paused ? L::actionContinue() : L::pause());
    pause->setAccessibleName(pause->toolTip());
    _cancel->setText(L::cancel());
    _cancel->setEnabled(!_sending);
    auto* send = static_cast<RoundIconButton*>(_send);
    send->setLook(QStringLiteral("arrow_upward"), theme.color(kit::ColorRole::primary), Qt::white);
    send->setBusy(_sending, 26, 2.4);
    send->setEnabled(!_sending);
    // Has to follow the visibility change above, because hidden buttons get no place in the
    // column.
    _place();
}

void CircleRecordScreen::_place() {
    const QRect area = rect();
    _preview->move(area.center().x() - kPreviewSide / 2, area.center().y() - kPreviewSide / 2);
    _cover->setGeometry(area);
    // right() is the last pixel inside, one less than the width, hence the + 1. In a page 400 wide
    // the button starts at 399 - 16 - 64 + 1 = 320 and ends 16 before the edge.
    const int sendX = area.right() - kMargin - kSendSide + 1;
    const int sendY = area.bottom() - kMargin - kSendSide + 1;
    _send->move(sendX, sendY);
    int y = sendY - kMargin;
    // Centres the 48 wide buttons over the 64 wide send button, 8 further right.
    const int sideX = sendX + (kSendSide - kSideButton) / 2;
    // Bottom-up, so the pause button sits right above send and switch above it.
    for (QToolButton* b : {_pause, _flip}) {
        // Asks whether the button would show once the page does, so the placing also works before
        // the page is first shown. With sendY at 700, pause goes to 684 - 48 = 636 and switch to
        // 636 - 12 - 48 = 576; a hidden button leaves no gap.
        if (!b->isVisibleTo(this))
            continue;
        y -= kSideButton;
        b->move(sideX, y);
        y -= 12;
    }
    // Runs from the left margin to one margin before send: 320 - 32 = 288 in a page 400 wide. A
    // very narrow page gives 0 instead of a negative width.
    const int statusWidth = std::max(0, sendX - kMargin - kMargin);
    _status->setGeometry(kMargin, sendY + (kSendSide - kStatusHeight) / 2, statusWidth, kStatusHeight);
    _cover->raise();
}

void CircleRecordScreen::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    _place();
}

void CircleRecordScreen::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
}

void CircleRecordScreen::_onEpochBump() {
    // The preview jumps while the camera reopens; a black cover hides it.
    _coverShown = true;
    _cover->show();
    _cover->raise();
    // The cover leaves after a fixed 350 ms, not on a sign that the camera is back.
    _coverTimer = core::Clock::I().singleShot(kCoverMs, [this] {
        _coverShown = false;
        _cover->hide();
    });
}

// Asks for the current state instead of keeping a flag here, so the button cannot drift from the
// recorder. Nothing is awaited, so the work is done when the call returns.
QCoro::Task<> CircleRecordScreen::togglePause() {
    if (_callbacks.paused && _callbacks.paused())
        _recorder.resume();
    else
        _recorder.pause();
    refresh();
    co_return;
}

// The cover is not shown from here: it comes with the recorder's previewEpochChanged signal. The
// page may close during the switch, hence the token.
QCoro::Task<> CircleRecordScreen::flip() {
    const auto alive = _life.watch();
    auto flipping = _recorder.flipCamera();
    co_await std::move(flipping);
    if (alive)
        refresh();
}

QCoro::Task<> CircleRecordScreen::cancel() {
    // Once sending has begun, the recording that is being finished can no longer be thrown away.
    if (_sending)
        co_return;
    const auto alive = _life.watch();
    auto cancelling = _recorder.cancel();
    co_await std::move(cancelling);
    if (alive)
        _close(std::nullopt);
}

QCoro::Task<> CircleRecordScreen::send() {
    if (_sending)
        co_return;
    // Set before the first wait, so that a second click finds it. It is never cleared, because
    // each way out below closes the page or finds it already gone.
    _sending = true;
    refresh();
    const auto alive = _life.watch();
    // Read before stop(), so the result does not depend on what the recorder reports once it has
    // ended.
    const qint64 elapsed = _callbacks.elapsedMs ? _callbacks.elapsedMs() : 0;
    std::optional<QString> path;
    std::optional<QString> failure;
    try {
        auto stopping = _recorder.stop();
        path = co_await std::move(stopping);
    } catch (const std::exception& e) {
        // The text is copied because the exception ends with this block, and the page may only be
        // touched after the check below.
        failure = QString::fromUtf8(e.what());
    }
    if (!alive)
        co_return;
    if (failure) {
        qCWarning(lcScreens) << "circle page: the recording did not finish";
        // The host is looked up from this page, so the message is posted before the page closes.
        kit::SnackBarHost::of(this)->post(L::couldNotFinishTheRecordingE(*failure));
        _close(std::nullopt);
        co_return;
    }
    // A recorder that ends without a file and without an error closes the page quietly, as if
    // cancelled.
    if (!path) {
        _close(std::nullopt);
        co_return;
    }
    _close(CircleRecordResult{*path, elapsed});
}

// Does nothing when the page is on no navigator. A result travels as a CircleRecordResult inside
// the any, the type that open() pushed the page with.
void CircleRecordScreen::_close(std::optional<CircleRecordResult> result) {
    kit::Navigator* nav = kit::Navigator::of(this);
    if (!nav)
        return;
    if (result)
        nav->popPage(this, std::any(*result));
    else
        nav->popPage(this);
}

} // namespace zuno
