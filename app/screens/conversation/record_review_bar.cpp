// The review bar of a finished capture and the player of a voice message.
#include "screens/conversation/record_review_bar.h"

#include "kit/buttons.h"
#include "kit/icons.h"
#include "kit/progress_ring.h"
#include "kit/slider.h"
#include "kit/theme.h"
#include "l10n/texts_accessibility.h"
#include "l10n/texts_conversation.h"
#include "l10n/texts_home.h"
#include "l10n/texts_media.h"
#include "l10n/texts_session.h"
#include "screens/conversation/recording_controls.h"
#include "screens/conversation/recording_platform.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

namespace zuno {

namespace {

// Part seconds are dropped: 1999 ms read as 00:01. With ofTheHour the minutes start again after
// 59, so 3725000 ms give 02:05 instead of 62:05.
QString minutesSeconds(qint64 ms, bool ofTheHour) {
    const qint64 seconds = ms / 1000;
    const qint64 minutes = ofTheHour ? (seconds / 60) % 60 : seconds / 60;
    return QStringLiteral("%1:%2").arg(minutes, 2, 10, QLatin1Char('0')).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// The round play button of the player; a ring while the first play starts.
class PlayButton : public QToolButton {
public:
    explicit PlayButton(QWidget* parent) : QToolButton(parent) {
        setObjectName(QStringLiteral("voiceReviewPlay"));
        setFixedSize(44, 44);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
    }
    void setLook(bool playing, bool loading) {
        _playing = playing;
        _loading = loading;
        // While loading the button takes no clicks, so a second press cannot enter toggle() during
        // the first start.
        setEnabled(!loading);
        setAccessibleName(playing ? L::pause() : L::play());
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const kit::Theme& theme = kit::theme();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(theme.color(kit::ColorRole::primary));
        p.drawEllipse(QRectF(4, 4, 36, 36));
        const QColor on = theme.color(kit::ColorRole::onPrimary);
        if (_loading) {
            p.setPen(QPen(on, 2, Qt::SolidLine, Qt::RoundCap));
            // Qt counts arcs in sixteenths of a degree, and a negative span runs clockwise: from
            // the top through 270 degrees to the left side, leaving one quarter open.
            p.drawArc(QRectF(14, 14, 16, 16), 90 * 16, -270 * 16);
            return;
        }
        const QPixmap glyph = kit::iconPixmap(_playing ? QStringLiteral("pause") : QStringLiteral("play_arrow"), on, 22,
                                              devicePixelRatioF());
        p.drawPixmap(QRectF(11, 11, 22, 22), glyph, glyph.rect());
    }

private:
    bool _playing = false;
    bool _loading = false;
};

// A picture in a circle (the photo, the circle's thumbnail) with an optional play mark.
class RoundPicture : public QWidget {
public:
    explicit RoundPicture(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("reviewPicture"));
        setFixedSize(40, 40);
    }
    // A null image is allowed and gives a plain filled circle, on which the play mark can still be
    // drawn.
    void setPicture(const QImage& image, bool playMark) {
        _image = image;
        _playMark = playMark;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const kit::Theme& theme = kit::theme();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath circle;
        circle.addEllipse(QRectF(rect()));
        p.setClipPath(circle);
        if (_image.isNull()) {
            p.fillRect(rect(), theme.color(kit::ColorRole::surfaceContainerHighest));
        } else {
            // Fills the circle and cuts the overhang: an 80 by 60 image becomes 53 by 40 and is
            // drawn from x = -6.
            const QSize s = _image.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
            p.drawImage(QRect((width() - s.width()) / 2, (height() - s.height()) / 2, s.width(), s.height()), _image);
        }
        if (!_playMark)
            return;
        // On a picture the mark is white, with a dark copy one pixel lower so that it stands out
        // on bright images. The empty circle takes the primary colour and needs no shadow.
        const QColor mark = _image.isNull() ? theme.color(kit::ColorRole::primary) : QColor(Qt::white);
        if (!_image.isNull()) {
            const QPixmap shadow = kit::iconPixmap(QStringLiteral("play_arrow"), QColor(0, 0, 0, 110), 24, devicePixelRatioF());
            p.drawPixmap(QRectF(8, 9, 24, 24), shadow, shadow.rect());
        }
        const QPixmap glyph = kit::iconPixmap(QStringLiteral("play_arrow"), mark, 24, devicePixelRatioF());
        p.drawPixmap(QRectF(8, 8, 24, 24), glyph, glyph.rect());
    }

private:
    QImage _image;
    bool _playMark = false;
};

// The send button of the bar: a 44-pixel primary circle with an upward arrow.
class ReviewSend : public QToolButton {
public:
    explicit ReviewSend(QWidget* parent) : QToolButton(parent) {
        setObjectName(QStringLiteral("reviewSend"));
        setFixedSize(44, 44);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        QColor fill = kit::theme().color(kit::ColorRole::primary);
        if (underMouse() || isDown())
            fill = fill.lighter(isDown() ? 120 : 110);
        p.setBrush(fill);
        p.drawEllipse(rect());
        const QPixmap glyph = kit::iconPixmap(QStringLiteral("arrow_upward"), Qt::white, 24, devicePixelRatioF());
        p.drawPixmap(QRectF(10, 10, 24, 24), glyph, glyph.rect());
    }
};

} // namespace

// ---- the voice player ----

VoiceReviewPlayer::VoiceReviewPlayer(QString path, int durationMs, QWidget* parent)
    : QWidget(parent), _path(std::move(path)), _durationMs(durationMs) {
    // Only the widgets are made here. The playback object waits for the first press in toggle(),
    // so a message that is sent unheard opens no player.
    setObjectName(QStringLiteral("voiceReviewPlayer"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _title = new QLabel(this);
    _title->setObjectName(QStringLiteral("voiceReviewTitle"));
    _title->setTextFormat(Qt::PlainText);
    kit::setTextStyle(_title, kit::TextStyle::bodySmall);
    column->addWidget(_title);
    auto* row = new QHBoxLayout;
    row->setSpacing(4);
    auto* play = new PlayButton(this);
    connect(play, &QToolButton::clicked, this, [this] { toggle(); });
    _play = play;
    row->addWidget(play);
    _slider = new kit::Slider(this);
    _slider->setObjectName(QStringLiteral("voiceReviewSlider"));
    // The slider counts thousandths of the length, whatever the message's duration: 250 means a
    // quarter. _refresh() uses the same scale in the other direction.
    _slider->setRange(0, 1000);
    _slider->setMinimumWidth(60);
    // sliderMoved comes from the user's drag and not from setValue(), so the progress written by
    // _refresh() does not turn into a seek.
    connect(_slider, &QAbstractSlider::sliderMoved, this, [this](int v) { seekFraction(v / 1000.0); });
    row->addWidget(_slider, 1);
    _time = new QLabel(this);
    _time->setObjectName(QStringLiteral("voiceReviewTime"));
    _time->setTextFormat(Qt::PlainText);
    kit::setTextStyle(_time, kit::TextStyle::labelSmall);
    row->addWidget(_time);
    column->addLayout(row);
    _errorLabel = new QLabel(this);
    _errorLabel->setObjectName(QStringLiteral("voiceReviewError"));
    _errorLabel->setTextFormat(Qt::PlainText);
    kit::setTextColor(_errorLabel, kit::ColorRole::error);
    QFont small = _errorLabel->font();
    small.setPixelSize(11);
    _errorLabel->setFont(small);
    column->addWidget(_errorLabel);
    // Comes last because it writes to the button, the slider and the labels, which must exist by
    // then.
    _refresh();
}

VoiceReviewPlayer::~VoiceReviewPlayer() {
    // The player is a member and is destroyed before the QObject base would drop the connections.
    // Cutting them first keeps a signal sent during its teardown from reaching handlers that use
    // widgets and fields.
    if (_player)
        _player->disconnect(this);
}

// The first press creates the player and starts it; later presses act on the state it last
// reported. After a failure there is no player any more, so the next press takes the first path
// again.
void VoiceReviewPlayer::toggle() {
    using State = ReviewPlayback::State;
    if (!_player) {
        _loading = true;
        _error.clear();
        _refresh();
        try {
            // Held in a local owner until the signals are connected, so an exception on the way
            // frees it. The connections come before play() so that what it reports while starting
            // is heard.
            std::unique_ptr<ReviewPlayback> player = RecordingPlatform::I().reviewPlayback();
            connect(player.get(), &ReviewPlayback::positionChanged, this, [this](qint64 ms) {
                _position = ms;
                _refresh();
            });
            connect(player.get(), &ReviewPlayback::durationChanged, this, [this](qint64 ms) {
                _duration = ms;
                _refresh();
            });
            connect(player.get(), &ReviewPlayback::stateChanged, this, [this](ReviewPlayback::State s) {
                _state = s;
                // Puts the thumb and the time back to the start when the message has played
                // through.
                if (s == ReviewPlayback::State::completed)
                    _position = 0;
                _refresh();
            });
            connect(player.get(), &ReviewPlayback::failed, this, [this](const QString&) {
                // Forgotten, so the next press tries again with a new player. It goes
                // on a later turn: Qt is still inside it, reporting this failure.
                if (_player) {
                    // Disconnected first, so an object that is waiting to be deleted cannot change
                    // the position or state shown for its successor.
                    _player->disconnect(this);
                    _player.release()->deleteLater();
                }
                _loading = false;
                _state = ReviewPlayback::State::stopped;
                _error = L::doesNotPlay();
                _refresh();
            });
            ReviewPlayback* raw = player.get();
            // Ownership moves before play() because the failed handler looks at _player. If play()
            // reports a failure at once, the handler releases the player and _player is null,
            // while raw still points to an object that lives until a later turn.
            _player = std::move(player);
            raw->play(_path);
            _loading = false;
        } catch (const std::exception&) {
            // Without a player the next press starts anew. If creating it was what threw, _player
            // is already empty and the reset does nothing.
            _player.reset();
            _loading = false;
            _error = L::doesNotPlay();
        }
        _refresh();
        return;
    }
    try {
        switch (_state) {
        case State::completed:
            // A finished player stands at the end, so it is wound back before it resumes.
            _player->seek(0);
            _player->resume();
            break;
        case State::playing:
            _player->pause();
            break;
        case State::paused:
        case State::stopped:
            // A stopped player that never reported is asked to play again.
            _player->resume();
            break;
        }
    } catch (...) {
    }
}

void VoiceReviewPlayer::seekFraction(double fraction) {
    if (!_player || total() == 0) {
        _refresh(); // the thumb goes back
        return;
    }
    // With 8000 ms in total, a fraction of 0.25 gives 2000. The position is stored before the
    // seek, so the time label follows the drag without waiting for the player's report.
    _position = qint64(total() * fraction);
    _refresh();
    try {
        _player->seek(_position);
    } catch (...) {
    }
}

void VoiceReviewPlayer::_refresh() {
    _title->setText(L::voiceFmtTotal(minutesSeconds(total(), true)));
    static_cast<PlayButton*>(_play)->setLook(_state == ReviewPlayback::State::playing, _loading);
    const qint64 t = total();
    // A length of zero would divide by zero, so it counts as no progress. The clamp covers a
    // reported position beyond the known duration.
    const double value = t < 1 ? 0.0 : std::clamp(double(_position) / double(t), 0.0, 1.0);
    // While the user holds the thumb, position reports must not pull it away; the time label below
    // is still updated.
    if (!_slider->isSliderDown()) {
        const QSignalBlocker quiet(_slider);
        _slider->setValue(int(value * 1000));
    }
    _time->setText(minutesSeconds(_position, true));
    _errorLabel->setText(_error);
    // An empty error label is hidden, so it takes no line under the player.
    _errorLabel->setVisible(!_error.isEmpty());
}

// ---- the bar ----

RecordReviewBar::RecordReviewBar(RecordingControls& controls, QWidget* parent) : QWidget(parent), _controls(controls) {
    setObjectName(QStringLiteral("reviewBar"));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(12, 6, 8, 6);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(0);
    auto* picture = new RoundPicture(this);
    // The picture is a plain widget without a clicked signal; eventFilter() watches for the mouse
    // release instead.
    picture->installEventFilter(this);
    picture->setCursor(Qt::PointingHandCursor);
    _picture = picture;
    _cover = new kit::IconButton(QStringLiteral("add_photo_alternate"), L::chooseAudioCover(), this);
    _cover->setObjectName(QStringLiteral("reviewCover"));
    connect(_cover, &QToolButton::clicked, this, [this] { _controls.pickVoiceCover(); /* not awaited */ });
    _label = new QLabel(this);
    _label->setObjectName(QStringLiteral("reviewLabel"));
    _label->setTextFormat(Qt::PlainText);
    kit::setTextStyle(_label, kit::TextStyle::titleMedium);
    // Holds the place of the voice player in the grid. refresh() creates and deletes the player
    // inside it, so the grid itself need not change for that.
    _playerSlot = new QWidget(this);
    auto* slot = new QHBoxLayout(_playerSlot);
    slot->setContentsMargins(0, 0, 0, 0);

    auto* actions = new QWidget(this);
    actions->setObjectName(QStringLiteral("reviewActions"));
    auto* row = new QHBoxLayout(actions);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addStretch(1);
    _retake = new kit::IconButton(QStringLiteral("replay"), {}, actions);
    _retake->setObjectName(QStringLiteral("reviewRetake"));
    connect(_retake, &QToolButton::clicked, this, [this] { _controls.retakeReview(); /* not awaited */ });
    row->addWidget(_retake);
    _delete = new kit::IconButton(QStringLiteral("delete"), {}, actions);
    _delete->setObjectName(QStringLiteral("reviewDelete"));
    _delete->setColorRole(int(kit::ColorRole::error));
    connect(_delete, &QToolButton::clicked, this, [this] { _controls.discardReview(); /* not awaited */ });
    row->addWidget(_delete);
    row->addSpacing(4);
    auto* send = new ReviewSend(actions);
    connect(send, &QToolButton::clicked, this, [this] { _controls.sendReview(); /* not awaited */ });
    _send = send;
    row->addWidget(send);

    grid->addWidget(_picture, 0, 0, Qt::AlignVCenter);
    grid->addWidget(_cover, 0, 1, Qt::AlignVCenter);
    grid->addWidget(_label, 0, 2, Qt::AlignVCenter);
    grid->addWidget(_playerSlot, 0, 3);
    grid->addWidget(actions, 0, 4);
    // The player's column takes the spare width, so its slider grows with the bar while the other
    // columns keep their size.
    grid->setColumnStretch(3, 1);
    refresh();
}

bool RecordReviewBar::eventFilter(QObject* watched, QEvent* e) {
    if (watched == _picture && e->type() == QEvent::MouseButtonRelease) {
        RecordingPlatform& platform = RecordingPlatform::I();
        // openLarge is an optional hook and the path may be absent; in either case the release is
        // still consumed and nothing opens.
        if (platform.openLarge && _controls.reviewPath())
            platform.openLarge(this, *_controls.reviewPath(), _controls.reviewKind());
        return true;
    }
    return QWidget::eventFilter(watched, e);
}

// Fits the one bar to a voice message, a photo or a circle from the controls' present state. It
// may run at any time, also during playback, so costly or disruptive parts are redone only when
// their path has changed.
void RecordReviewBar::refresh() {
    auto* grid = static_cast<QGridLayout*>(layout());
    // Found by the object name given in the constructor, as no field keeps it. The two strings
    // must stay equal, or the calls below would get a null pointer.
    QWidget* actions = findChild<QWidget*>(QStringLiteral("reviewActions"));
    const QString kind = _controls.reviewKind();
    const bool voice = kind == QStringLiteral("voice");
    const std::optional<QString> path = _controls.reviewPath();
    _picture->setVisible(!voice);
    _label->setVisible(!voice);
    // Without a cover picker on the platform the button would have nothing to open, so it is
    // hidden.
    _cover->setVisible(voice && bool(RecordingPlatform::I().pickCover));
    _playerSlot->setVisible(voice);
    // Voice holds its actions on a second row.
    grid->removeWidget(actions);
    if (voice)
        grid->addWidget(actions, 1, 0, 1, 5);
    else
        grid->addWidget(actions, 0, 4);

    // A player for the same path is kept, since replacing it would stop the playback and lose the
    // position. A new path gets a new player with its own duration.
    if (voice && path && (!_player || _player->path() != *path)) {
        delete _player;
        _player = new VoiceReviewPlayer(*path, _controls.reviewDurationMs(), _playerSlot);
        _playerSlot->layout()->addWidget(_player);
    } else if ((!voice || !path) && _player) {
        // The exchange empties the field before the delete runs, so _player does not point to a
        // dead widget at any moment.
        delete std::exchange(_player, nullptr);
    }
    if (voice) {
        const auto& cover = _controls.reviewCover();
        if (cover && !cover->isEmpty()) {
            QImage image = QImage::fromData(*cover);
            QPixmap rounded(36, 36);
            rounded.fill(Qt::transparent);
            QPainter p(&rounded);
            p.setRenderHint(QPainter::Antialiasing);
            QPainterPath clip;
            clip.addRoundedRect(QRectF(0, 0, 36, 36), 8, 8);
            p.setClipPath(clip);
            p.drawImage(QRect(0, 0, 36, 36), image.scaled(36, 36, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation));
            // Painting must end before the pixmap is handed to the icon, because the painter is
            // still alive in this scope.
            p.end();
            _cover->setIcon(QIcon(rounded));
        } else {
            // Removes the cover of an earlier message from the button.
            _cover->setIcon(QIcon());
        }
    }
    auto* picture = static_cast<RoundPicture*>(_picture);
    if (kind == QStringLiteral("photo")) {
        // Read once per file, not on every refresh.
        if (path.value_or(QString()) != _shownPhoto) {
            _shownPhoto = path.value_or(QString());
            const QImage full(_shownPhoto);
            // The circle is 40 pixels wide, so a copy covering 80 by 80 stays sharp at a pixel
            // ratio of 2, and the full-size photo need not be kept in memory.
            picture->setPicture(full.isNull() ? full : full.scaled(80, 80, Qt::KeepAspectRatioByExpanding,
                                                                     Qt::SmoothTransformation),
                                false);
        }
        _label->setText(L::a11yKindPhoto());
    } else if (kind == QStringLiteral("circle")) {
        // The circle's thumbnail replaces the photo in the widget. Forgetting the path makes a
        // later photo load again, even when it is the same file.
        _shownPhoto.clear();
        const auto& thumb = _controls.reviewThumb();
        // Without a thumbnail the blank circle with its play mark stands in.
        picture->setPicture(thumb ? QImage::fromData(*thumb) : QImage(), true);
        _label->setText(RecordingControls::durationText(_controls.reviewDurationMs()));
        picture->setAccessibleName(L::preview());
    }
    _retake->setToolTip(kind == QStringLiteral("photo") ? L::retake() : L::recordAgain());
    // The buttons carry icons alone, so the spoken names are copied from the tooltips, after those
    // have been set for the present kind.
    _retake->setAccessibleName(_retake->toolTip());
    _delete->setToolTip(L::cancel());
    _delete->setAccessibleName(_delete->toolTip());
    _send->setToolTip(L::send());
    _send->setAccessibleName(_send->toolTip());
    update();
}

void RecordReviewBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(kit::theme().color(kit::ColorRole::surface));
    p.drawRoundedRect(QRectF(rect()).adjusted(4, 4, -4, -4), 26, 26);
}

} // namespace zuno
