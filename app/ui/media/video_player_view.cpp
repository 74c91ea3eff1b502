/*
 * Plays a local video by asking an MpvPlayer for images and painting the newest one on a child
 * surface, which shares a grid cell with the control strip and the error panel. A frameReady
 * signal leads to _render, which requests one image at a time, stores it in _frame and repaints
 * the surface. Clicks, keys and the wheel end in small commands such as skip, which change the
 * player and then call _refresh to copy its state into the widgets; the player's own change
 * signals do the same. Once _error is set, the panel replaces the picture. _player is null if it
 * could not be created, so these commands test it first.
 */
#include "ui/media/video_player_view.h"

#include "media/mpv_player.h"

#include "kit/icons.h"
#include "kit/idle_controls.h"
#include "kit/slider.h"
#include "kit/theme.h"
#include "l10n/texts_calls.h"
#include "l10n/texts_content.h"
#include "l10n/texts_conversation.h"
#include "l10n/texts_session.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>

namespace zuno {

namespace {

using std::chrono::microseconds;
using namespace std::chrono_literals;

constexpr auto kSkip = 10s;

// Minutes are taken modulo 60 and hours appear only from 3600 s on: 65 s gives "01:05", 3725 s
// gives "1:02:05". A negative time counts as zero.
QString clock(microseconds d) {
    const qint64 s = std::max<qint64>(0, d.count() / 1'000'000);
    const QString mmss = QStringLiteral("%1:%2").arg((s / 60) % 60, 2, 10, QLatin1Char('0')).arg(s % 60, 2, 10, QLatin1Char('0'));
    return s >= 3600 ? QStringLiteral("%1:").arg(s / 3600) + mmss : mmss;
}

// The picture itself: the newest frame, letterboxed by libmpv into the whole area.
class VideoSurface final : public QWidget {
public:
    explicit VideoSurface(VideoPlayerView& view) : QWidget(&view), _view(view) {
        setObjectName(QStringLiteral("videoSurface"));
        // Qt no longer clears the area before painting, so paintEvent has to cover the whole
        // rectangle itself; that is why it fills with black even when there is no frame yet.
        setAttribute(Qt::WA_OpaquePaintEvent);
        // The surface refuses focus and a press hands it to the view, because the keyboard
        // shortcuts live in the view's keyPressEvent.
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), Qt::black);
        const QImage frame = _view.frame();
        if (frame.isNull())
            return;
        // The frame is in device pixels, so its size is divided by its ratio to get widget units:
        // 1600x900 pixels at ratio 2 cover 800x450. Centring matters when the widget has been
        // resized and the frame still has the old size.
        QRectF target(QPointF(), QSizeF(frame.size()) / frame.devicePixelRatio());
        target.moveCenter(QRectF(rect()).center());
        p.drawImage(target, frame);
    }
    void mousePressEvent(QMouseEvent* e) override {
        // The first press of a double click decides its direction.
        _forward = e->position().x() >= width() / 2.0;
        _view.setFocus(Qt::MouseFocusReason);
    }
    // Qt sends a double click as press, release, double click, release. The first release toggles
    // playback, and _doubled makes the last one do nothing but clear the flag; otherwise a skip
    // would also leave the video toggled.
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton || _doubled) {
            _doubled = false;
            return;
        }
        _view.togglePlay();
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton)
            return;
        _doubled = true;
        _view.togglePlay(); // undoes the first click's toggle
        // Uses the side stored by the first press, since the second press arrives here and not in
        // mousePressEvent. In a surface 800 wide, x = 400 already counts as the right half.
        _view.skip(_forward);
    }

private:
    VideoPlayerView& _view;
    bool _forward = false;
    bool _doubled = false;
};

// Plain text format keeps Qt from reading markup in the text, which matters for the error detail
// because it comes from outside this view. Callers choose the opacity through alpha, from 0 to 1.
QLabel* whiteLabel(const QString& text, int pixelSize, int weight, double alpha, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    QFont f = label->font();
    f.setPixelSize(pixelSize);
    f.setWeight(QFont::Weight(weight));
    label->setFont(f);
    QPalette pal = label->palette();
    QColor white(Qt::white);
    white.setAlphaF(alpha);
    pal.setColor(QPalette::WindowText, white);
    label->setPalette(pal);
    return label;
}

// White glyphs on the dark strip, whatever the theme.
void setWhiteIcon(QToolButton* button, const QString& icon) { button->setIcon(kit::icon(icon, Qt::white, 24)); }

QToolButton* whiteButton(const QString& icon, const QString& tip, const QString& name, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setAutoRaise(true);
    button->setFixedSize(40, 40);
    button->setIconSize(QSize(24, 24));
    button->setCursor(Qt::PointingHandCursor);
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    setWhiteIcon(button, icon);
    return button;
}

} // namespace

