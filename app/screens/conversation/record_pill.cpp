// The views of a running capture: the record button, the send arrow, the
// recording pill with its level bar, and the composer's camera pill.
#include "screens/conversation/record_pill.h"

#include "kit/buttons.h"
#include "kit/focus_marks.h"
#include "kit/icons.h"
#include "kit/theme.h"
#include "l10n/texts_accessibility.h"
#include "l10n/texts_conversation.h"
#include "media/circle_recorder.h"
#include "screens/conversation/recording_controls.h"
#include "ui/painted_list_accessible.h"

#include <QAccessibleWidget>

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

namespace zuno {

namespace {

// A filled round button with one white glyph (the send arrow, the shutter).
class RoundButton : public QToolButton {
public:
    RoundButton(QString icon, int side, int glyph, kit::ColorRole fill, QWidget* parent)
        : QToolButton(parent), _icon(std::move(icon)), _glyph(glyph), _fill(fill) {
        setFixedSize(side, side);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
    }
    // Lets one button serve two purposes: the glyph and fill change, while the size set in the
    // constructor stays and the layout does not move.
    void setLook(QString icon, int glyph, kit::ColorRole fill) {
        _icon = std::move(icon);
        _glyph = glyph;
        _fill = fill;
        update();
    }

protected:
    void keyPressEvent(QKeyEvent* e) override {
        if (!kit::clickOnEnter(this, e))
            QToolButton::keyPressEvent(e);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = kit::theme().color(_fill);
        // A pressed button is usually under the mouse too, so isDown() picks the factor: 120 while
        // pressed, 110 for a plain hover.
        if (underMouse() || isDown())
            fill = fill.lighter(isDown() ? 120 : 110);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawEllipse(rect());
        if (hasFocus()) {
            p.setPen(QPen(kit::theme().color(kit::ColorRole::onSurface), 2));
            p.setBrush(Qt::NoBrush);
            // The ring's pen is 2 wide and centred on its path, so the path moves in by 1 to keep
            // the outer half of the line inside the widget.
            p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
        }
        const QPixmap glyph = kit::iconPixmap(_icon, Qt::white, _glyph, devicePixelRatioF());
        // The target is in logical pixels and the source is the whole pixmap, so a glyph rendered
        // for a dense screen still covers the same square of _glyph by _glyph.
        p.drawPixmap(QRectF((width() - _glyph) / 2.0, (height() - _glyph) / 2.0, _glyph, _glyph), glyph, glyph.rect());
    }

private:
    QString _icon;
    int _glyph;
    kit::ColorRole _fill;
};

// A two-part choice without check marks.
class Segment : public QToolButton {
public:
    Segment(const QString& name, bool left, QWidget* parent) : QToolButton(parent), _left(left) {
        setObjectName(name);
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(30);
        kit::setTextStyle(this, kit::TextStyle::labelMedium);
    }
    QSize sizeHint() const override { return {fontMetrics().horizontalAdvance(text()) + 20, 30}; }

protected:
    void paintEvent(QPaintEvent*) override {
        const kit::Theme& theme = kit::theme();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        // The half-pixel inset puts the 1-pixel outline on pixel centres; on whole coordinates it
        // would smear over two pixels and be cut at the edge.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const qreal radius = r.height() / 2;
        // The rounded rectangle reaches one radius past the inner side, where the clip cuts it
        // off. At height 30 the radius is 14.5, so a left segment is drawn 14.5 too wide to the
        // right: its left end is round and its right end is open and straight, to meet its
        // neighbour.
        shape.addRoundedRect(r.adjusted(_left ? 0 : -radius, 0, _left ? radius : 0, 0), radius, radius);
        p.setClipRect(rect());
        p.setPen(QPen(theme.color(kit::ColorRole::outline), 1));
        p.setBrush(isChecked() ? theme.color(kit::ColorRole::secondaryContainer) : Qt::transparent);
        p.drawPath(shape);
        p.setPen(theme.color(isChecked() ? kit::ColorRole::onSecondaryContainer : kit::ColorRole::onSurface));
        p.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    bool _left;
};

// Opens its own painter on the widget, so it may be called only from that widget's paintEvent. The
// callers pass half the pill's height as the radius (24 of 48, 32 of 64), which makes the ends
// full half circles; the inset leaves that many pixels unpainted at the left and right.
void paintPillBackground(QWidget* w, int radius, int inset) {
    QPainter p(w);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(kit::theme().color(kit::ColorRole::surfaceContainerHighest));
    p.drawRoundedRect(QRectF(w->rect()).adjusted(inset, 0, -inset, 0), radius, radius);
}

} // namespace

// ---- record button ----

namespace {

// A button for the ear: press is the quick tap that switches between a voice
// message and a round video.
class RecordButtonAccessible final : public QAccessibleWidget {
public:
    explicit RecordButtonAccessible(RecordButton* button) : QAccessibleWidget(button, QAccessible::Button) {}
    QStringList actionNames() const override {
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }
    // Press runs through tap(), the same path the keyboard takes, so assistive tools and keys
    // cannot drift apart. Other action names go to the base class. The cast holds because the
    // constructor accepts nothing but a RecordButton.
    void doAction(const QString& action) override {
        if (action == pressAction())
            static_cast<RecordButton*>(widget())->tap();
        else
            QAccessibleWidget::doAction(action);
    }
};

} // namespace

RecordButton::RecordButton(RecordingControls& controls, QWidget* parent) : QWidget(parent), _controls(controls) {
    installAccessibleFactory<RecordButton, RecordButtonAccessible>();
    setObjectName(QStringLiteral("recordButton"));
    setFixedSize(48, 48);
    setCursor(Qt::PointingHandCursor);
    // Without tracking, move events come only while a mouse button is held, so pointerMove() hears
    // about drags and not about mere hovering.
    setMouseTracking(false);
    // Tab reaches it, a click leaves the focus in the input.
    setFocusPolicy(Qt::TabFocus);
    refresh();
}

// Names, tip and glyph depend on the controls' mode and the colour on their stage. The button
// subscribes to neither, so whoever changes them has to see that this is called.
void RecordButton::refresh() {
    const bool circle = _controls.recMode() == QStringLiteral("circle");
    setAccessibleName(circle ? L::recordAVideoMessageHoldA() : L::recordAVoiceMessageHold());
    // A hold alone records nothing: the tip names the swipe that does.
    setToolTip(circle ? L::recordCircleTip() : L::recordVoiceTip());
    // The name keeps the catalogue's wording; this says what the button really takes.
    setAccessibleDescription(circle ? L::recordCircleHow() : L::recordVoiceHow());
    update();
}

void RecordButton::tap() {
    // Down and up come at one point with no event handled between them, so the gesture sees
    // neither a hold nor a swipe. The point is global because the mouse handlers below report
    // global positions too.
    _controls.pointerDown(mapToGlobal(QPointF(rect().center())), Qt::LeftButton);
    _controls.pointerUp();
}

void RecordButton::paintEvent(QPaintEvent*) {
    const kit::Theme& theme = kit::theme();
    const RecordStage stage = _controls.machine().stage();
    // The button turns to the error colour as soon as a press is pending, before any capture has
    // begun, and keeps it through preparing and recording.
    const bool hot = isRecordingStage(stage) || isPreparingStage(stage) || stage == RecordStage::pressPending;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(theme.color(hot ? kit::ColorRole::error : kit::ColorRole::primary));
    p.drawEllipse(QRectF(rect()));
    const QString icon = _controls.recMode() == QStringLiteral("circle") ? QStringLiteral("videocam") : QStringLiteral("mic");
    const QPixmap glyph = kit::iconPixmap(icon, theme.color(kit::ColorRole::onPrimary), 24, devicePixelRatioF());
    p.drawPixmap(QRectF(12, 12, 24, 24), glyph, glyph.rect());
    if (kit::FocusMarks::shown(this))
        kit::paintFocusRing(p, QRectF(rect()), width() / 2.0, theme.color(kit::ColorRole::onSurface));
}

void RecordButton::keyPressEvent(QKeyEvent* e) {
    // A key cannot swipe: Space and Enter do what a quick tap does.
    if (e->key() == Qt::Key_Space || kit::isEnterKey(e)) {
        // A held key repeats its press event; acting on the repeats would flip the mode back and
        // forth. They are still accepted below, so they do not travel on to the parent.
        if (!e->isAutoRepeat())
            tap();
        e->accept();
        return;
    }
    QWidget::keyPressEvent(e);
}

void RecordButton::mousePressEvent(QMouseEvent* e) {
    // Passes the set of buttons now held, not the one that changed: pressing the right button
    // during a left hold reports both.
    _controls.pointerDown(e->globalPosition(), e->buttons());
    e->accept();
}

void RecordButton::mouseMoveEvent(QMouseEvent* e) {
    _controls.pointerMove(e->globalPosition());
    e->accept();
}

void RecordButton::mouseReleaseEvent(QMouseEvent* e) {
    // The gesture ends when the last button goes up. With left and right held, releasing the right
    // leaves buttons() at left, and the hold goes on.
    if (e->buttons() == Qt::NoButton)
        _controls.pointerUp();
    e->accept();
}

bool RecordButton::event(QEvent* e) {
    // When the grab is lost or the touch is cancelled, a release may not follow. Cancelling here
    // keeps the controls from waiting in a half-finished gesture. The event still reaches QWidget
    // afterwards.
    if (e->type() == QEvent::UngrabMouse || e->type() == QEvent::TouchCancel)
        _controls.pointerCancel();
    return QWidget::event(e);
}

QWidget* makeSendArrow(RecordingControls& controls, QWidget* parent) {
    auto* arrow = new RoundButton(QStringLiteral("send"), 48, 24, kit::ColorRole::primary, parent);
    arrow->setObjectName(QStringLiteral("recordSendArrow"));
    arrow->setAccessibleName(L::finishRecordingAndOpenThePreview());
    arrow->setToolTip(L::finishRecordingAndOpenThePreview());
    // The controls are the context object of the connection, so it ends when they are destroyed
    // and the captured reference is not used after that.
    QObject::connect(arrow, &QToolButton::clicked, &controls, [&controls] {
        controls.endRecording(false); // not awaited: the review follows by itself
    });
    return arrow;
}

// ---- circle preview ----

CirclePreview::CirclePreview(int side, QWidget* parent) : QWidget(parent), _side(side) {
    setFixedSize(side, side);
}

void CirclePreview::setRecorder(CircleRecorder* recorder) {
    // The pills call this on every refresh, mostly with the same recorder; returning early avoids
    // dropping and remaking the connection each time.
    if (_recorder == recorder)
        return;
    // The old connection must go before the new one replaces its handle, or frames of the former
    // recorder would keep repainting this widget.
    if (_frames)
        disconnect(_frames);
    _recorder = recorder;
    if (recorder)
        _frames = connect(recorder, &CircleRecorder::frameArrived, this, [this] { update(); });
    update();
}

void CirclePreview::paintEvent(QPaintEvent*) {
    const kit::Theme& theme = kit::theme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath circle;
    circle.addEllipse(QRectF(rect()));
    p.setClipPath(circle);
    // The signal carries no picture to the painter: it asks for a repaint, and the newest frame is
    // fetched here. Several frames between two paints therefore cost one drawing. _recorder is a
    // QPointer, so a deleted recorder reads as null and the icon is drawn.
    const QImage frame = _recorder ? _recorder->lastFrame() : QImage();
    if (!frame.isNull()) {
        // Covers the square, cut in the middle.
        const QSize scaled = frame.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
        // A 640 by 480 frame in a 48-pixel preview scales to 64 by 48 and starts at x = -8, so 8
        // pixels are lost on either side and the face of the picture stays centred.
        const QRect target((width() - scaled.width()) / 2, (height() - scaled.height()) / 2, scaled.width(), scaled.height());
        p.drawImage(target, frame);
        return;
    }
    p.fillRect(rect(), theme.color(kit::ColorRole::surfaceContainerHigh));
    // The small previews of the two pills, 36 and 48 wide, take the 20-pixel icon; a preview wider
    // than 64 takes the 64-pixel one.
    const int icon = _side > 64 ? 64 : 20;
    const QPixmap glyph =
        kit::iconPixmap(QStringLiteral("videocam"), theme.color(kit::ColorRole::onSurfaceVariant), icon, devicePixelRatioF());
    p.drawPixmap(QRectF((width() - icon) / 2.0, (height() - icon) / 2.0, icon, icon), glyph, glyph.rect());
}

// ---- level bar ----

LevelBar::LevelBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("recordLevel"));
    setFixedSize(20, 18);
}

