/*
 * Provides the dark theme and the painted widgets that call screens are built from. Colours and
 * fonts come from callTheme, which takes over the app's primary colour but stays dark. The video
 * view fetches a frame when its shared slot signals one, keeps the last picture and draws it
 * fitted or covering, with the caller's transform on top. The round buttons paint themselves from
 * their stored state, and their setters ask for a repaint.
 */
#include "screens/calls/call_widgets.h"

#include "calls/video_frame_slot.h"
#include "kit/icons.h"
#include "ui/call_handset_icon.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace zuno {

// Returns the same object each time and replaces its contents when the app's primary colour
// changes, so a kept reference sees the new colours.
const kit::Theme& callTheme() {
    static kit::Theme cached;
    static QRgb accent = 0;
    static bool built = false;
    const QColor primary = kit::theme().color(kit::ColorRole::primary);
    // The flag forces the first build, even if the primary colour happened to equal the initial
    // accent of 0.
    if (!built || primary.rgba() != accent) {
        cached = kit::buildTheme(kit::Brightness::dark, primary, kit::theme().animations);
        accent = primary.rgba();
        built = true;
    }
    return cached;
}

QColor callColor(kit::ColorRole role) { return callTheme().color(role); }

QColor callEndColor() { return QColor(0xE5, 0x39, 0x35); }

QLabel* callLabel(const QString& text, kit::TextStyle style, kit::ColorRole role, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    // Names go through here too, so characters that look like markup must appear as typed.
    label->setTextFormat(Qt::PlainText);
    label->setFont(callTheme().font(style));
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, callTheme().textColor(role));
    label->setPalette(pal);
    // The app's sheet colours labels by their role; this one keeps the call's.
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(callTheme().textColor(role).name(QColor::HexArgb)));
    return label;
}

CallVideoView::CallVideoView(std::shared_ptr<rtc::VideoFrameSlot> slot, QWidget* parent)
    : QWidget(parent), _slot(std::move(slot)) {
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    // A view without a slot is allowed and paints nothing. With one, the latest frame is taken at
    // once, so a picture can show before the next signal.
    if (_slot) {
        _frame = _slot->latest();
        connect(_slot.get(), &rtc::VideoFrameSlot::frameReady, this, &CallVideoView::_take);
    }
}

void CallVideoView::setCover(bool cover) {
    _cover = cover;
    update();
}

void CallVideoView::setTransform(const QTransform& t) {
    _transform = t;
    update();
}

void CallVideoView::_take() {
    QImage next = _slot->take();
    // Nothing new to take: the previous picture stays on screen.
    if (next.isNull())
        return;
    const QSize before = _frame.size();
    _frame = std::move(next);
    update();
    // Sent after _frame is replaced, so a listener that asks the view for its size gets the new
    // one. CallSlide uses this to renew its limits.
    if (_frame.size() != before)
        Q_EMIT frameSizeChanged(_frame.size());
}

QRectF CallVideoView::pictureRect() const {
    if (_frame.isNull())
        return {};
    // A 1280×720 frame in a 400×400 view becomes 400×225 at y = 87.5 when fitted. When covering it
    // becomes about 711×400 at x = -155.6, and the sides are cut off.
    QSizeF size = QSizeF(_frame.size()).scaled(QSizeF(this->size()), _cover ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
    return {QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size};
}

void CallVideoView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (_frame.isNull())
        return;
    // Set before the transform, so the clip is in widget coordinates; set after it, the clip would
    // be zoomed along with the picture.
    p.setClipRect(rect());
    p.setTransform(_transform);
    p.drawImage(pictureRect(), _frame);
    // Counts paints that had a picture, so repainting the same frame adds one as well.
    ++_shown;
}

CallRoundButton::CallRoundButton(const QColor& color, const QString& iconName, const QString& tooltip, int size,
                                 QWidget* parent)
    : QAbstractButton(parent), _color(color), _size(size) {
    setFixedSize(size, size);
    setToolTip(tooltip);
    setAccessibleName(tooltip);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // A button of 64 gets a glyph of 26, placed 19 pixels from its left and top edges.
    const int glyph = size >= 72 ? 32 : size >= 56 ? 26 : 22;
    _glyph = new CallHandsetIcon(iconName, glyph, this);
    _glyph->setColor(Qt::white);
    _glyph->move((size - glyph) / 2, (size - glyph) / 2);
}

void CallRoundButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = _color;
    // Tested before the hover state, because a pressed button is normally under the mouse too.
    if (isDown())
        fill = fill.darker(115);
    else if (underMouse())
        fill = fill.lighter(110);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    if (hasFocus()) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(Qt::white, 2));
        p.drawEllipse(QRectF(rect()).adjusted(2, 2, -2, -2));
    }
}

CallCircleButton::CallCircleButton(const QString& iconName, const QString& tooltip, int size, QWidget* parent)
    : QAbstractButton(parent), _icon(iconName), _size(size) {
    setFixedSize(size, size);
    setToolTip(tooltip);
    setAccessibleName(tooltip);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

void CallCircleButton::setIconName(const QString& name) {
    _icon = name;
    update();
}

void CallCircleButton::setOn(bool on) {
    _on = on;
    update();
}

// Replaces the theme colours of both the on and off states. The foreground counts only together
// with a valid background; an invalid background brings the theme colours back.
void CallCircleButton::setColors(QColor background, QColor foreground) {
    _bg = background;
    _fg = foreground;
    update();
}

void CallCircleButton::setBusy(bool busy) {
    // A repeated call with the same value leaves a running spinner undisturbed.
    if (busy == _busy)
        return;
    _busy = busy;
    // Each tick turns the arc by 24 degrees, so a full turn takes 15 ticks of 50 ms, or 750 ms.
    if (busy)
        _spinner = core::Clock::I().periodic(50, [this] {
            _spin = (_spin + 24) % 360;
            update();
        });
    else
        _spinner.reset();
    update();
}

void CallCircleButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor bg = _on ? callColor(kit::ColorRole::surfaceContainerHighest) : callColor(kit::ColorRole::primary);
    QColor fg = _on ? callColor(kit::ColorRole::onSurface) : callColor(kit::ColorRole::onPrimary);
    if (_bg.isValid()) {
        bg = _bg;
        fg = _fg;
    }
    // A busy button keeps its full colours even when disabled, so the spinner stays easy to see.
    // Otherwise the existing alpha is scaled: a background alpha of 30 becomes 15.
    if (!isEnabled() && !_busy) {
        bg.setAlphaF(bg.alphaF() * 0.5);
        fg.setAlphaF(fg.alphaF() * 0.4);
    } else if (isDown()) {
        bg = bg.darker(115);
    } else if (underMouse()) {
        bg = bg.lighter(115);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(bg);
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    p.drawEllipse(r);
    if (_busy) {
        const double d = _size * 0.4;
        const QRectF ring(r.center() - QPointF(d / 2, d / 2), QSizeF(d, d));
        p.setPen(QPen(fg, 2.5, Qt::SolidLine, Qt::RoundCap));
        // Qt measures arcs in sixteenths of a degree, counter-clockwise. The minus sign makes the
        // spinner run clockwise, and 270 degrees leave a quarter open.
        p.drawArc(ring, -_spin * 16, 270 * 16);
    } else {
        const int glyph = _size >= 56 ? 26 : 22;
        p.drawPixmap(QPointF((width() - glyph) / 2.0, (height() - glyph) / 2.0),
                     kit::iconPixmap(_icon, fg, glyph, devicePixelRatioF()));
    }
    if (hasFocus()) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(callColor(kit::ColorRole::primary).lighter(130), 2));
        p.drawEllipse(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5));
    }
}

CallLabeledControl::CallLabeledControl(CallCircleButton* button, const QString& label, QWidget* parent)
    : QWidget(parent), _button(button) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    // The layout makes this widget the button's parent, so the button is destroyed with it.
    column->addWidget(button, 0, Qt::AlignHCenter);
    _label = callLabel(label, kit::TextStyle::labelMedium, kit::ColorRole::onSurface, this);
    _label->setAlignment(Qt::AlignHCenter);
    column->addWidget(_label, 0, Qt::AlignHCenter);
}

QString CallLabeledControl::label() const { return _label->text(); }

} // namespace zuno