VideoPlayerView::VideoPlayerView(const QString& localFile, OpenWithSystem openWithSystem, QWidget* parent)
    : QWidget(parent), _file(localFile) {
    setObjectName(QStringLiteral("videoPlayerView"));
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);

    auto* inner = new QWidget;
    auto* grid = new QGridLayout(inner);
    grid->setContentsMargins(0, 0, 0, 0);
    // The view is passed as a reference and not looked up through the parent, because adding the
    // surface to the grid makes inner its parent.
    _surface = new VideoSurface(*this);
    grid->addWidget(_surface, 0, 0);

    // The unavailable panel.
    _errorPanel = new QWidget(inner);
    _errorPanel->setObjectName(QStringLiteral("videoUnavailable"));
    auto* panel = new QVBoxLayout(_errorPanel);
    panel->setContentsMargins(24, 24, 24, 24);
    panel->addStretch(1);
    auto* icon = new kit::IconView(QStringLiteral("videocam_off"), 46, _errorPanel);
    QColor faint(Qt::white);
    faint.setAlphaF(0.5);
    icon->setColor(faint);
    panel->addWidget(icon, 0, Qt::AlignHCenter);
    panel->addWidget(whiteLabel(L::videoIsTemporarilyUnavailable(), 16, QFont::DemiBold, 1.0, _errorPanel));
    _errorDetail = whiteLabel(QString(), 11, QFont::Normal, 0.7, _errorPanel);
    // Limits a long error message to the height of three lines. The metrics are read after
    // whiteLabel has set the 11 pixel font, so they fit the text shown.
    _errorDetail->setMaximumHeight(_errorDetail->fontMetrics().lineSpacing() * 3);
    panel->addWidget(_errorDetail);
    // An empty function means the host offers no such action, and then no button is made.
    // Otherwise the function moves into the click handler, which keeps it alive as long as the
    // connection.
    if (openWithSystem) {
        auto* open = new QPushButton(kit::icon(QStringLiteral("open_in_new"), Qt::white, 18), L::openWithTheSystem(),
                                     _errorPanel);
        open->setObjectName(QStringLiteral("videoOpenWithSystem"));
        open->setProperty("kitButton", QStringLiteral("filled"));
        connect(open, &QPushButton::clicked, this,
                [this, openWithSystem = std::move(openWithSystem)] { openWithSystem(this, _file); });
        panel->addWidget(open, 0, Qt::AlignHCenter);
    }
    panel->addStretch(1);
    _errorPanel->hide();
    // Same cell as the surface, so the two overlap; the panel stays hidden until _showError swaps
    // them.
    grid->addWidget(_errorPanel, 0, 0);

    // The control strip: seek bar over play, volume, time, full screen.
    auto* strip = new QWidget;
    strip->setObjectName(QStringLiteral("videoControls"));
    strip->setAutoFillBackground(true);
    QPalette dim = strip->palette();
    dim.setColor(QPalette::Window, QColor(0, 0, 0, int(0.54 * 255)));
    strip->setPalette(dim);
    auto* column = new QVBoxLayout(strip);
    column->setContentsMargins(12, 4, 12, 4);
    column->setSpacing(0);
    _seek = new kit::Slider(strip);
    _seek->setObjectName(QStringLiteral("videoSeek"));
    // An empty range until the duration is known; _refresh sets the real one, in milliseconds.
    _seek->setRange(0, 0);
    column->addWidget(_seek);
    auto* row = new QHBoxLayout;
    row->setSpacing(4);
    _play = whiteButton(QStringLiteral("play_arrow"), L::playAudio(), QStringLiteral("videoPlayPause"), strip);
    _volume = whiteButton(QStringLiteral("volume_up"), L::volume(), QStringLiteral("videoVolume"), strip);
    _time = whiteLabel(QStringLiteral("00:00 / 00:00"), 12, QFont::Normal, 0.9, strip);
    _time->setObjectName(QStringLiteral("videoTime"));
    _time->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    _full = whiteButton(QStringLiteral("fullscreen"), L::fullScreen(), QStringLiteral("videoFullScreen"), strip);
    row->addWidget(_play);
    row->addWidget(_volume);
    row->addWidget(_time, 1);
    row->addWidget(_full);
    column->addLayout(row);
    _strip = new kit::IdleToolbar(strip, inner);
    grid->addWidget(_strip, 0, 0, Qt::AlignBottom);

    _idle = new kit::IdleControls(inner, false, this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(_idle);

    connect(_play, &QAbstractButton::clicked, this, &VideoPlayerView::togglePlay);
    connect(_full, &QAbstractButton::clicked, this, &VideoPlayerView::toggleFullscreen);
    connect(_volume, &QAbstractButton::clicked, this, [this] {
        // Mute and back: the volume before is kept by the player's own value.
        static constexpr int kMuted = 0;
        _player->setVolume(_player->volume() == kMuted ? 100 : kMuted);
        _refresh();
    });
    // While the handle is held, _refresh leaves the slider alone, so playback does not pull it
    // from under the pointer. The player seeks once, on release.
    connect(_seek, &QAbstractSlider::sliderPressed, this, [this] { _seeking = true; });
    connect(_seek, &QAbstractSlider::sliderReleased, this, [this] {
        _seeking = false;
        _player->seek(std::chrono::milliseconds(_seek->value()));
    });
    // Covers moves made without dragging, such as arrow keys and page steps. Qt emits this signal
    // after updating sliderPosition but before value, so value() would still give the old place.
    // SliderMove is left out because a drag is handled on release.
    connect(_seek, &QAbstractSlider::actionTriggered, this, [this](int action) {
        if (action != QAbstractSlider::SliderMove && !_seeking)
            _player->seek(std::chrono::milliseconds(_seek->sliderPosition()));
    });

    // A failed creation is turned into the error panel instead of leaving the constructor as an
    // exception. The early return then skips the connections and open, which need a player.
    try {
        _player = new MpvPlayer(MpvPlayer::Output::video, this);
    } catch (const std::exception&) {
        _player = nullptr;
    }
    if (!_player) {
        _showError(QStringLiteral("mpv: cannot create a player"));
        return;
    }
    // The signals are connected before open(), so that an error or a first frame reported early is
    // not missed.
    connect(_player, &MpvPlayer::errorOccurred, this, &VideoPlayerView::_showError);
    connect(_player, &MpvPlayer::playingChanged, this, [this] { _refresh(); });
    connect(_player, &MpvPlayer::positionChanged, this, [this] { _refresh(); });
    connect(_player, &MpvPlayer::durationChanged, this, [this] { _refresh(); });
    connect(_player, &MpvPlayer::frameReady, this, &VideoPlayerView::_render);
    _player->setOption("hwdec", "no"); // software decoding: a driver fault cannot take the app down
    _player->open(localFile);
    _refresh();
}