void LevelBar::setLevel(double level) {
    // The range 0 to 30 is the one paintEvent divides by; the clamp keeps the bar inside the
    // widget for any louder input.
    _level = std::clamp(level, 0.0, 30.0);
    update();
}

void LevelBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(kit::theme().color(kit::ColorRole::error));
    // Level 0 still shows a 3-pixel stub, 15 gives 9.5 and 30 gives 16, which fits the fixed
    // height of 18. A change to either number has to respect that height.
    const qreal h = 3 + 13 * _level / 30;
    p.drawRoundedRect(QRectF((width() - 4) / 2.0, (height() - h) / 2.0, 4, h), 2, 2);
}

// ---- recording pill ----

QString RecordPill::timerText(int seconds) {
    // Minutes are not wrapped at the hour: 65 seconds give 01:05 and 3725 give 62:05.
    return QStringLiteral("%1:%2").arg(seconds / 60, 2, 10, QLatin1Char('0')).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

RecordPill::RecordPill(RecordingControls& controls, QWidget* parent) : QWidget(parent), _controls(controls) {
    setObjectName(QStringLiteral("recordPill"));
    setFixedHeight(48);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 0, 12, 0);
    row->setSpacing(6);
    _preview = new CirclePreview(36, this);
    _preview->setObjectName(QStringLiteral("recordCirclePreview"));
    _preview->setAccessibleName(L::switchCamera());
    row->addWidget(_preview);
    _stateIcon = new kit::IconView(QStringLiteral("fiber_manual_record"), 18, this);
    _stateIcon->setFixedWidth(28);
    row->addWidget(_stateIcon);
    _level = new LevelBar(this);
    row->addWidget(_level);
    _timer = new QLabel(this);
    _timer->setObjectName(QStringLiteral("recordTimer"));
    _timer->setTextFormat(Qt::PlainText);
    kit::setTextStyle(_timer, kit::TextStyle::titleMedium);
    // Measured after the text style is set, since the width depends on the font. Reserving room
    // for five characters keeps the widgets to the right from shifting while the digits change.
    _timer->setMinimumWidth(_timer->fontMetrics().horizontalAdvance(QStringLiteral("00:00")) + 2);
    row->addWidget(_timer);
    row->addSpacing(4);
    _hint = new QLabel(this);
    _hint->setObjectName(QStringLiteral("recordHint"));
    _hint->setTextFormat(Qt::PlainText);
    // Ignored makes the layout disregard the text's own width, so a long hint cannot widen the
    // pill. The label takes what the row leaves over, and refresh() cuts the text to that.
    _hint->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    kit::setTextStyle(_hint, kit::TextStyle::bodySmall);
    kit::setTextColor(_hint, kit::ColorRole::onSurfaceVariant);
    row->addWidget(_hint, 1);
    _upArrow = new kit::IconView(QStringLiteral("arrow_upward"), 18, this);
    row->addWidget(_upArrow);
    _flip = new kit::IconButton(QStringLiteral("cameraswitch"), L::switchCamera(), this);
    _flip->setObjectName(QStringLiteral("recordFlip"));
    connect(_flip, &QToolButton::clicked, this, [this] { _controls.flipCamera(); /* not awaited */ });
    row->addWidget(_flip);
    _pause = new kit::IconButton(QStringLiteral("pause"), L::pause(), this);
    _pause->setObjectName(QStringLiteral("recordPause"));
    connect(_pause, &QToolButton::clicked, this, [this] { _controls.toggleRecPause(); });
    row->addWidget(_pause);
    _cancel = new kit::IconButton(QStringLiteral("delete"), L::cancelTheRecording(), this);
    _cancel->setObjectName(QStringLiteral("recordCancel"));
    _cancel->setColorRole(int(kit::ColorRole::error));
    connect(_cancel, &QToolButton::clicked, this, [this] { _controls.cancelRecording(); /* not awaited */ });
    row->addWidget(_cancel);
}

void RecordPill::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // Both the wide or narrow arrangement and the cut of the hint depend on the width, so a new
    // size needs a full refresh.
    refresh();
}

// Reads the whole state from the controls each time, so a caller need not say what changed and
// repeated calls do no harm. While unlocked the up arrow shows; once locked it gives way to the
// cancel button and, as far as their own conditions allow, pause and camera switch.
void RecordPill::refresh() {
    const RecordStage stage = _controls.machine().stage();
    // Below 320 pixels the margins and gaps shrink and the camera switch is left out, which leaves
    // the hint more room.
    const bool wide = width() >= 320;
    const bool circle = _controls.recKind() == QStringLiteral("circle");
    const bool preparing = isPreparingStage(stage);
    const bool locked = _controls.recLocked();
    const bool paused = _controls.recPaused();
    auto* row = static_cast<QHBoxLayout*>(layout());
    row->setSpacing(wide ? 6 : 2);
    row->setContentsMargins(wide ? 16 : 8, 0, wide ? 12 : 6, 0);
    _preview->setVisible(circle && !preparing);
    // A voice capture passes null, which also detaches the preview from a recorder it showed
    // before.
    _preview->setRecorder(circle ? _controls.circleRecorderIfAny() : nullptr);
    // The exact opposite of the preview's condition: one of the two stands at the head of the row.
    // A circle that is still preparing has the hourglass there.
    _stateIcon->setVisible(!(circle && !preparing));
    _stateIcon->setName(paused ? QStringLiteral("pause")
                               : preparing ? QStringLiteral("hourglass_empty") : QStringLiteral("fiber_manual_record"));
    _stateIcon->setColorRole(int(paused || preparing ? kit::ColorRole::onSurfaceVariant : kit::ColorRole::error));
    _level->setVisible(!circle && !preparing && !paused);
    _level->setLevel(_controls.recLevel());
    _timer->setText(timerText(_controls.recSeconds()));
    const QString hint = _controls.recordingHint();
    // The cut is measured with the label's own font and current width. The tooltip below keeps the
    // full text, since the visible one may end in an ellipsis.
    _hint->setText(_hint->fontMetrics().elidedText(hint, Qt::ElideRight, std::max(0, _hint->width())));
    _hint->setToolTip(hint);
    _upArrow->setVisible(!locked && !preparing);
    _flip->setVisible(locked && circle && wide);
    // The switch stays visible through a locked circle recording, but can be pressed only while it
    // is paused.
    _flip->setEnabled(paused);
    _flip->setToolTip(L::switchCamera());
    // Once the limit is reached there is nothing left to pause or continue, so the button goes
    // while cancel stays.
    _pause->setVisible(locked && !_controls.recLimitReached());
    _pause->setIconName(paused ? QStringLiteral("play_arrow") : QStringLiteral("pause"));
    _pause->setToolTip(paused ? L::actionContinue() : L::pause());
    // Taken from the tooltip, so the spoken name follows the change between pause and continue; it
    // has to come after the tooltip is set.
    _pause->setAccessibleName(_pause->toolTip());
    _cancel->setVisible(locked);
    _cancel->setToolTip(L::cancelTheRecording());
    update();
}