// The window belongs to the host and can outlive the view, so full screen that was entered here is
// undone here; otherwise the host would stay full screen with the player gone.
VideoPlayerView::~VideoPlayerView() {
    if (_fullscreenOn && window())
        window()->showNormal();
}

QRect VideoPlayerView::_videoRect() const { return _surface->rect(); }

// Requests one image at the surface's size in device pixels: 800x450 at ratio 1.5 asks for
// 1200x675. _frameWanted allows one request at a time, so frames that come faster than they can be
// rendered do not pile up. An empty surface asks for nothing.
void VideoPlayerView::_render() {
    if (!_player || _frameWanted)
        return;
    const qreal dpr = devicePixelRatioF();
    const QSize size = (QSizeF(_surface->size()) * dpr).toSize();
    if (size.isEmpty())
        return;
    _frameWanted = true;
    QPointer<VideoPlayerView> self(this);
    // The result arrives later, with the view as context, and the QPointer covers a view that is
    // gone by then. The ratio is captured with the request, because the image must be labelled
    // with the ratio its size was computed from, even if the window has since moved to another
    // screen.
    _player->renderFrame(size).then(this, [self, dpr](QImage image) {
        if (!self)
            return;
        // Cleared before the null test: a failed render must still let the next request through.
        // In that case the previous frame stays on screen.
        self->_frameWanted = false;
        if (image.isNull())
            return;
        image.setDevicePixelRatio(dpr);
        self->_frame = std::move(image);
        self->_surface->update();
        // _reported makes opened() fire for the first usable frame only, and not at all once an
        // error has been shown.
        if (!self->_reported && !self->_error) {
            self->_reported = true;
            Q_EMIT self->opened();
        }
    });
}

// The one place that brings buttons, slider and time label in line with the player. It only reads
// from the player, so calling it again does no harm, and a method that changes the player can
// simply end with it.
void VideoPlayerView::_refresh() {
    if (!_player)
        return;
    const bool playing = _player->playing();
    setWhiteIcon(_play, playing ? QStringLiteral("pause") : QStringLiteral("play_arrow"));
    _play->setToolTip(playing ? L::pause() : L::playAudio());
    setWhiteIcon(_full, _fullscreenOn ? QStringLiteral("fullscreen_exit") : QStringLiteral("fullscreen"));
    _full->setToolTip(_fullscreenOn ? L::exitFullScreen() : L::fullScreen());
    setWhiteIcon(_volume, _player->volume() == 0 ? QStringLiteral("volume_off") : QStringLiteral("volume_up"));
    // The player counts in microseconds and the slider in milliseconds, as an int. The values are
    // cut at INT_MAX, about 24.8 days, before the cast so that they cannot overflow.
    const qint64 total = _player->duration().count() / 1000;
    const qint64 at = _player->position().count() / 1000;
    if (!_seeking) {
        // Signals are blocked so that following the playback does not look like a change made by
        // the user. The range goes before the value, because setValue clamps to it: with the
        // initial range 0 to 0 any position would become 0.
        _seek->blockSignals(true);
        _seek->setRange(0, int(std::min<qint64>(total, INT_MAX)));
        _seek->setValue(int(std::min<qint64>(at, INT_MAX)));
        _seek->blockSignals(false);
    }
    _time->setText(clock(_player->position()) + QStringLiteral(" / ") + clock(_player->duration()));
    // The bars hide only while the video plays.
    _idle->setHidingEnabled(_player->loaded() && playing && !_error);
}

// Having a value is what marks the error, so even an empty text counts as one. From then on
// togglePlay returns at once and the controls are no longer allowed to hide.
void VideoPlayerView::_showError(const QString& text) {
    _error = text;
    _errorDetail->setText(text);
    _surface->hide();
    _strip->hide();
    _errorPanel->show();
    if (_idle)
        _idle->setHidingEnabled(false);
}

void VideoPlayerView::togglePlay() {
    if (!_player || _error)
        return;
    // The current playing state is the wanted paused state: playing gives true and pauses, paused
    // gives false and resumes.
    _player->setPaused(_player->playing());
    _refresh();
}

// The volume stays within 0 to 100, so a step of 5 from 98 ends at 100.
void VideoPlayerView::adjustVolume(int delta) {
    if (!_player)
        return;
    _player->setVolume(std::clamp(_player->volume() + delta, 0, 100));
    _refresh();
}

void VideoPlayerView::toggleFullscreen() {
    QWidget* w = window();
    if (!w)
        return;
    if (_fullscreenOn)
        w->showNormal();
    else
        w->showFullScreen();
    _fullscreenOn = !_fullscreenOn;
    _refresh();
}

void VideoPlayerView::skip(bool forward) {
    if (!_player)
        return;
    const microseconds total = _player->duration();
    // Without a known duration there is no end to clamp to, so the skip is dropped. Past this test
    // the upper bound is above zero, as std::clamp requires.
    if (total <= microseconds(0))
        return;
    const microseconds step = std::chrono::duration_cast<microseconds>(kSkip);
    // Skips stop at the ends: back from 4 s lands on 0, forward from 55 s in a 60 s video lands on
    // 60 s.
    const microseconds target = std::clamp(_player->position() + (forward ? step : -step), microseconds(0), total);
    _player->seek(target);
    _refresh();
}

void VideoPlayerView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
}

void VideoPlayerView::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    _render(); // the current frame at the new size
}

// A case that breaks has handled the key and accepts the event at the end; one that returns has
// given it to QWidget, which ignores it so that a parent can use it.
void VideoPlayerView::keyPressEvent(QKeyEvent* e) {
    switch (e->key()) {
    case Qt::Key_F: toggleFullscreen(); break;
    case Qt::Key_Escape:
        if (!_fullscreenOn) {
            QWidget::keyPressEvent(e); // the page's own Escape
            return;
        }
        toggleFullscreen();
        break;
    case Qt::Key_Space:
        // Holding the space bar toggles once. The repeats are still accepted, so they do not reach
        // the parent.
        if (!e->isAutoRepeat())
            togglePlay();
        break;
    case Qt::Key_MediaPlay:
        if (_player)
            _player->setPaused(false);
        break;
    case Qt::Key_MediaPause:
        if (_player)
            _player->setPaused(true);
        break;
    case Qt::Key_MediaTogglePlayPause: togglePlay(); break;
    case Qt::Key_Up: adjustVolume(5); break;
    case Qt::Key_Down: adjustVolume(-5); break;
    case Qt::Key_Left:
    case Qt::Key_J: skip(false); break;
    case Qt::Key_Right:
    case Qt::Key_I: skip(true); break;
    default: QWidget::keyPressEvent(e); return;
    }
    e->accept();
}

void VideoPlayerView::wheelEvent(QWheelEvent* e) {
    const int dy = e->angleDelta().y();
    // A purely horizontal scroll is left to the parent. Otherwise the sign alone counts: one event
    // changes the volume by 5, however large its delta.
    if (dy == 0) {
        e->ignore();
        return;
    }
    adjustVolume(dy > 0 ? 5 : -5);
    e->accept();
}

bool VideoPlayerView::eventFilter(QObject* watched, QEvent* e) { return QWidget::eventFilter(watched, e); }

} // namespace zuno