void RecordPill::paintEvent(QPaintEvent*) { paintPillBackground(this, 24, 0); }

// ---- camera pill ----

CameraPill::CameraPill(RecordingControls& controls, QWidget* parent) : QWidget(parent), _controls(controls) {
    setObjectName(QStringLiteral("cameraPill"));
    setFixedHeight(64);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 0, 14, 0);
    row->setSpacing(0);
    _preview = new CirclePreview(48, this);
    _preview->setObjectName(QStringLiteral("cameraPillPreview"));
    row->addWidget(_preview);
    row->addSpacing(6);
    auto* video = new Segment(QStringLiteral("cameraPillVideo"), true, this);
    auto* photo = new Segment(QStringLiteral("cameraPillPhoto"), false, this);
    // Connected to clicked and not to toggled: refresh() sets the checks in code, and with toggled
    // that would call back into the controls.
    connect(video, &QToolButton::clicked, this, [this] { _controls.setCameraPhotoMode(false); });
    connect(photo, &QToolButton::clicked, this, [this] { _controls.setCameraPhotoMode(true); });
    // Kept as plain widgets because the header does not know the local class; refresh() casts them
    // back.
    _videoChoice = video;
    _photoChoice = photo;
    row->addWidget(video);
    row->addWidget(photo);
    row->addStretch(1);
    // Adds the button to the row at once, so the order of the calls below is the order on screen.
    // The label is empty here; refresh() supplies the tooltips.
    auto iconButton = [this, row](const char* name, const QString& icon) {
        auto* b = new kit::IconButton(icon, {}, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setFixedSize(40, 40);
        b->setIconSize(QSize(18, 18));
        row->addWidget(b);
        return b;
    };
    _flip = iconButton("cameraPillFlip", QStringLiteral("cameraswitch"));
    connect(_flip, &QToolButton::clicked, this, [this] { _controls.flipCameraInPill(); /* not awaited */ });
    _mic = iconButton("cameraPillMic", QStringLiteral("mic"));
    connect(_mic, &QToolButton::clicked, this, [this] { _controls.toggleCameraMic(); /* not awaited */ });
    _close = iconButton("cameraPillClose", QStringLiteral("close"));
    _close->setColorRole(int(kit::ColorRole::error));
    connect(_close, &QToolButton::clicked, this, [this] { _controls.closeCameraReady(); });
    row->addSpacing(2);
    auto* shutter = new RoundButton(QStringLiteral("photo_camera"), 44, 20, kit::ColorRole::primary, this);
    shutter->setObjectName(QStringLiteral("cameraPillShutter"));
    connect(shutter, &QToolButton::clicked, this, [this] {
        // The mode is read at the moment of the click, so the one connection serves both choices
        // and needs no rewiring when the mode changes.
        if (_controls.cameraPhotoMode())
            _controls.takePhoto(); // not awaited: the review follows by itself
        else
            _controls.startRecordingFromCamera(); // not awaited, as the photo's
    });
    _shutter = shutter;
    row->addWidget(shutter);
}

// The constructor leaves the segments without text and does not call this, so the pill needs one
// refresh before it is shown and another after a change in the controls.
void CameraPill::refresh() {
    _preview->setRecorder(_controls.circleRecorderIfAny());
    auto* video = static_cast<QToolButton*>(_videoChoice);
    auto* photo = static_cast<QToolButton*>(_photoChoice);
    video->setText(L::a11yKindVideo());
    photo->setText(L::a11yKindPhoto());
    // The segments form no exclusive group, and a click toggles only the clicked one. Setting both
    // from the same flag makes exactly one of them checked.
    video->setChecked(!_controls.cameraPhotoMode());
    photo->setChecked(_controls.cameraPhotoMode());
    video->updateGeometry();
    photo->updateGeometry();
    _flip->setToolTip(L::switchCamera());
    _mic->setIconName(_controls.cameraMuted() ? QStringLiteral("mic_off") : QStringLiteral("mic"));
    _mic->setToolTip(_controls.cameraMuted() ? L::unmute() : L::mute());
    _close->setToolTip(L::closeTheCamera());
    // The cast relies on the constructor storing a RoundButton here; another kind of widget in
    // that field would break it.
    auto* shutter = static_cast<RoundButton*>(_shutter);
    if (_controls.cameraPhotoMode())
        shutter->setLook(QStringLiteral("photo_camera"), 20, kit::ColorRole::primary);
    else
        shutter->setLook(QStringLiteral("fiber_manual_record"), 26, kit::ColorRole::error);
    shutter->setAccessibleName(_controls.cameraPhotoMode() ? L::takeAPhoto()
                                                           : L::recordACircle());
    update();
}

void CameraPill::paintEvent(QPaintEvent*) { paintPillBackground(this, 32, 6); }

} // namespace zuno
